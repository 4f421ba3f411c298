// The translation sources: every language has every text, finished, with
// the format codes, literal backslash-n, leading spaces and file patterns
// the code relies on.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <filesystem>
#include <map>

namespace {

// Reads the kamview_*.ts files of the translations folder into maps and compares them. Read keys a
// message by its context and the text of its comment element, and keeps the source, the
// translation and whether it is finished. Sources sorts the paths, so the first one is a stable
// reference for the keys and source texts of the others, while the format checks hold a
// translation against the source in its own file. Further tests pin two file names and a list of
// keys the catalogue must contain.
struct Entry {
    QString source;
    QString translation;
    // Cleared when the translation element carries a non-empty type attribute, for example
    // type="unfinished". A message with no translation element keeps true and is caught by the
    // check for empty text instead.
    bool finished = true;
};
using Catalogue = std::map<std::pair<QString, QString>, Entry>;

// The environment variable wins over the folder compiled in. The null test must come first, since
// a std::string cannot be built from a null pointer.
std::string TranslationsDir() {
    const char* dir = std::getenv("VELMO_SOURCE_DIR");
    return dir != nullptr ? std::string(dir) + "/data/translations"
                          : std::string(VELMO_OS_TRANSLATIONS_DIR);
}

// Walks the XML once, and a message is stored when its end tag arrives. The checks in here do not
// stop the test, so after a failure the caller still gets whatever was collected.
Catalogue Read(const std::string& path) {
    Catalogue out;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QXmlStreamReader xml(&file);
    QString context;
    // Declared outside the loop because the parts of a message arrive as separate elements. Entry
    // and name are both reset at a message's start tag; otherwise a message without a comment
    // would be filed under the key of the one before it.
    Entry entry;
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("message"))
                entry = Entry{}, name.clear();
            else if (xml.name() == QLatin1String("source"))
                entry.source = xml.readElementText();
            else if (xml.name() == QLatin1String("comment"))
                name = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                // The attribute has to be read before the text: readElementText moves the reader
                // on to the end tag, where the attributes are gone.
                entry.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
                entry.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // The map would silently keep only the later of two messages with one key, so
            // duplicates are reported before the assignment.
            EXPECT_FALSE(out.count({context, name}))
                << path << ": " << context.toStdString() << "/" << name.toStdString() << " twice";
            out[{context, name}] = entry;
        }
    }
    // A parse error also ends the loop, so without this check a broken file would look like a
    // shorter catalogue.
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return out;
}

int LeadingSpaces(const QString& s) {
    int n = 0;
    while (n < s.size() && s[n] == QLatin1Char(' '))
        ++n;
    return n;
}

// Lists the codes in order of appearance, so a translation that swaps two different codes fails as
// well. "failed: %d\n", with a literal backslash and n, gives two items: "%d" and the two
// characters "\n".
QStringList FormatCodes(const QString& s) {
    static const QRegularExpression codes(QStringLiteral("%[-+ #0]*[0-9]*[dsuxXc]|\\\\n"));
    QStringList out;
    for (auto it = codes.globalMatch(s); it.hasNext();)
        out << it.next().captured();
    return out;
}

std::vector<std::string> Sources() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(TranslationsDir())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("kamview_", 0) == 0 && e.path().extension() == ".ts")
            out.push_back(e.path().string());
    }
    // A directory iterator promises no order, and the first path becomes the reference.
    std::sort(out.begin(), out.end());
    return out;
}

// The comparison below sees only the files that are there, so a language whose file vanished has
// to be noticed here.
TEST(TranslationSourcesTest, GermanAndChineseExist) {
    const auto sources = Sources();
    const auto has = [&](const char* n) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const std::string& s) { return s.ends_with(n); });
    };
    EXPECT_TRUE(has("kamview_DEU.ts"));
    EXPECT_TRUE(has("kamview_CHS.ts"));
}

TEST(TranslationSourcesTest, EveryLanguageHasEveryTextFinishedAndIntact) {
    const auto sources = Sources();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(sources.empty());
    const Catalogue first = Read(sources.front());
    for (const std::string& path : sources) {
        const Catalogue catalogue = Read(path);
        // The equal size and the lookups below together prove equal key sets: the lookups find
        // missing keys, the size betrays extra ones.
        EXPECT_EQ(catalogue.size(), first.size()) << path;
        for (const auto& [key, entry] : first) {
            const auto found = catalogue.find(key);
            // Fatal, because the iterator is dereferenced next.
            ASSERT_NE(found, catalogue.end())
                << path << " lacks " << key.first.toStdString() << "/" << key.second.toStdString();
            EXPECT_EQ(found->second.source, entry.source) << path;
        }
        for (const auto& [key, entry] : catalogue) {
            const std::string where =
                path + ": " + key.first.toStdString() + "/" + key.second.toStdString();
            EXPECT_TRUE(entry.finished) << where;
            EXPECT_FALSE(entry.translation.isEmpty()) << where;
            EXPECT_EQ(FormatCodes(entry.translation), FormatCodes(entry.source)) << where;
            EXPECT_EQ(LeadingSpaces(entry.translation), LeadingSpaces(entry.source)) << where;
            // A save-dialog filter keeps its patterns: only descriptions change.
            const QStringList sourceParts = entry.source.split(QLatin1Char('|'));
            const QStringList translatedParts = entry.translation.split(QLatin1Char('|'));
            // With "Pictures|*.jpg|All|*.*" the odd parts 1 and 3 are the patterns. Text without a
            // bar is a single part and skips the loop. Unequal counts must stop here, since one
            // index serves both lists.
            ASSERT_EQ(sourceParts.size(), translatedParts.size()) << where;
            for (qsizetype i = 1; i < sourceParts.size(); i += 2)
                EXPECT_EQ(sourceParts[i], translatedParts[i]) << where;
        }
    }
}

// Reading one language is enough, as the test above requires the same keys of the others.
TEST(TranslationSourcesTest, TheMessageCatalogueAndCaptionsAreAllThere) {
    const Catalogue catalogue = Read(TranslationsDir() + "/kamview_DEU.ts");
    const char* res[] = {"_Str_Error",
                         "_Str_NotEnough_Space",
                         "_Str_File_Denied",
                         "_Str_Close_Player",
                         "_Str_Cannot_Delete",
                         "_Str_Try_Again",
                         "_Str_RegDevNotification_failed",
                         "_Str_Registration",
                         "_Str_Full_Disk",
                         "_Str_File_Limit",
                         "_Str_Registering_Device",
                         "_Str_Folder_NotExit",
                         "_Str_TurnOn",
                         "_Str_FileSaved",
                         "_Str_SavingFile",
                         "_Str_No_Audio",
                         "_Str_SavePic",
                         "_Str_SaveVid",
                         "_Str_SaveAud",
                         "_Str_Select_Folder",
                         "_Str_Settings",
                         "65300",
                         "65513"};
    for (const char* name : res)
        EXPECT_TRUE(catalogue.count({QStringLiteral("Res"), QString::fromLatin1(name)})) << name;
    const std::pair<const char*, const char*> captions[] = {
        {"TMainForm", "PreviewBtn"},
        {"TMainForm", "SaveBtn"},
        {"TMainForm", "DeleteBtn"},
        {"TAudioOnlyForm", "Label1"},
        {"TSettingsForm", "bsSkinStdLabel26"},
        {"TSettingsForm", "Btn_Apply"},
        {"TFolderPopMenu", "M_Picture"},
        {"TFolderPopMenu", "M_Video"},
        {"TFolderPopMenu", "M_Sound"},
        {"TFuncPopMenu", "M_About"},
        {"TFuncPopMenu", "M_Player"},
        {"TFuncPopMenu", "M_Settings"},
        {"TFuncPopMenu", "M_Help"},
        {"nDirectShow", "PreviewCaption"},
        {"nDirectShow", "LockedCaption"},
        {"nDirectShow", "NoPreviewCaption"},
        {"TResPopMenu", "M_640x480"},
        {"TResPopMenu", "M_1600x1200"},
    };
    for (const auto& [form, component] : captions) {
        EXPECT_TRUE(catalogue.count({QString::fromLatin1(form), QString::fromLatin1(component)}))
            << form << "/" << component;
    }
    // The source must end in a backslash and the letter n, not in a line break. If the key is
    // missing, at() throws and the test fails.
    EXPECT_EQ(
        catalogue.at({QStringLiteral("Res"), QStringLiteral("_Str_RegDevNotification_failed")})
            .source,
        QStringLiteral("RegisterDeviceNotification failed: %d\\n"));
}

}  // namespace
