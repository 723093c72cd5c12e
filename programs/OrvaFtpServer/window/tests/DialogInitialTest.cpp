// The password reset dialog on its own: both entries must be given and
// agree byte for byte; only OK hands the text back.
#include "../../records/CommandId.h"
#include "../DialogInitial.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

const std::string CAPTION = "Orva Ftp Server　－パスワード初期化－";
const std::string REQUIRED = "パスワードは必須です。";
const std::string MISMATCH = "パスワードとパスワード(確認)の値が異なっています。";

// doModal blocks until the dialog closes, so it runs on a thread of its own while the test drives
// the window from outside. running is declared after dialog and text and is therefore destroyed
// before them; the worker uses both.
struct DialogInitialTest : RecordTest {
    MessageBoxes boxes;
    DialogInitial dialog{nullptr};
    std::string text = "unchanged";
    std::future<int> running;
    HWND window = nullptr;

    void open()
    {
        // text goes in by reference and belongs to the worker while the dialog is open; read it
        // only after running.get().
        running = std::async(std::launch::async, [this] { return dialog.doModal(nullptr, text); });
        window = waitForDialog(CAPTION);
        ASSERT_NE(nullptr, window);
    }

    void enter(const std::string& first, const std::string& second)
    {
        setText(childById(window, ID_PASSWORD_BOX), first);
        setText(childById(window, ID_CONFIRM_BOX), second);
    }

    void TearDown() override
    {
        // get() leaves the future invalid, so a test that has collected its result skips this.
        // After a failed assertion the dialog is still up and must be closed first, or get() would
        // wait forever.
        if (running.valid()) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            running.get();
        }
        RecordTest::TearDown();
    }
};

TEST_F(DialogInitialTest, RefusesAMissingOrDifferingEntryAndKeepsTheDialogOpen)
{
    struct Case {
        const char* first;
        const char* second;
        const std::string& message;
    };
    // Only the first entry is tested for being empty: "" with "x" is a missing password, but "abc"
    // with "" is a mismatch. Case and a trailing blank count as differences.
    const Case cases[] = {
        {"", "", REQUIRED},        {"", "x", REQUIRED},       {"abc", "", MISMATCH},
        {"Abc", "abc", MISMATCH},  {"abc", "abc ", MISMATCH}, {"秘密", "秘蜜", MISMATCH},
    };
    open();
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.first) + "/" + each.second);
        enter(each.first, each.second);
        win32::testing::clickButton(childById(window, ID_OK));
        const std::vector<ShownBox> shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(each.message, shown[0].text);
        EXPECT_EQ(CAPTION, shown[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), shown[0].type);
        EXPECT_EQ(window, shown[0].owner);
        EXPECT_EQ(each.first, win32::testing::windowText(childById(window, ID_PASSWORD_BOX)));
    }
    // A future still not ready means that doModal has not returned: six refusals have left the
    // same dialog open.
    EXPECT_NE(std::future_status::ready, running.wait_for(std::chrono::milliseconds(50)));

    // Corrected, OK hands back the first entry; blanks are a password too.
    enter("   ", "   ");
    win32::testing::clickButton(childById(window, ID_OK));
    EXPECT_EQ(IDOK, running.get());
    EXPECT_EQ("   ", text);
}

TEST_F(DialogInitialTest, BothBoxesMaskTheirCharacters)
{
    open();
    for (int id : {ID_PASSWORD_BOX, ID_CONFIRM_BOX})
        EXPECT_NE(0, GetWindowLongPtrA(childById(window, id), GWL_STYLE) & ES_PASSWORD);
}

// One dialog object is opened three times with the same text, so the single check at the end
// covers all three ways out.
TEST_F(DialogInitialTest, EscapeTheCloseBoxAndCancelLeaveTheTextAlone)
{
    open();
    enter("new", "new");
    // Posted rather than sent, so that the key passes through the dialog's message loop, where
    // Escape is turned into a cancel.
    PostMessageA(childById(window, ID_PASSWORD_BOX), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(0, running.get());

    open();
    enter("new", "new");
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, running.get());

    open();
    enter("new", "new");
    win32::testing::clickButton(childById(window, ID_CANCEL));
    EXPECT_EQ(0, running.get());
    EXPECT_EQ("unchanged", text);
}

TEST_F(DialogInitialTest, EnterPressesOkAndAClickOnTheHeadingDoesNothing)
{
    open();
    enter("typed", "typed");
    HWND heading = childById(window, ID_HEADER);
    // Sent, so the click has been handled before the wait below begins.
    SendMessageA(heading, WM_LBUTTONDOWN, 0, 0);
    SendMessageA(heading, WM_LBUTTONUP, 0, 0);
    EXPECT_NE(std::future_status::ready, running.wait_for(std::chrono::milliseconds(50)));
    PostMessageA(childById(window, ID_CONFIRM_BOX), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(IDOK, running.get());
    EXPECT_EQ("typed", text);
}

}  // namespace
