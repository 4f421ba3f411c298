// Language modules: data-only translation files beside the program, named
// after the program file with the locale's abbreviated language name as
// extension (kamview.DEU, else kamview.DE), in Qt's compiled translation
// format. At most one is the program's resource module at a time; every
// resource string and form caption is read through it, falling back to the
// program's built-in English texts.
//
// Texts are found by context and name: resource strings in context "Res"
// under their `_Str_` name (and the numbered ones under their number,
// "65300"), form captions in the form's context ("TMainForm") under the
// component's name ("PreviewBtn"). The translation sources are
// data/translations/kamview_*.ts; the built-in table is generated from them.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <string_view>

#include "os/Locale.h"

class QTranslator;

namespace velmo::os {

class LanguageModule {
  public:
    ~LanguageModule();
    LanguageModule(const LanguageModule&) = delete;
    LanguageModule& operator=(const LanguageModule&) = delete;

    // Loads one file as a module. Null when it does not exist or is not a
    // compiled translation file.
    static std::unique_ptr<LanguageModule> LoadFile(const std::string& path);

    const std::string& Path() const { return path_; }
    // The translation of (context, name), or a null QString when the module
    // has none.
    QString Find(std::string_view context, std::string_view name) const;
    QTranslator& Translator() const { return *translator_; }

  private:
    LanguageModule() = default;
    std::string path_;
    QByteArray data_;  // the translator reads from here for its whole life
    std::unique_ptr<QTranslator> translator_;
};

// The module file name for a program file and an abbreviation: the
// program's file name with its extension (after the last '.' of the file
// name) replaced by `abbreviation`, or with "." + `abbreviation` appended
// when the file name has no '.' (Linux programs carry no extension). Empty
// when `abbreviation` or the file name is empty.
std::string LanguageModulePath(std::string_view programFile, std::string_view abbreviation);

// Finds and loads the module for `locale`: ProgramFilePath()'s module path
// with the three-letter abbreviation, then with its first two letters. On
// success the module becomes the resource module (the previous one is
// freed; its translator goes into the application now, or when the
// application object is made)
// and is returned; it stays owned by this layer and is valid until the next
// successful load or FreeResourceModule. Null when neither file loads; the
// resource module is then unchanged.
LanguageModule* LoadNewResourceModule(LCID locale);

// As LoadNewResourceModule, with the program file given (for tests and for
// tools that look up another program's modules).
LanguageModule* LoadNewResourceModuleFor(const std::string& programFile, LCID locale);

// The current resource module, or null when the built-in texts are used.
LanguageModule* CurrentResourceModule();

// Frees the current resource module and returns to the built-in texts.
void FreeResourceModule();

// The text of (context, name) from the current resource module, else the
// built-in English text; empty when neither knows it.
QString ResourceText(std::string_view context, std::string_view name);

// The text of (context, name) from `module` (null: the built-in text).
QString ModuleText(const LanguageModule* module, std::string_view context, std::string_view name);

// A resource string of unit Res by name ("_Str_Error").
QString ResString(std::string_view name);

// A numbered string resource (65300, 65513) from `module` (null: built-in).
QString LoadStringResource(const LanguageModule* module, unsigned id);

// A form caption: component `component` of form `form` ("TMainForm",
// "PreviewBtn"); the form's own caption under the form's name.
QString FormCaption(std::string_view form, std::string_view component);

// The built-in English text of (context, name); null when unknown.
QString BuiltinText(std::string_view context, std::string_view name);

}  // namespace velmo::os
