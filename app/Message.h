// Unit Message: the numbered user messages 0 to 14 of the main program. Each
// box is modal, has one OK button and no icon, and takes its caption and
// text from the current resource module at the moment it is shown.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace velmo::app {

constexpr unsigned kUserMessageCount = 15;

// What box N shows: its caption (none: the system's default caption) and
// text, as they would be shown now. Nothing for N outside 0 to 14.
struct UserMessageText {
    std::optional<QString> caption;
    QString text;
};
std::optional<UserMessageText> UserMessage(unsigned n);

// The label the listing shows before message N ("53", "56 & 57", ...).
const char* UserMessageListLabel(unsigned n);

// Shows message N modal to parent (null: no parent) and returns the box's
// result; 0 without a box for N outside 0 to 14.
int ShowUserMessage(QWidget* parent, unsigned n);
// ShowUserMessage with the main window as parent.
int ShowMainMessage(unsigned n);
// The listing for translators: for each N its list label in a box captioned
// "Num", then message N, all without a parent.
void ShowAllMessages();

}  // namespace velmo::app
