// What the window core gives a view: input queued behind posted messages,
// the caret keys of the edit control, and the drawing a window's paint made.
#include <win32/file.h>

#include "../../gdi/GdiObjects.h"
#include "../WindowManager.h"
#include "TestWindows.h"

using namespace testwin;

namespace {

struct ViewInputTest : Clean {};

MSG inputOf(HWND hwnd, UINT message, WPARAM wParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    return m;
}

TEST_F(ViewInputTest, InputComesAfterPostedMessagesSoAKeysCharPrecedesItsKeyUp) {
    HWND w = makeRecorder();
    // A key's down and up arrive as input; the WM_CHAR that TranslateMessage
    // posts for the down is read before the up, as Win32 reads its queues.
    ASSERT_TRUE(win32::user::postInput(0, inputOf(w, WM_KEYDOWN, 'A')));
    ASSERT_TRUE(win32::user::postInput(0, inputOf(w, WM_KEYUP, 'A')));
    MSG msg;
    std::vector<UINT> order;
    while (PeekMessageA(&msg, w, WM_KEYDOWN, WM_CHAR, PM_REMOVE)) {
        order.push_back(msg.message);
        TranslateMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(ViewInputTest, PostInputToAThreadOrADeadWindowIsRefusedOnlyWhenNobodyListens) {
    HWND w = makeRecorder();
    DestroyWindow(w);
    EXPECT_FALSE(win32::user::postInput(0, inputOf(w, WM_LBUTTONDOWN, 0)));
    MSG thread{};
    thread.message = WM_USER + 7;
    EXPECT_TRUE(win32::user::postInput(win32::user::currentThreadId(), thread));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
}

TEST_F(ViewInputTest, EditHomeAndEndMoveTheCaretToTheEnds) {
    HWND host = makeRecorder();
    HWND edit = makeControl("EDIT", host, 5, 0, "日本語");
    SendMessageA(edit, EM_SETSEL, 2, 2);
    SendMessageA(edit, WM_KEYDOWN, VK_END, 0);
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 6u);
    SendMessageA(edit, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
}

TEST_F(ViewInputTest, APaintsBlitsFillsAndTextsAreKeptForTheViewUntilTheNextPaint) {
    static const OrvaImageResource images[] = {{"IDI_VIEW_BANNER", 0, IMAGE_BITMAP, 396, 112}};
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x7100));
    RegisterImageResources(module, images, 1);
    HWND w = makeRecorder();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HANDLE banner = LoadImageA(module, "IDI_VIEW_BANNER", IMAGE_BITMAP, 0, 0, 0);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, banner);
    EXPECT_TRUE(StretchBlt(dc, 0, 0, 610, 65, memory, 0, 0, 396, 112, SRCCOPY));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT strip{0, 70, 100, 72};
    FillRect(dc, &strip, blue);
    FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));  // paints nothing
    SetTextColor(dc, RGB(255, 0, 0));
    TextOutA(dc, 5, 80, "はじめに", 8);
    DeleteDC(memory);
    EndPaint(w, &ps);

    auto ops = win32::gdi::windowDrawing(w);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, win32::gdi::DrawOp::Kind::Bitmap);
    EXPECT_EQ(ops[0].source, "IDI_VIEW_BANNER");
    EXPECT_EQ(ops[0].dest.right, 610);
    EXPECT_EQ(ops[0].sourceRect.bottom, 112);
    EXPECT_EQ(ops[1].colour, RGB(0, 0, 255));
    EXPECT_EQ(ops[2].text, "はじめに");
    EXPECT_EQ(ops[2].colour, RGB(255, 0, 0));

    // The next paint starts a new drawing; a memory context draws nowhere.
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    EXPECT_TRUE(win32::gdi::windowDrawing(w).empty());
    DeleteObject(blue);
    DeleteObject(banner);
}

TEST_F(ViewInputTest, AnIconLoadedFromAFileKeepsItsFullPath) {
    std::string file = std::string(ORVA_SOURCE_DIR) + "/dist/appProg/res/zeb1.ico";
    std::string win = "C:" + file;
    for (char& c : win)
        if (c == '/') c = '\\';
    HANDLE icon = LoadImageA(nullptr, win.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    ASSERT_NE(icon, nullptr);
    auto record = win32::gdi::get(icon);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source, win);
    DestroyIcon(static_cast<HICON>(icon));
}

}  // namespace
