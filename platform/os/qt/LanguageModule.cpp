// Language modules on QTranslator, the current resource module, and text
// lookups by context and name with the built-in English fallback.
#include "os/LanguageModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <cstring>
#include <mutex>
#include <string>

#include "BuiltinTexts.h"
#include "os/ProgramFile.h"

namespace velmo::os {

namespace {

// A compiled translation file begins with this magic; anything else is not
// a language module, whatever its name.
constexpr unsigned char kQmMagic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                        0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};

struct ResourceState {
    std::mutex mutex;
    std::unique_ptr<LanguageModule> module;
    LCID locale = 0;
    std::unique_ptr<QTranslator> qtBase;       // Qt's own dialog texts, when installed
    QPointer<QCoreApplication> installedInto;  // null again when that application ends
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

// Reads the whole file when it is a compiled translation file.
[[nodiscard]] bool ReadQmFile(const std::string& path, QByteArray* data) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return data->size() > static_cast<qsizetype>(sizeof kQmMagic) &&
           std::memcmp(data->constData(), kQmMagic, sizeof kQmMagic) == 0;
}

void UninstallLocked(ResourceState& state) {
    if (state.installedInto != nullptr && state.installedInto == QCoreApplication::instance()) {
        if (state.module)
            QCoreApplication::removeTranslator(&state.module->Translator());
        if (state.qtBase)
            QCoreApplication::removeTranslator(state.qtBase.get());
    }
    state.installedInto = nullptr;
    state.qtBase.reset();
}

// Installs the module into the running application, so that Qt's own
// translate() and tr() use it too; the module may be loaded before the
// application object exists, in which case this runs when it is made.
void InstallLocked(ResourceState& state) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!state.module || app == nullptr || state.installedInto == app)
        return;
    QCoreApplication::installTranslator(&state.module->Translator());
    // Qt's own dialogs (file dialog buttons and labels) follow too, where
    // the system carries Qt's translations.
    auto qtBase = std::make_unique<QTranslator>();
    const QLocale qtLocale(QString::fromStdString(PosixLocaleFromLcid(state.locale)));
    if (qtBase->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtBase.get());
        state.qtBase = std::move(qtBase);
    }
    state.installedInto = app;
}

void InstallWhenTheApplicationStarts() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    InstallLocked(state);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallWhenTheApplicationStarts)

LanguageModule::~LanguageModule() = default;

std::unique_ptr<LanguageModule> LanguageModule::LoadFile(const std::string& path) {
    // Loaded from memory: QTranslator's own file search would also try
    // other names (with ".qm" added, or cut at '_' and '.'), and a module
    // is exactly the file asked for.
    QByteArray data;
    if (path.empty() || !ReadQmFile(path, &data))
        return nullptr;
    std::unique_ptr<LanguageModule> module(new LanguageModule);
    module->data_ = std::move(data);
    module->translator_ = std::make_unique<QTranslator>();
    if (!module->translator_->load(reinterpret_cast<const uchar*>(module->data_.constData()),
                                   static_cast<int>(module->data_.size()))) {
        return nullptr;
    }
    module->path_ = path;
    return module;
}

QString LanguageModule::Find(std::string_view context, std::string_view name) const {
    const QString source = BuiltinText(context, name);
    if (source.isNull())
        return {};
    const std::string c(context);
    const std::string n(name);
    const std::string s = source.toStdString();
    QString text = translator_->translate(c.c_str(), s.c_str(), n.c_str());
    if (text.isEmpty())
        return {};
    return text;
}

std::string LanguageModulePath(std::string_view programFile, std::string_view abbreviation) {
    if (abbreviation.empty())
        return {};
    const std::size_t slash = programFile.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    if (nameStart >= programFile.size())
        return {};
    // Only the file name's own dot counts: a dot in a folder name
    // ("/opt/velmo.d/kamview") is no extension.
    const std::size_t dot = programFile.rfind('.');
    std::string path(programFile);
    if (dot != std::string_view::npos && dot > nameStart) {
        path.erase(dot + 1);
    } else {
        path += '.';
    }
    path += abbreviation;
    return path;
}

LanguageModule* LoadNewResourceModuleFor(const std::string& programFile, LCID locale) {
    const std::string abbreviation = GetLocaleAbbrevLangName(locale);
    if (abbreviation.empty() || programFile.empty())
        return nullptr;
    std::unique_ptr<LanguageModule> module =
        LanguageModule::LoadFile(LanguageModulePath(programFile, abbreviation));
    if (!module)
        module =
            LanguageModule::LoadFile(LanguageModulePath(programFile, abbreviation.substr(0, 2)));
    if (!module)
        return nullptr;

    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    UninstallLocked(state);
    state.module = std::move(module);
    state.locale = locale;
    InstallLocked(state);
    return state.module.get();
}

LanguageModule* LoadNewResourceModule(LCID locale) {
    return LoadNewResourceModuleFor(ProgramFilePath(), locale);
}

LanguageModule* CurrentResourceModule() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    return state.module.get();
}

void FreeResourceModule() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    UninstallLocked(state);
    state.module.reset();
}

QString BuiltinText(std::string_view context, std::string_view name) {
    for (std::size_t i = 0; i < detail::kBuiltinTextCount; ++i) {
        const detail::BuiltinTextRow& row = detail::kBuiltinTexts[i];
        if (context == row.context && name == row.name)
            return QString::fromUtf8(row.text);
    }
    return {};
}

QString ModuleText(const LanguageModule* module, std::string_view context, std::string_view name) {
    if (module != nullptr) {
        QString text = module->Find(context, name);
        if (!text.isNull())
            return text;
    }
    QString builtin = BuiltinText(context, name);
    return builtin.isNull() ? QString(QLatin1String("")) : builtin;
}

QString ResourceText(std::string_view context, std::string_view name) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    return ModuleText(state.module.get(), context, name);
}

QString ResString(std::string_view name) {
    return ResourceText("Res", name);
}

QString LoadStringResource(const LanguageModule* module, unsigned id) {
    return ModuleText(module, "Res", std::to_string(id));
}

QString FormCaption(std::string_view form, std::string_view component) {
    return ResourceText(form, component.empty() ? form : component);
}

}  // namespace velmo::os
