// The user message catalogue: every box's caption and text, built in and
// translated, the registration error code, and the translators' listing.
#include "AppTestSupport.h"
#include "Message.h"
#include "Startup.h"

#include <os/Win32Error.h>

namespace velmo::app::test {
namespace {

using os::DialogCall;

// The caption is optional because a box without a caption differs from one with an empty caption:
// message 10 expects nullopt.
struct Box {
    std::optional<std::string> caption;
    std::string text;
};

// Keeps only the message boxes among the recorded dialog calls, in the order they were shown, so
// an index into the result is the position among the boxes and not among the calls.
std::vector<Box> Boxes(const os::ScriptedDialogs& dialogs) {
    std::vector<Box> boxes;
    for (const DialogCall& call : dialogs.Calls())
        if (call.kind == DialogCall::Kind::kMessageBox)
            boxes.push_back({call.caption, call.text});
    return boxes;
}

class MessageTest : public AppTest {
  protected:
    // The language has to be chosen inside this function, while the scoped LC_ALL object is alive.
    // The tests call it before CreateForms.
    void LoadModule(const char* lang) {
        ScopedEnv all("LC_ALL", std::string(lang));
        ChooseLanguage();
    }
    void ChooseLanguage() { ChooseUiLanguage(ProgramDir() + "/kamview"); }
};

// Has to stay above kBuiltIn: both are built in order of definition within this file, and the
// table copies this value.
const std::optional<std::string> kError = std::string("Error");

// The built-in catalogue, message by message.
const Box kBuiltIn[kUserMessageCount] = {
    {kError,
     "The file cannot be saved on the target disk. There is not enough space on the disk or the "
     "file size exceeds the limit allowed."},
    {kError, "File access is denied."},
    {kError, "File is opened, please close media player."},
    {std::string("Cannot Delete File"),
     "File is opened by another application. Please close the other application and try again."},
    {std::string("Registration"), "RegisterDeviceNotification failed: 1168\\n"},
    {kError, "Free Disk space is insufficient. Recording stopped."},
    {kError, "File size is limited. Recording stopped."},
    {kError, "Registering Device Failed!"},
    {kError, "Folder does not exist. Please select another folder."},
    {kError, "Please turn on the camera."},
    {std::nullopt, "Stream write error"},
    {kError, "File saved!"},
    {kError, "Saving file..."},
    {kError, "There is no available audio device to record sound."},
    {kError, "Frame Rate"},
};

// Clearing the calls before each message makes the single recorded box belong to message n.
TEST_F(MessageTest, EveryMessageShowsItsCaptionAndText) {
    CreateForms();
    for (unsigned n = 0; n < kUserMessageCount; ++n) {
        scripted_.ClearCalls();
        // Set again for each message, since message 4 puts the last error into its text. The table
        // expects 1168 there, followed by a backslash and the letter n rather than a line break.
        os::SetLastError(velmo::ERROR_NOT_FOUND);  // 1168
        EXPECT_EQ(ShowMainMessage(n), os::IDOK) << n;
        const std::vector<Box> boxes = Boxes(scripted_);
        // Stops the test here if no box was shown, because the lines below read element 0.
        ASSERT_EQ(boxes.size(), 1u) << n;
        EXPECT_EQ(boxes[0].caption, kBuiltIn[n].caption) << n;
        EXPECT_EQ(boxes[0].text, kBuiltIn[n].text) << n;
        EXPECT_EQ(scripted_.Calls()[0].parent, static_cast<os::WindowHandle>(MainForm)) << n;
    }
}

TEST_F(MessageTest, NumbersOutsideTheCatalogueShowNothing) {
    // The catalogue has 15 messages, 0 to 14, so 15 is the first number past its end. 0xFFFFFFFF
    // is what -1 becomes as an unsigned number.
    for (unsigned n : {15u, 16u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(ShowUserMessage(nullptr, n), 0) << n;
    EXPECT_TRUE(scripted_.Calls().empty());
}

TEST_F(MessageTest, RegistrationMessageCarriesTheFailuresCode) {
    // The last code shows the signed conversion: 4294967295 becomes -1, so the box reads "failed:
    // -1".
    for (velmo::DWORD code : {0u, 5u, 1168u, 4294967295u}) {
        scripted_.ClearCalls();
        os::SetLastError(code);
        ShowMainMessage(4);
        ASSERT_EQ(Boxes(scripted_).size(), 1u);
        // The code is shown as the signed number the format gives.
        EXPECT_EQ(Boxes(scripted_)[0].text, "RegisterDeviceNotification failed: " +
                                                std::to_string(static_cast<int>(code)) + "\\n");
    }
}

TEST_F(MessageTest, FrameRateMessageFollowsTheLabelAtDisplayTime) {
    CreateForms();
    // The caption changes after the forms exist, so "Rate" can appear only if message 14 reads the
    // label when it is shown. A text fixed earlier would still be "Frame Rate".
    SettingsForm->bsSkinStdLabel26->SetCaption(QStringLiteral("Rate"));
    ShowMainMessage(14);
    ASSERT_EQ(Boxes(scripted_).size(), 1u);
    EXPECT_EQ(Boxes(scripted_)[0].text, "Rate");
}

TEST_F(MessageTest, GermanModuleTranslatesEveryBox) {
    LoadModule("de_DE.UTF-8");
    CreateForms();
    // Set once, before the loop. Message 1 is shown first, so the code must outlast that box to
    // reach message 4 as 2.
    os::SetLastError(2);
    struct Expected {
        unsigned n;
        std::optional<std::string> caption;
        std::string text;
    };
    // One case of each sort: a plain text, a text with an error code, a box without a caption, and
    // a text taken from a label.
    const Expected expected[] = {
        {1, std::string("Fehler"), "Der Zugriff auf die Datei wurde verweigert."},
        {4, std::string("Registrierung"),
         "Anmeldung für Gerätebenachrichtigungen fehlgeschlagen: 2\\n"},
        {10, std::nullopt, "Fehler beim Schreiben des Datenstroms"},
        {14, std::string("Fehler"), "Bildrate"},
    };
    for (const Expected& e : expected) {
        scripted_.ClearCalls();
        ShowMainMessage(e.n);
        ASSERT_EQ(Boxes(scripted_).size(), 1u) << e.n;
        EXPECT_EQ(Boxes(scripted_)[0].caption, e.caption) << e.n;
        EXPECT_EQ(Boxes(scripted_)[0].text, e.text) << e.n;
    }
}

struct ListingCase {
    const char* lang;
    const char* listCaption;
    const char* message9;
};

class ListingTest : public MessageTest, public testing::WithParamInterface<ListingCase> {};

TEST_P(ListingTest, ThirtyBoxesInOrderWithoutParent) {
    const ListingCase& c = GetParam();
    LoadModule(c.lang);
    CreateForms();
    scripted_.ClearCalls();
    ShowAllMessages();
    const std::vector<Box> boxes = Boxes(scripted_);
    // Two boxes for each of the 15 messages: first its label, then the message itself.
    ASSERT_EQ(boxes.size(), 30u);
    const char* labels[] = {"53", "54", "55", "56 & 57", "40 & 41", "42", "43", "38",
                            "58", "62", "63", "64",      "65",      "66", "27"};
    // Label n is box 2n and message n is box 2n + 1. Message 9 therefore has its label in box 18
    // and its text in box 19.
    for (unsigned n = 0; n < kUserMessageCount; ++n) {
        EXPECT_EQ(boxes[2 * n].text, labels[n]) << n;
        EXPECT_EQ(boxes[2 * n].caption, std::optional<std::string>(c.listCaption)) << n;
    }
    EXPECT_EQ(boxes[2 * 9 + 1].text, c.message9);
    EXPECT_EQ(boxes[2 * 10 + 1].caption, std::nullopt);
    // Goes through the recorded calls themselves, so a dialog of another kind with a parent would
    // fail here too.
    for (const DialogCall& call : scripted_.Calls())
        EXPECT_EQ(call.parent, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ListingTest,
    testing::Values(ListingCase{"en_US.UTF-8", "Num", "Please turn on the camera."},
                    ListingCase{"de_DE.UTF-8", "Nr.", "Bitte schalten Sie die Kamera ein."}));

}  // namespace
}  // namespace velmo::app::test
