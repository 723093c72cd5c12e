// What the window core gives a view: input queued behind posted messages,
// the key state that input leaves (Shift+Tab goes back), the caret keys of
// the edit control, the arrows of the list view, and the drawing a
// window's paint made.
#include <win32/comctl.h>
#include <win32/file.h>

#include "../../gdi/GdiObjects.h"
#include "../WindowManager.h"
#include "TestWindows.h"

using namespace testwin;

namespace {

struct ViewInputTest : Clean {};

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

INT_PTR CALLBACK plainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Takes the dialog's input as its modal loop does.
void runDialogInput(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
}

TEST_F(ViewInputTest, ShiftHeldByTheInputMakesTabGoBack) {
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, plainDialog, 0);
    ASSERT_NE(dialog, nullptr);
    // The middle box sits in a child that holds controls of its own, as a
    // property sheet's page does: Tab goes through it in its place.
    HWND boxes[3];
    boxes[0] = makeControl("EDIT", dialog, 10, WS_TABSTOP);
    registerRecorder();
    HWND page = CreateWindowExA(WS_EX_CONTROLPARENT, "Recorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, dialog,
                                nullptr, nullptr, nullptr);
    boxes[1] = makeControl("EDIT", page, 11, WS_TABSTOP);
    boxes[2] = makeControl("EDIT", dialog, 12, WS_TABSTOP);
    EXPECT_EQ(GetNextDlgTabItem(dialog, boxes[0], FALSE), boxes[1]);
    EXPECT_EQ(GetNextDlgTabItem(dialog, boxes[1], FALSE), boxes[2]);
    SetFocus(boxes[1]);
    // Shift down, Tab: back to the first box; Shift still down meanwhile.
    ASSERT_TRUE(win32::user::postInput(0, inputOf(boxes[1], WM_KEYDOWN, VK_SHIFT)));
    ASSERT_TRUE(win32::user::postInput(0, inputOf(boxes[1], WM_KEYDOWN, VK_TAB)));
    runDialogInput(dialog);
    EXPECT_EQ(GetFocus(), boxes[0]);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // Shift up, Tab: forward again.
    ASSERT_TRUE(win32::user::postInput(0, inputOf(boxes[0], WM_KEYUP, VK_SHIFT)));
    ASSERT_TRUE(win32::user::postInput(0, inputOf(boxes[0], WM_KEYDOWN, VK_TAB)));
    runDialogInput(dialog);
    EXPECT_EQ(GetFocus(), boxes[1]);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    DestroyWindow(dialog);
}

TEST_F(ViewInputTest, ListArrowsHomeAndEndMoveTheOneSelectedRow) {
    HWND host = makeRecorder();
    HWND list = makeControl(WC_LISTVIEWA, host, 7, LVS_REPORT);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char*>("名前");
    column.cx = 80;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 4; ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>("行");
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    auto selected = [&] {
        std::vector<int> rows;
        for (int i = -1; (i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;)
            rows.push_back(i);
        return rows;
    };
    struct Step {
        WPARAM key;
        int row;
    };
    // From no focused row, Down takes the first; the arrows stop at the ends.
    for (Step step : {Step{VK_DOWN, 0}, Step{VK_DOWN, 1}, Step{VK_UP, 0}, Step{VK_UP, 0}, Step{VK_END, 3},
                      Step{VK_DOWN, 3}, Step{VK_HOME, 0}}) {
        SendMessageA(list, WM_KEYDOWN, step.key, 0);
        EXPECT_EQ(selected(), std::vector<int>{step.row}) << "key " << step.key;
    }
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
    EXPECT_FALSE(log().of(WM_NOTIFY).empty());  // the parent heard of the changes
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
