// The clipboard: text through a global block, one opener at a time, the
// calls that need it open, and the data it owns.
#include <win32/handle.h>

#include <thread>

#include "TestWindows.h"

namespace {

HGLOBAL textBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// Reads the text as the toolkit's clipboard reader does; false when none.
bool readText(HWND owner, std::string& out) {
    if (!OpenClipboard(owner)) return false;
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (text) {
        out = text;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text != nullptr;
}

void emptyClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// The clipboard is the process's: other tests may have left text on it.
struct Clipboard : testwin::Clean {
    void SetUp() override {
        testwin::Clean::SetUp();
        emptyClipboard();
    }
    void TearDown() override {
        emptyClipboard();
        testwin::Clean::TearDown();
    }
};

}  // namespace

TEST_F(Clipboard, TextSetByOneWindowIsReadBackWhole) {
    HWND w = testwin::makeRecorder();
    const std::string text = "ＦＴＰルート\\表示 C:\\data";  // 表 has 0x5C as its second byte
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = textBlock(text);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(GetClipboardOwner(), w);
    std::string read = "old";
    EXPECT_TRUE(readText(w, read));
    EXPECT_EQ(read, text);

    // Setting the format again replaces (and frees) the earlier block.
    ASSERT_TRUE(OpenClipboard(w));
    SetClipboardData(CF_TEXT, textBlock("second"));
    CloseClipboard();
    EXPECT_TRUE(readText(w, read));
    EXPECT_EQ(read, "second");
}

TEST_F(Clipboard, WithoutTextTheReaderGetsNothingAndLeavesItClosed) {
    HWND w = testwin::makeRecorder();
    std::string read = "kept";
    EXPECT_FALSE(readText(w, read)) << "empty clipboard";
    EXPECT_EQ(read, "kept");

    // Only a bitmap on it.
    HANDLE bitmap = LoadImageA(nullptr, "picture", IMAGE_BITMAP, 16, 16, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(OpenClipboard(w));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    EXPECT_FALSE(readText(w, read));
    EXPECT_EQ(read, "kept");

    // Closed after each read: another thread opens it at once.
    BOOL opened = FALSE;
    std::thread([&] {
        opened = OpenClipboard(nullptr);
        if (opened) {
            EmptyClipboard();  // the clipboard deletes the bitmap it owned
            CloseClipboard();
        }
    }).join();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(DeleteObject(bitmap)) << "already deleted by the clipboard";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
}

TEST_F(Clipboard, OneThreadAtATimeAndOnlyWhileOpen) {
    HWND w = testwin::makeRecorder();
    struct Case {
        const char* call;
        std::function<bool()> run;
    };
    const std::vector<Case> needOpen = {
        {"CloseClipboard", [] { return CloseClipboard() != FALSE; }},
        {"EmptyClipboard", [] { return EmptyClipboard() != FALSE; }},
        {"SetClipboardData", [] { return SetClipboardData(CF_TEXT, nullptr) != nullptr || GetLastError() != ERROR_CLIPBOARD_NOT_OPEN; }},
        {"GetClipboardData", [] { return GetClipboardData(CF_TEXT) != nullptr || GetLastError() != ERROR_CLIPBOARD_NOT_OPEN; }},
    };
    for (auto& c : needOpen) {
        SetLastError(0);
        EXPECT_FALSE(c.run()) << c.call << " while closed";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN)) << c.call;
    }

    ASSERT_TRUE(OpenClipboard(w));
    BOOL otherOpened = TRUE, otherClosed = TRUE;
    std::thread([&] {
        otherOpened = OpenClipboard(nullptr);
        otherClosed = CloseClipboard();
    }).join();
    EXPECT_FALSE(otherOpened) << "open by this thread";
    EXPECT_FALSE(otherClosed) << "another thread cannot close it";
    EXPECT_TRUE(OpenClipboard(w)) << "the opener may open it again";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
}
