// Unit Message: the catalogue of user messages and its listing.
#include "Message.h"

#include "Forms.h"
#include "Main.h"
#include "Res.h"
#include "Settings.h"

#include <os/Dialogs.h>
#include <os/LanguageModule.h>
#include <os/Win32Error.h>

namespace velmo::app {

namespace {

// Messages whose text is not a plain resource string.
enum class TextKind { kResString, kLastErrorFormat, kStringResource65300, kFrameRateLabel };

struct CatalogueEntry {
    const char* listLabel;
    std::optional<ResStringId> caption;  // none: the system's default caption
    TextKind kind;
    ResStringId text;  // for kResString and kLastErrorFormat
};

constexpr ResStringId kNoText{""};

const CatalogueEntry kCatalogue[kUserMessageCount] = {
    {"53", _Str_Error, TextKind::kResString, _Str_NotEnough_Space},
    {"54", _Str_Error, TextKind::kResString, _Str_File_Denied},
    {"55", _Str_Error, TextKind::kResString, _Str_Close_Player},
    {"56 & 57", _Str_Cannot_Delete, TextKind::kResString, _Str_Try_Again},
    {"40 & 41", _Str_Registration, TextKind::kLastErrorFormat, _Str_RegDevNotification_failed},
    {"42", _Str_Error, TextKind::kResString, _Str_Full_Disk},
    {"43", _Str_Error, TextKind::kResString, _Str_File_Limit},
    {"38", _Str_Error, TextKind::kResString, _Str_Registering_Device},
    {"58", _Str_Error, TextKind::kResString, _Str_Folder_NotExit},
    {"62", _Str_Error, TextKind::kResString, _Str_TurnOn},
    {"63", std::nullopt, TextKind::kStringResource65300, kNoText},
    {"64", _Str_Error, TextKind::kResString, _Str_FileSaved},
    {"65", _Str_Error, TextKind::kResString, _Str_SavingFile},
    {"66", _Str_Error, TextKind::kResString, _Str_No_Audio},
    {"27", _Str_Error, TextKind::kFrameRateLabel, kNoText},
};

// The texts are read into buffers of 512 characters.
constexpr int kTextBufferChars = 512;

QString Bounded(QString text) {
    if (text.size() >= kTextBufferChars)
        text.truncate(kTextBufferChars - 1);
    return text;
}

// The registration text with the error code in place of its "%d". Only that
// one code is filled in: the text comes from a language module, and any
// other '%' in it is shown as it stands rather than read as a format.
QString FormatWithCode(const QString& format, DWORD code) {
    QString text = format;
    const qsizetype at = text.indexOf(QLatin1String("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(static_cast<int>(code)));
    return Bounded(text);
}

}  // namespace

std::optional<UserMessageText> UserMessage(unsigned n) {
    if (n >= kUserMessageCount)
        return std::nullopt;
    // The last error belongs to the failure that asked for the box: read it
    // before anything else can change it.
    const DWORD lastError = os::GetLastError();
    const CatalogueEntry& entry = kCatalogue[n];
    UserMessageText message;
    if (entry.caption)
        message.caption = LoadResString(*entry.caption);
    switch (entry.kind) {
        case TextKind::kResString:
            message.text = LoadResString(entry.text);
            break;
        case TextKind::kLastErrorFormat:
            message.text = FormatWithCode(LoadResString(entry.text), lastError);
            break;
        case TextKind::kStringResource65300:
            message.text = Bounded(os::LoadStringResource(LanguageModule, 65300));
            break;
        case TextKind::kFrameRateLabel:
            if (SettingsForm && SettingsForm->bsSkinStdLabel26)
                message.text = SettingsForm->bsSkinStdLabel26->Caption();
            break;
    }
    return message;
}

const char* UserMessageListLabel(unsigned n) {
    return n < kUserMessageCount ? kCatalogue[n].listLabel : "";
}

int ShowUserMessage(QWidget* parent, unsigned n) {
    const std::optional<UserMessageText> message = UserMessage(n);
    if (!message)
        return 0;
    std::optional<std::string> caption;
    if (message->caption)
        caption = message->caption->toStdString();
    return os::CurrentDialogs().MessageBox(parent, message->text.toStdString(), caption);
}

int ShowMainMessage(unsigned n) {
    return ShowUserMessage(MainForm, n);
}

void ShowAllMessages() {
    const std::string listCaption = os::ResourceText("Message", "ListCaption").toStdString();
    for (unsigned n = 0; n < kUserMessageCount; ++n) {
        os::CurrentDialogs().MessageBox(nullptr, kCatalogue[n].listLabel, listCaption);
        ShowUserMessage(nullptr, n);
    }
}

}  // namespace velmo::app
