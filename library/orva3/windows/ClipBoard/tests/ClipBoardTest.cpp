// Reading the clipboard's text; the clipboard is closed on every path.
#include <atomic>
#include <cstring>
#include <thread>
#include <win32/handle.h>

#include "orva3/windows/ClipBoard/ClipBoard.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::ClipBoard;

namespace {

struct ClipBoardTest : toolkit::Fixture {
    // Replaces what the clipboard holds. Any format but CF_TEXT leaves it emptied, which is how a
    // test gets a clipboard without text.
    static void put(UINT format, const char* text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        if (format == CF_TEXT) {
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
            std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
            GlobalUnlock(block);
            // From here the block belongs to the clipboard, so it is not freed; it was unlocked
            // before being handed over.
            SetClipboardData(CF_TEXT, block);
        }
        CloseClipboard();
    }
    // Closes what it opened, so asking does not itself leave the clipboard held.
    static bool openable() {
        if (!OpenClipboard(nullptr)) return false;
        CloseClipboard();
        return true;
    }
};

TEST_F(ClipBoardTest, ReadsTheTextUpToItsZero) {
    put(CF_TEXT, "貼り付け123");
    ClipBoard clipBoard(nullptr);
    // The old content shows that the text is replaced, not added to.
    std::string text = "old";
    EXPECT_TRUE(clipBoard.getText(text));
    EXPECT_EQ(text, "貼り付け123");
    EXPECT_TRUE(clipBoard.readText(text));
    EXPECT_EQ(clipBoard.getTextValue(), "貼り付け123");
    EXPECT_TRUE(openable());
}

TEST_F(ClipBoardTest, NoTextLeavesTheCallersTextAndTheClipboardClosed) {
    put(0, nullptr);
    ClipBoard clipBoard(nullptr);
    std::string text = "kept";
    EXPECT_FALSE(clipBoard.getText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(clipBoard.getTextValue(), "");
    EXPECT_TRUE(openable());
}

TEST_F(ClipBoardTest, AClipboardHeldByAnotherThreadAnswersFalse) {
    put(CF_TEXT, "x");
    std::atomic<bool> opened{false}, release{false};
    std::thread holder([&] {
        // The clipboard is held from here until release is set, and the test reads only once
        // opened is true, so the refusal does not depend on timing.
        opened = OpenClipboard(nullptr) != FALSE;
        while (!release) std::this_thread::yield();
        if (opened) CloseClipboard();
    });
    while (!opened) std::this_thread::yield();
    ClipBoard clipBoard(nullptr);
    std::string text;
    EXPECT_FALSE(clipBoard.getText(text));
    release = true;
    // The join makes sure the other thread has closed the clipboard; release alone only lets it
    // begin to.
    holder.join();
    EXPECT_TRUE(clipBoard.getText(text));
}

}  // namespace
