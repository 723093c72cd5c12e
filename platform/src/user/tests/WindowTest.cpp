// Windows: creation, destruction, procedures and subclassing, texts, data
// slots and the state every window has.
#include <win32/thread.h>

#include "TestWindows.h"

using namespace testwin;

namespace {

using WindowTest = Clean;

// Creation is run twice. The first pass takes the message order from the log, and the second reads
// the CREATESTRUCT from inside a handler, because the pointer kept in the log is dead once
// CreateWindowExA has returned.
TEST_F(WindowTest, CreateWindowExSendsNcCreateThenCreateWithTheCreationParameter) {
    int marker = 7;
    registerRecorder();
    HWND w = CreateWindowExA(0, "Recorder", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, &marker);
    ASSERT_NE(w, nullptr);
    std::vector<UINT> order;
    // Other messages sent during creation are filtered out, so the test fixes only that these two
    // come once each and in this order.
    for (auto& r : log().messages)
        if (r.message == WM_NCCREATE || r.message == WM_CREATE) order.push_back(r.message);
    ASSERT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(log().of(WM_CREATE)[0].lParam);
    (void)cs;  // only valid during the call; the parameter is checked through a handler below
    log().clear();
    // Answers WM_CREATE alone. WM_NCCREATE has to pass through, since an answer of zero there
    // would cancel the creation before WM_CREATE is sent.
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_CREATE) return false;
        EXPECT_EQ(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams, &marker);
        r = 0;
        return true;
    };
    EXPECT_NE(CreateWindowExA(0, "Recorder", "y", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, &marker), nullptr);
}

// An answer of -1 makes the creation fail after the window already exists, so it has to be taken
// down again. The single WM_NCDESTROY shows that this teardown ran.
TEST_F(WindowTest, WmCreateAnsweringMinusOneFailsTheCreationAndLeavesNoWindow) {
    log().handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_CREATE) return false;
        r = -1;
        return true;
    };
    EXPECT_EQ(makeRecorder(), nullptr);
    auto created = log().of(WM_CREATE);
    ASSERT_EQ(created.size(), 1u);
    // The creation returned null, so the only handle left to probe is the one logged with
    // WM_CREATE.
    EXPECT_FALSE(IsWindow(created[0].hwnd));
    EXPECT_EQ(log().of(WM_NCDESTROY).size(), 1u);
}

TEST_F(WindowTest, UnknownClassOrMissingParentFailsCreation) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    // BUTTON is a known class, so what fails here is WS_CHILD without a parent.
    EXPECT_EQ(CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    registerRecorder();
    WNDCLASSA again{};
    again.lpfnWndProc = recorderProc;
    again.lpszClassName = "recorder";  // class names ignore ASCII case
    // registerRecorder has already taken the name, so the second registration answers the null
    // atom.
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

// WM_DESTROY goes down the tree while the children still exist, and WM_NCDESTROY comes back up, so
// a window's last message follows those of its children. For parent, child and grandchild that
// gives P, C, G and then G, C, P.
TEST_F(WindowTest, DestroyWindowSendsWmDestroyParentFirstAndWmNcDestroyChildrenFirst) {
    HWND parent = makeRecorder();
    HWND child = makeRecorder(parent, 5);
    HWND grandchild = makeRecorder(child, 6);
    log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> seen;
    for (auto& r : log().messages)
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) seen.push_back({r.hwnd, r.message});
    std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY},        {child, WM_DESTROY},    {grandchild, WM_DESTROY},
        {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, DestroyingAnOwnerDestroysItsOwnedPopupsFirst) {
    HWND owner = makeRecorder();
    registerRecorder();
    HWND popup = CreateWindowExA(0, "Recorder", "popup", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    // A WS_POPUP window takes the parent argument as its owner, and GetParent answers that owner.
    EXPECT_EQ(GetParent(popup), owner);
    log().clear();
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(popup));
    ASSERT_FALSE(log().of(WM_DESTROY).empty());
    // The log spans the whole DestroyWindow call, so its first WM_DESTROY tells which of the two
    // windows went first.
    EXPECT_EQ(log().of(WM_DESTROY)[0].hwnd, popup);
}

TEST_F(WindowTest, MessagesToADestroyedWindowAnswerZeroAndPostsFail) {
    HWND w = makeRecorder();
    log().handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_USER) return false;
        r = 42;
        return true;
    };
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 42);
    DestroyWindow(w);
    // The handler that answered 42 is still installed, so zero shows that the message no longer
    // reaches the procedure.
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(w));
}

// A subclass procedure that answers WM_USER + 1 and hands the rest on.
WNDPROC previous = nullptr;
// A window procedure has no parameter for context, so the next procedure in the chain is kept in a
// variable outside it. That variable must be set before any message other than WM_USER + 1 arrives
// here.
LRESULT CALLBACK subclassProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) return 99;
    return CallWindowProcA(previous, hwnd, m, w, l);
}

TEST_F(WindowTest, SubclassingWithGwlWndProcChainsThroughCallWindowProc) {
    HWND w = makeRecorder();
    // SetWindowLongPtrA answers the procedure it replaces, which is the link subclassProc needs to
    // pass messages on.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
    EXPECT_EQ(previous, recorderProc);
    EXPECT_EQ(GetWindowLongPtrA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(subclassProc));
    log().clear();
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 99);
    // The answer 99 with nothing logged shows that the subclass stopped the message before the
    // recorder saw it.
    EXPECT_TRUE(log().of(WM_USER + 1).empty());
    // Unhandled messages still reach the original procedure and its default.
    SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
    EXPECT_EQ(log().of(WM_SETTEXT).size(), 1u);
    char buffer[8];
    EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(WindowTest, DataSlotsHoldWholePointerSizedValues) {
    HWND w = makeRecorder();
    // This value needs 45 bits, so a 32-bit slot would lose its upper part.
    LONG_PTR big = static_cast<LONG_PTR>(0x123456789ABCLL);
    // Each setter answers the slot's previous value: first 0, then big when the 5 is stored below.
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, big), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), big);
    // The classic 32-bit names are pointer-sized here, so nothing is cut.
    EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, 5), big);
    EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 5);
    HWND child = makeRecorder(w, 1234);
    EXPECT_EQ(GetWindowLongPtrA(child, GWLP_ID), 1234);
    EXPECT_EQ(GetWindowLongPtrA(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(w));
    EXPECT_EQ(GetWindowLongPtrA(w, 0), 0);  // no extra bytes: refused
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WindowTest, WindowTextsKeepTheirShiftJisBytesAndRespectTheBufferSize) {
    HWND w = makeRecorder();
    const char* text = "ＦＴＰサーバ";  // Shift_JIS bytes after compilation
    ASSERT_TRUE(SetWindowTextA(w, text));
    // Lengths count bytes, not characters: the six full-width characters take two bytes each,
    // which makes 12.
    EXPECT_EQ(GetWindowTextLengthA(w), static_cast<int>(std::strlen(text)));
    char buffer[64];
    GetWindowTextA(w, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, text);
    // A buffer of 5 holds four bytes and the terminator. Those four bytes are the first two
    // characters whole, so this cut splits no byte pair.
    EXPECT_EQ(GetWindowTextA(w, buffer, 5), 4);
    EXPECT_EQ(std::string(buffer), std::string(text, 4));
    SetWindowTextA(w, nullptr);
    EXPECT_EQ(GetWindowTextLengthA(w), 0);
}

TEST_F(WindowTest, ChildLookupsByIdAndParent) {
    HWND parent = makeRecorder();
    HWND a = makeRecorder(parent, 1005);
    HWND b = makeRecorder(parent, 1006);
    EXPECT_EQ(GetDlgItem(parent, 1006), b);
    EXPECT_EQ(GetDlgItem(parent, 1), nullptr);
    EXPECT_EQ(GetDlgCtrlID(a), 1005);
    EXPECT_EQ(GetParent(a), parent);
    EXPECT_TRUE(IsChild(parent, b));
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetParent(parent), nullptr);
}

// The two calls report in opposite senses: EnableWindow answers TRUE when the window was disabled,
// ShowWindow when it was visible.
TEST_F(WindowTest, EnableAndShowAnswerThePreviousState) {
    HWND w = makeRecorder();
    EXPECT_FALSE(EnableWindow(w, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, TRUE));  // was disabled
    EXPECT_EQ(log().of(WM_ENABLE).size(), 2u);
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(ShowWindow(w, SW_SHOWMINIMIZED));
    EXPECT_TRUE(IsIconic(w));
    // A minimized window still counts as visible, so hiding it answers TRUE.
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    HWND child = makeRecorder(w, 1, WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
}

TEST_F(WindowTest, WmWindowPosChangingCanKeepAWindowWhereItIs) {
    HWND w = makeRecorder();
    // The handler replaces the requested 100, 100, 500, 500 in place, and the window must take
    // what it finds there afterwards. The right edge is then 1 + 3 = 4 and the bottom 2 + 4 = 6.
    log().handler = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_WINDOWPOSCHANGING) return false;
        auto* pos = reinterpret_cast<WINDOWPOS*>(l);
        pos->x = 1;
        pos->y = 2;
        pos->cx = 3;
        pos->cy = 4;
        r = 0;
        return true;
    };
    SetWindowPos(w, nullptr, 100, 100, 500, 500, SWP_NOZORDER);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 6);
    // Client coordinates start at the window's own corner, so right and bottom are here simply the
    // width 3 and the height 4.
    GetClientRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);
}

TEST_F(WindowTest, SetWindowPosShowsHidesAndReportsMoveAndSize) {
    HWND w = makeRecorder();
    log().clear();
    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE. SWP_NOZORDER is left out on
    // purpose, as it would make HWND_TOPMOST ignored too.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(log().of(WM_MOVE).empty());
    SetWindowPos(w, nullptr, 5, 6, 70, 80, SWP_NOZORDER | SWP_HIDEWINDOW);
    EXPECT_FALSE(IsWindowVisible(w));
    // The log was not cleared between the two calls, so a count of one also shows that the first
    // call sent no WM_SIZE.
    ASSERT_EQ(log().of(WM_SIZE).size(), 1u);
    EXPECT_EQ(log().of(WM_SIZE)[0].lParam, MAKELPARAM(70, 80));
    EXPECT_EQ(log().of(WM_MOVE)[0].lParam, MAKELPARAM(5, 6));
}

TEST_F(WindowTest, TheDesktopWindowSpansTheScreen) {
    RECT r;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &r));
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    // The desktop window is not the program's to destroy, so the call is refused.
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

// A program learns whether it shows its windows anywhere as Win32 tells a
// service without a desktop: no monitor.
TEST_F(WindowTest, GetSystemMetricsCountsNoMonitorWhenHeadless) {
    EXPECT_EQ(0, GetSystemMetrics(SM_CMONITORS));
}

TEST_F(WindowTest, FindWindowMatchesClassAndExactCaption) {
    HWND w = makeRecorder();
    SetWindowTextA(w, "ＯＲＶＡのプロパティ");
    EXPECT_EQ(FindWindowA("recorder", "ＯＲＶＡのプロパティ"), w);
    // A caption that merely begins with the searched text is no match, and in the next check a
    // fitting caption does not make up for another class.
    EXPECT_EQ(FindWindowA("Recorder", "ＯＲＶＡ"), nullptr);
    EXPECT_EQ(FindWindowA("#32770", "ＯＲＶＡのプロパティ"), nullptr);
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(w, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
}

TEST_F(WindowTest, DefWindowProcClosesOnWmCloseAndAnswersTextMessages) {
    HWND w = makeRecorder();
    SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("hello"));
    EXPECT_EQ(SendMessageA(w, WM_GETTEXTLENGTH, 0, 0), 5);
    char small[3];
    // The size passed counts the terminator but the answer does not: three bytes hold "he" and the
    // zero, which gives 2.
    EXPECT_EQ(SendMessageA(w, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 2);
    EXPECT_STREQ(small, "he");
    EXPECT_EQ(SendMessageA(w, WM_QUERYENDSESSION, 0, 0), TRUE);
    // WM_CLOSE is sent, not posted, so the default handling has destroyed the window by the time
    // the call returns.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
}

}  // namespace
