// The edit control's editing keys, those of a desktop's text field (the
// person's other programs): Delete, Ctrl+Delete and Ctrl+BackSpace by words
// (Ctrl+Shift to the line's ends), Insert to type over, Ctrl+Insert and
// Shift+Insert to copy and paste, Shift+Delete to cut, Ctrl with the arrows
// by words. None of them types a character; no control character gets into
// the text by typing or by a paste.
#include <cstring>
#include <win32/handle.h>

#include "../Controls.h"
#include "../TextWords.h"
#include "../WindowManager.h"
#include "TestWindows.h"

using namespace testwin;
using win32::testing::windowText;

namespace {

struct EditKeys : Clean {};

constexpr int SHIFT = 1;
constexpr int CTRL = 2;

struct Key {
    WPARAM key;
    int held = 0;
};

// Keys as the view queues them, the modifiers held around each; the loop
// translates them, as a program's does, so BackSpace types its character.
void press(HWND edit, std::initializer_list<Key> keys) {
    for (const Key& k : keys) {
        if (k.held & CTRL) win32::user::postInput(0, inputOf(edit, WM_KEYDOWN, VK_CONTROL));
        if (k.held & SHIFT) win32::user::postInput(0, inputOf(edit, WM_KEYDOWN, VK_SHIFT));
        win32::user::postInput(0, inputOf(edit, WM_KEYDOWN, k.key));
        win32::user::postInput(0, inputOf(edit, WM_KEYUP, k.key));
        if (k.held & SHIFT) win32::user::postInput(0, inputOf(edit, WM_KEYUP, VK_SHIFT));
        if (k.held & CTRL) win32::user::postInput(0, inputOf(edit, WM_KEYUP, VK_CONTROL));
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void type(HWND edit, const std::string& text) {
    for (unsigned char c : text) SendMessageA(edit, WM_CHAR, c, 0);
}

size_t caretOf(HWND edit) {
    size_t anchor = 0, caret = 0;
    win32::user::editSelection(edit, anchor, caret);
    return caret;
}

void putOnClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (const char* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
        text = bytes;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST_F(EditKeys, DeleteAndTheWordKeysEditAsADesktopTextField) {
    struct Case {
        const char* text;
        size_t anchor, caret;  // the selection before, in bytes
        std::initializer_list<Key> keys;
        const char* after;
        size_t caretAfter;
    } cases[] = {
        {"ABC", 0, 0, {{VK_DELETE}}, "BC", 0},
        {"ABC", 3, 3, {{VK_DELETE}}, "ABC", 3},
        {"ABC", 0, 2, {{VK_DELETE}}, "C", 0},
        {"hello world", 0, 0, {{VK_DELETE, CTRL}}, " world", 0},
        {"hello world", 5, 5, {{VK_DELETE, CTRL}}, "hello", 5},
        {"hello world", 11, 11, {{VK_BACK, CTRL}}, "hello ", 6},
        {"hello world", 6, 6, {{VK_BACK, CTRL}}, "world", 0},
        {"/inbox=upload", 13, 13, {{VK_BACK, CTRL}}, "/inbox=", 7},
        {"abc def", 1, 2, {{VK_DELETE, CTRL}}, "ac def", 1},
        {"abc def", 1, 2, {{VK_BACK, CTRL}}, "ac def", 1},
        // Ctrl+Shift does nothing in a single-line field (a box of lines
        // takes the line's end or start: below).
        {"hello world", 3, 3, {{VK_DELETE, CTRL | SHIFT}}, "hello world", 3},
        {"hello world", 3, 3, {{VK_BACK, CTRL | SHIFT}}, "hello world", 3},
        // A change of script ends a Japanese word: kanji, then katakana.
        {"日本語テキスト", 0, 0, {{VK_DELETE, CTRL}}, "テキスト", 0},
        {"日本語テキスト", 14, 14, {{VK_BACK, CTRL}}, "", 0},
        {"ABC", 1, 1, {{VK_BACK}}, "BC", 0},
        {"ABC", 1, 1, {{VK_BACK, SHIFT}}, "BC", 0},
    };
    HWND parent = makeRecorder();
    for (const Case& c : cases) {
        HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL, c.text);
        SendMessageA(edit, EM_SETSEL, c.anchor, static_cast<LPARAM>(c.caret));
        press(edit, c.keys);
        EXPECT_EQ(windowText(edit), c.after) << c.text << " " << c.anchor << "-" << c.caret;
        EXPECT_EQ(caretOf(edit), c.caretAfter) << c.text;
        DestroyWindow(edit);
    }
}

TEST_F(EditKeys, InABoxOfLinesCtrlShiftDeletesToTheLinesEnds) {
    HWND edit = makeControl("EDIT", makeRecorder(), 3, ES_MULTILINE, "one two\r\nthree four\r\nfive");
    SendMessageA(edit, EM_SETSEL, 15, 15);  // "three |four"
    press(edit, {{VK_DELETE, CTRL | SHIFT}});
    EXPECT_EQ(windowText(edit), "one two\r\nthree \r\nfive");
    press(edit, {{VK_BACK, CTRL | SHIFT}});
    EXPECT_EQ(windowText(edit), "one two\r\n\r\nfive");
    EXPECT_EQ(caretOf(edit), 9u);
    press(edit, {{VK_BACK, CTRL}});  // a word back, across the line break
    EXPECT_EQ(windowText(edit), "one \r\nfive");
}

TEST_F(EditKeys, CtrlWithTheArrowsMovesByWordsAndShiftSelects) {
    HWND edit = makeControl("EDIT", makeRecorder(), 3, ES_AUTOHSCROLL, "hello big world");
    SendMessageA(edit, EM_SETSEL, 0, 0);
    press(edit, {{VK_RIGHT, CTRL}});
    EXPECT_EQ(caretOf(edit), 5u);
    press(edit, {{VK_RIGHT, CTRL}});
    EXPECT_EQ(caretOf(edit), 9u);
    press(edit, {{VK_END}, {VK_LEFT, CTRL | SHIFT}});
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(10, 15));
    press(edit, {{VK_HOME, SHIFT}});
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 15));
    press(edit, {{VK_LEFT, CTRL}});  // a selection closes at its left end first
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 0));
}

TEST_F(EditKeys, AWordInAPasswordBoxIsTheWholeText) {
    HWND edit = makeControl("EDIT", makeRecorder(), 3, ES_PASSWORD, "two words");
    SendMessageA(edit, EM_SETSEL, 9, 9);
    press(edit, {{VK_LEFT, CTRL}});
    EXPECT_EQ(caretOf(edit), 0u);
    SendMessageA(edit, EM_SETSEL, 5, 5);
    press(edit, {{VK_BACK, CTRL}});
    EXPECT_EQ(windowText(edit), "ords");
    press(edit, {{VK_DELETE, CTRL}});
    EXPECT_EQ(windowText(edit), "");
}

TEST_F(EditKeys, InsertTypesOverTheNextCharacterUntilPressedAgain) {
    HWND edit = makeControl("EDIT", makeRecorder(), 3, ES_AUTOHSCROLL, "abcd日本");
    SendMessageA(edit, EM_SETSEL, 1, 1);
    press(edit, {{VK_INSERT}});
    EXPECT_TRUE(win32::user::editOverwrites(edit));
    type(edit, "XY");
    EXPECT_EQ(windowText(edit), "aXYd日本");
    type(edit, "語");  // a double-byte character over a single-byte one
    EXPECT_EQ(windowText(edit), "aXY語日本");
    type(edit, "Z");  // a single-byte one over a double-byte one
    EXPECT_EQ(windowText(edit), "aXY語Z本");
    SendMessageA(edit, EM_SETSEL, 0, 2);  // a selection is replaced whole
    type(edit, "Q");
    EXPECT_EQ(windowText(edit), "QY語Z本");
    SendMessageA(edit, EM_SETSEL, 7, 7);  // nothing after the caret: added
    type(edit, "!");
    EXPECT_EQ(windowText(edit), "QY語Z本!");
    press(edit, {{VK_INSERT}});
    EXPECT_FALSE(win32::user::editOverwrites(edit));
    SendMessageA(edit, EM_SETSEL, 0, 0);
    type(edit, "-");
    EXPECT_EQ(windowText(edit), "-QY語Z本!");
}

TEST_F(EditKeys, ShiftDeleteCutsCtrlInsertCopiesShiftInsertPastes) {
    HWND parent = makeRecorder();
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL, "keep-cut");
    SendMessageA(edit, EM_SETSEL, 4, 8);
    press(edit, {{VK_DELETE, SHIFT}});
    EXPECT_EQ(windowText(edit), "keep");
    EXPECT_EQ(clipboardText(), "-cut");
    press(edit, {{VK_DELETE, SHIFT}});  // nothing selected: nothing cut
    EXPECT_EQ(windowText(edit), "keep");
    EXPECT_EQ(clipboardText(), "-cut");
    SendMessageA(edit, EM_SETSEL, 0, 2);
    press(edit, {{VK_INSERT, CTRL}});
    EXPECT_EQ(clipboardText(), "ke");
    EXPECT_EQ(windowText(edit), "keep");
    SendMessageA(edit, EM_SETSEL, 4, 4);
    press(edit, {{VK_INSERT, SHIFT}});
    EXPECT_EQ(windowText(edit), "keepke");
    EXPECT_FALSE(win32::user::editOverwrites(edit));  // a held modifier leaves the mode alone
}

TEST_F(EditKeys, NoControlCharacterGetsInByTypingOrPasting) {
    HWND parent = makeRecorder();
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL, "ABC");
    SendMessageA(edit, EM_SETSEL, 1, 1);
    for (unsigned char c : {0x7F, 0x1B, 0x09, 0x02, 0x00, 0x1F}) SendMessageA(edit, WM_CHAR, c, 0);
    EXPECT_EQ(windowText(edit), "ABC");
    // Ctrl+BackSpace, which Win32 types as DEL, deletes a word and types
    // nothing.
    press(edit, {{VK_BACK, CTRL}});
    EXPECT_EQ(windowText(edit), "BC");

    const unsigned beeps = win32::testing::beepCount();
    struct Paste {
        const char* clipboard;
        bool multiLine;
        const char* after;  // into an empty box
    } pastes[] = {
        {"a\tb", false, ""},           {"a\x7F" "b", false, ""},   {"名前\x1B", false, ""},
        {"one\r\ntwo", false, "one"},  {"one\r\ntwo", true, "one\r\ntwo"},
        {"one\ttwo\r\n", true, ""},    {"lone\rCR", true, ""},      {"日本語", false, "日本語"},
    };
    for (const Paste& p : pastes) {
        HWND box = makeControl("EDIT", parent, 4, p.multiLine ? ES_MULTILINE : ES_AUTOHSCROLL, "");
        putOnClipboard(p.clipboard);
        SendMessageA(box, WM_CHAR, 22, 0);  // Ctrl+V
        EXPECT_EQ(windowText(box), p.after) << p.clipboard;
        DestroyWindow(box);
    }
    EXPECT_EQ(win32::testing::beepCount(), beeps + 5) << "each refused paste beeps";
}

TEST_F(EditKeys, AComboBoxFieldTakesTheSameKeys) {
    HWND combo = makeControl("COMBOBOX", makeRecorder(), 4, CBS_DROPDOWN, "");
    SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("hello world"));
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(11, 11));
    press(combo, {{VK_BACK, CTRL}});
    EXPECT_EQ(windowText(combo), "hello ");
    press(combo, {{VK_HOME}, {VK_DELETE}});
    EXPECT_EQ(windowText(combo), "ello ");
    SendMessageA(combo, WM_CHAR, 0x7F, 0);
    EXPECT_EQ(windowText(combo), "ello ");
}

// Word stops as the desktop's text layout (Pango) makes them: runs of
// letters and digits; punctuation and blanks end a word; in Japanese a
// change from kanji or hiragana to another script ends one, katakana runs
// on into hiragana.
TEST(TextWords, WordsEndAndBeginWhereTheDesktopsEntriesStop) {
    struct Case {
        const char* text;
        size_t from;
        size_t end;    // wordEndAfter
        size_t start;  // wordStartBefore
    } cases[] = {
        {"hello world", 0, 5, 0},     {"hello world", 5, 11, 0},    {"hello world", 11, 11, 6},
        {"foo_bar.baz", 0, 3, 0},     {"foo_bar.baz", 3, 7, 0},     {"abc123 x", 8, 8, 7},
        {"abc123 x", 0, 6, 0},        {"/inbox=upload", 0, 6, 0},   {"/inbox=upload", 13, 13, 7},
        {"日本語テキストです", 0, 6, 0},  // kanji, then katakana and hiragana
        {"アップロード、一覧", 0, 12, 0}, {"アップロード、一覧", 18, 18, 14},
        {"あいう漢字", 0, 6, 0},       {"漢字あいう", 0, 4, 0},        {"ＡＢＣ１２３", 0, 12, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::user::wordEndAfter(c.text, c.from), c.end) << c.text << " from " << c.from;
        EXPECT_EQ(win32::user::wordStartBefore(c.text, c.from), c.start) << c.text << " from " << c.from;
    }
}

}  // namespace
