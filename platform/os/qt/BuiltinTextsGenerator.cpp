// Build tool: reads the translation sources and writes the program's
// built-in English text table (context, name, text) as C++ source, so the
// texts live in one place. Fails when two sources disagree on the English
// text of one (context, name).
#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

std::string CLiteral(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string out = "\"";
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s output.cpp source.ts...\n", argv[0]);
        return 2;
    }
    std::map<std::pair<QString, QString>, QString> texts;
    for (int i = 2; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            return 1;
        }
        QXmlStreamReader xml(&file);
        QString context, source, comment;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto name = xml.name();
                if (name == QLatin1String("context"))
                    context.clear();
                else if (name == QLatin1String("name"))
                    context = xml.readElementText();
                else if (name == QLatin1String("message"))
                    source.clear(), comment.clear();
                else if (name == QLatin1String("source"))
                    source = xml.readElementText();
                else if (name == QLatin1String("comment"))
                    comment = xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
                if (comment.isEmpty()) {
                    std::fprintf(stderr, "%s: a message in %s has no name\n", argv[i],
                                 qPrintable(context));
                    return 1;
                }
                const auto key = std::make_pair(context, comment);
                const auto found = texts.find(key);
                if (found != texts.end() && found->second != source) {
                    std::fprintf(stderr, "%s: %s/%s differs from another source\n", argv[i],
                                 qPrintable(context), qPrintable(comment));
                    return 1;
                }
                texts[key] = source;
            }
        }
        if (xml.hasError()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(xml.errorString()));
            return 1;
        }
    }

    std::string out =
        "// Generated from the translation sources; do not edit.\n"
        "#include \"BuiltinTexts.h\"\n\n"
        "namespace velmo::os::detail {\n\n"
        "const BuiltinTextRow kBuiltinTexts[] = {\n";
    for (const auto& [key, text] : texts) {
        out += "    {" + CLiteral(key.first) + ", " + CLiteral(key.second) + ", " + CLiteral(text) +
               "},\n";
    }
    out += "};\n\nconst std::size_t kBuiltinTextCount = " + std::to_string(texts.size()) +
           ";\n\n}  // namespace velmo::os::detail\n";

    const QString outputPath = QString::fromLocal8Bit(argv[1]);
    QFile existing(outputPath);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == QByteArray::fromStdString(out))
        return 0;
    existing.close();
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(out.data(), static_cast<qint64>(out.size())) !=
            static_cast<qint64>(out.size())) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
