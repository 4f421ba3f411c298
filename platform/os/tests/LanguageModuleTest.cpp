// Language modules: the file name rule, loading and refusing files, the
// locale-to-module choice, and lookups by name, number and form.
#include "os/LanguageModule.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <filesystem>

#include <testsupport/TempFolder.h>

namespace velmo::os {
namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;

// The environment variable wins over the path compiled in, so the tests can be pointed at modules
// in another place without a rebuild.
std::string ModulesDir() {
    const char* dir = std::getenv("VELMO_OS_TEST_MODULES");
    return dir != nullptr ? dir : VELMO_OS_TEST_MODULES_DIR;
}

// A program folder with a fake program and the chosen module files.
class ProgramFolder {
  public:
    // Each pair names a file in ModulesDir() and the name it gets beside the program, so a test
    // can offer a module under another extension. copy_file throws when the source is missing,
    // which stops the test before it checks anything.
    explicit ProgramFolder(std::initializer_list<std::pair<const char*, const char*>> modules) {
        WriteFile(Program(), "");
        for (const auto& [source, target] : modules) {
            std::filesystem::copy_file(ModulesDir() + "/" + source, folder_ / target);
        }
    }
    // The current module is shared by the whole process, so it is freed here, even after a failed
    // ASSERT, and the next test starts with the built-in texts. The destructor body runs before
    // folder_ is destroyed, so the module goes before the folder object does.
    ~ProgramFolder() { FreeResourceModule(); }
    std::string Program() const { return folder_ / "kamview"; }
    const TempFolder& Folder() const { return folder_; }

  private:
    TempFolder folder_;
};

// The extension is what follows the last dot of the file name itself, and the abbreviation takes
// its place. An empty abbreviation, an empty program path or a path ending in a separator gives an
// empty result, not a bare "/opt/velmo/.DEU".
TEST(LanguageModuleTest, ModuleFileNameFollowsTheProgramFile) {
    struct Case {
        const char* program;
        const char* abbreviation;
        const char* module;
    };
    const Case cases[] = {
        {"C:\\Velmo\\Kamview.exe", "DEU", "C:\\Velmo\\Kamview.DEU"},
        {"/opt/velmo/kamview.bin", "DE", "/opt/velmo/kamview.DE"},
        {"/opt/velmo/kamview", "DEU", "/opt/velmo/kamview.DEU"},  // no extension: appended
        {"/opt/velmo.d/kamview", "CHS",
         "/opt/velmo.d/kamview.CHS"},  // a folder's dot is no extension
        {"/opt/velmo/kamview.tar.gz", "ENU", "/opt/velmo/kamview.tar.ENU"},  // the last dot
        {"/opt/velmo/kamview", "", ""},
        {"", "DEU", ""},
        {"/opt/velmo/", "DEU", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageModulePath(c.program, c.abbreviation), c.module) << c.program;
}

// Numbered texts are stored in the "Res" context with their decimal digits as the name, such as
// "65300"; the other entries go by form or unit and control name.
TEST(LanguageModuleTest, BothModulesTranslateTheirTexts) {
    struct Case {
        const char* file;
        const char* context;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"kamview.DEU", "Res", "_Str_FileSaved", "Datei gespeichert!"},
        {"kamview.DEU", "Res", "_Str_Settings", "Einstellungen"},
        {"kamview.DEU", "Res", "65300", "Fehler beim Schreiben des Datenstroms"},
        {"kamview.DEU", "TMainForm", "SaveBtn", "Speichern"},
        {"kamview.DEU", "TFuncPopMenu", "M_Help", "  Hilfe"},
        {"kamview.DEU", "nDirectShow", "LockedCaption", "Von einer anderen Anwendung belegt"},
        {"kamview.CHS", "Res", "_Str_TurnOn", "请打开摄像头。"},
        {"kamview.CHS", "Res", "65513", "设置"},
        {"kamview.CHS", "TSettingsForm", "bsSkinStdLabel26", "帧率"},
        {"kamview.CHS", "TAudioOnlyForm", "Label1", "仅录音"},
    };
    for (const Case& c : cases) {
        auto module = LanguageModule::LoadFile(ModulesDir() + "/" + c.file);
        // The module is dereferenced next, so a file that fails to load must end the test here.
        ASSERT_NE(module, nullptr) << c.file;
        // toStdString() returns UTF-8, so the expected literals, Chinese ones included, must be
        // UTF-8 as well.
        EXPECT_EQ(module->Find(c.context, c.name).toStdString(), c.text) << c.file << " " << c.name;
        // ModuleText takes a plain module pointer and must agree with the member lookup for every
        // row.
        EXPECT_EQ(ModuleText(module.get(), c.context, c.name).toStdString(), c.text);
    }
}

TEST(LanguageModuleTest, FilesThatAreNoTranslationAreRefusedAsMissing) {
    TempFolder dir;
    WriteFile(dir / "kamview.DEU", "MZ this is a program, not a translation");
    WriteFile(dir / "empty.DEU", "");
    // A name QTranslator would have completed by itself must not be found.
    std::filesystem::copy_file(ModulesDir() + "/kamview.DEU", dir / "other.DEU.qm");
    // A wrong format, an empty file, a missing file, a folder and an empty path all end in the
    // same null pointer, so a caller cannot tell them apart. The check of other.DEU matters
    // because QTranslator tries the name with ".qm" added when the plain name does not exist.
    EXPECT_EQ(LanguageModule::LoadFile(dir / "kamview.DEU"), nullptr);
    EXPECT_EQ(LanguageModule::LoadFile(dir / "empty.DEU"), nullptr);
    EXPECT_EQ(LanguageModule::LoadFile(dir / "missing.DEU"), nullptr);
    EXPECT_EQ(LanguageModule::LoadFile(dir / "other.DEU"), nullptr);
    EXPECT_EQ(LanguageModule::LoadFile(dir.Path()), nullptr);
    EXPECT_EQ(LanguageModule::LoadFile(""), nullptr);
}

TEST(LanguageModuleTest, TheLocaleChoosesTheModule) {
    struct Case {
        LCID locale;           // as the start-up rule computes the language id
        const char* expected;  // module file name, or "" for none
    };
    const Case cases[] = {
        {1031, "kamview.DEU"},
        {2052, "kamview.CHS"},
        {1028, ""},  // no CHT or CH module: built-in texts
        {1033, ""},
        {0x7777, ""},  // unknown: no abbreviation, no module
    };
    for (const Case& c : cases) {
        // The folder is made anew for each case, and its destructor frees the module at the end of
        // the round. With one folder for the whole loop, the module loaded for 2052 would still be
        // current at 1028, since a failed load does not remove it, and the null check below would
        // fail.
        ProgramFolder folder({{"kamview.DEU", "kamview.DEU"}, {"kamview.CHS", "kamview.CHS"}});
        LanguageModule* module = LoadNewResourceModuleFor(folder.Program(), c.locale);
        if (c.expected[0] == '\0') {
            EXPECT_EQ(module, nullptr) << c.locale;
            EXPECT_EQ(CurrentResourceModule(), nullptr);
        } else {
            ASSERT_NE(module, nullptr) << c.locale;
            EXPECT_EQ(module->Path(), folder.Folder() / c.expected);
            // The returned pointer is the current module itself, not a second object.
            EXPECT_EQ(CurrentResourceModule(), module);
        }
    }
}

TEST(LanguageModuleTest, TwoLetterModuleIsTheSecondChoice) {
    // The module is present as kamview.DE alone. Locale 1031 looks for kamview.DEU first, does not
    // find it and falls back to the two-letter name; Path() shows which file was taken.
    ProgramFolder folder({{"kamview.DEU", "kamview.DE"}});
    LanguageModule* module = LoadNewResourceModuleFor(folder.Program(), 1031);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Path(), folder.Folder() / "kamview.DE");
}

TEST(LanguageModuleTest, CurrentModuleTranslatesLookupsAndIsReplacedOrFreed) {
    // These first lookups need a process with no current module, which holds because each
    // ProgramFolder frees its module on the way out.
    EXPECT_EQ(ResString("_Str_FileSaved").toStdString(), "File saved!");
    EXPECT_EQ(LoadStringResource(nullptr, 65300).toStdString(), "Stream write error");
    EXPECT_EQ(FormCaption("TMainForm", "PreviewBtn").toStdString(), "Preview");
    // An empty control name asks for the caption of the form itself.
    EXPECT_EQ(FormCaption("TSettingsForm", "").toStdString(), "Velmo Webcam");
    EXPECT_EQ(ResString("_Str_NoSuchString").toStdString(), "");
    // A null QString also compares equal to an empty one, so isNull() is needed to show that an
    // unknown name has no built-in text at all; ResString turns that into an empty string.
    EXPECT_TRUE(BuiltinText("Res", "_Str_NoSuchString").isNull());

    ProgramFolder folder({{"kamview.DEU", "kamview.DEU"}, {"kamview.CHS", "kamview.CHS"}});
    ASSERT_NE(LoadNewResourceModuleFor(folder.Program(), 1031), nullptr);
    EXPECT_EQ(ResString("_Str_FileSaved").toStdString(), "Datei gespeichert!");
    EXPECT_EQ(LoadStringResource(CurrentResourceModule(), 65300).toStdString(),
              "Fehler beim Schreiben des Datenstroms");
    // A null module asks for the built-in text even while a German module is current. ResString
    // and FormCaption take no module and follow the current one.
    EXPECT_EQ(LoadStringResource(nullptr, 65300).toStdString(), "Stream write error");
    EXPECT_EQ(FormCaption("TMainForm", "PreviewBtn").toStdString(), "Abspielen");

    // The second load replaces the German module without a FreeResourceModule call in between.
    ASSERT_NE(LoadNewResourceModuleFor(folder.Program(), 2052), nullptr);
    EXPECT_EQ(ResString("_Str_FileSaved").toStdString(), "文件已保存！");

    // A failed load leaves the current module in place.
    EXPECT_EQ(LoadNewResourceModuleFor(folder.Program(), 1036), nullptr);
    EXPECT_EQ(ResString("_Str_FileSaved").toStdString(), "文件已保存！");

    // The folder's destructor calls this once more at the end of the test, so freeing with nothing
    // loaded has to work.
    FreeResourceModule();
    EXPECT_EQ(CurrentResourceModule(), nullptr);
    EXPECT_EQ(ResString("_Str_FileSaved").toStdString(), "File saved!");
}

TEST(LanguageModuleTest, TheModuleIsInstalledIntoTheApplication) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are locals declared before it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Declared after the application and therefore destroyed first: the module is freed while the
    // application still exists.
    ProgramFolder folder({{"kamview.DEU", "kamview.DEU"}});
    ASSERT_NE(LoadNewResourceModuleFor(folder.Program(), 1031), nullptr);
    // The third argument of translate, the disambiguation, carries the text's name. With no
    // translator installed Qt returns the second argument, which is why the English text comes
    // back after the free below.
    EXPECT_EQ(QCoreApplication::translate("Res", "Save Picture", "_Str_SavePic").toStdString(),
              "Bild speichern");
    FreeResourceModule();
    EXPECT_EQ(QCoreApplication::translate("Res", "Save Picture", "_Str_SavePic").toStdString(),
              "Save Picture");
}

TEST(LanguageModuleTest, AModuleLoadedBeforeTheApplicationJoinsItLater) {
    // Declared before both applications, so the module outlives them and is freed when neither
    // exists any more.
    ProgramFolder folder({{"kamview.DEU", "kamview.DEU"}});
    ASSERT_NE(LoadNewResourceModuleFor(folder.Program(), 1031), nullptr);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    {
        // The block ends the first application before the second is made, since Qt allows one
        // application object at a time.
        QCoreApplication app(argc, argv);
        EXPECT_EQ(QCoreApplication::translate("TMainForm", "Delete", "DeleteBtn").toStdString(),
                  "Löschen");
    }
    // A second application object (tests make several) gets it as well.
    QCoreApplication again(argc, argv);
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "Save", "SaveBtn").toStdString(),
              "Speichern");
    // And a module loaded while it runs replaces the one it joined.
    ASSERT_NE(LoadNewResourceModuleFor(folder.Program(), 1031), nullptr);
    // If the old module were withdrawn and the new one not installed, this would return the source
    // text "Delete".
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "Delete", "DeleteBtn").toStdString(),
              "Löschen");
}

// LoadNewResourceModule takes just the locale and gets the program path from the running process.
// Locale 1031 does find a module in the tests above, so the null here comes from the folder that
// is searched.
TEST(LanguageModuleTest, ProgramFileOfTheRunningProcessIsUsed) {
    // This test program has no module beside it.
    EXPECT_EQ(LoadNewResourceModule(1031), nullptr);
}

}  // namespace
}  // namespace velmo::os
