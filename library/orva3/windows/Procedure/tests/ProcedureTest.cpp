// Message dispatch: each message reaches its handler with its parameters
// split as the handler takes them, and a handler's 0 lets the default run.
#include <sstream>

#include "orva3/windows/Component/Component.h"
#include "orva3/windows/Procedure/UtilityWindow.h"
#include "ToolkitFixture.h"

using orva3::UtilityWindow;
using orva3::windows::Component;

namespace {

// Counts the messages that got through to answeringProc, which is how a test sees whether an
// object let the default run.
int defaultCalls = 0;

// The window's own procedure under the component: answers a few messages so
// that a test sees whether the default ran.
LRESULT CALLBACK answeringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ++defaultCalls;
    if (message == WM_USER + 5) return 77;
    if (message == WM_QUERYENDSESSION) return 55;
    if (message == WM_COMMAND) return 66;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The class is registered again for each test. A repeated registration fails without harm, because
// the result is not looked at and the first registration still serves.
HWND makeAnswering() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = answeringProc;
    wc.lpszClassName = "Answering";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "Answering", "a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
}

// Writes each handled message down as a line of text and answers what the test has set. With
// answer at 0 the messages also go on to the default.
struct Recorder : Component {
    std::vector<std::string> calls;
    int answer = 0;
    int queryEndSessionAnswer = -1;

    int note(const std::string& text) {
        calls.push_back(text);
        return answer;
    }
    // Puts a space before each value, so join("size", 2, 640, 480) gives "size 2 640 480". A WORD
    // prints as a number and a bool as 1 or 0.
    template <typename... T>
    static std::string join(const char* name, T... values) {
        std::ostringstream out;
        out << name;
        ((out << ' ' << values), ...);
        return out.str();
    }
    // The handle is noted as the result of a comparison with 0x1234, the value the test sends, so
    // the expected text holds a plain 1 and no pointer.
    int processCommand(WORD id, WORD code, HWND control) override {
        return note(join("command", id, code, control == reinterpret_cast<HWND>(0x1234)));
    }
    int processSize(WPARAM type, WORD w, WORD h) override { return note(join("size", type, w, h)); }
    int processMove(WORD x, WORD y) override { return note(join("move", x, y)); }
    int processVScroll(HWND bar, WORD request, WORD position) override {
        return note(join("vscroll", bar == reinterpret_cast<HWND>(0x1234), request, position));
    }
    int processTimer(WPARAM id, LPARAM callback) override { return note(join("timer", id, callback)); }
    int processLButtonDown(WPARAM keys, WORD x, WORD y) override { return note(join("lbuttondown", keys, x, y)); }
    int processContextMenu(HWND w, WORD x, WORD y) override {
        return note(join("contextmenu", w == reinterpret_cast<HWND>(0x1234), x, y));
    }
    int processSetCursor(HWND w, WORD hit, WORD mouse) override {
        return note(join("setcursor", w == reinterpret_cast<HWND>(0x1234), hit, mouse));
    }
    int processKeyDown(WPARAM key, LPARAM data) override { return note(join("keydown", key, data)); }
    int processChar(WPARAM c, LPARAM data) override { return note(join("char", c, data)); }
    int processActivate(WORD state, WORD minimized, HWND other) override {
        return note(join("activate", state, minimized, other == reinterpret_cast<HWND>(0x1234)));
    }
    // The code is unsigned in NMHDR; the cast makes the -2 of the test print as -2 and not as
    // 4294967294.
    int processNotify(NMHDR* header) override { return note(join("notify", static_cast<int>(header->code))); }
    int processClose(HWND w) override { return note(join("close", w == window)); }
    int processOtherMessage(UINT message, WPARAM w, LPARAM l) override {
        return note(join("other", message, w, l));
    }
    // Has its own answer because the 0 that note returns by default would count as a real answer
    // to this message.
    int processQueryEndSession(WPARAM, LPARAM) override {
        calls.push_back("queryendsession");
        return queryEndSessionAnswer;
    }
};

struct ProcedureTest : toolkit::Fixture {
    Recorder recorder;
    HWND window = nullptr;
    void SetUp() override {
        Fixture::SetUp();
        defaultCalls = 0;
        window = makeAnswering();
        recorder.attach(window);
        // Reset again because creating the window has already sent messages through answeringProc;
        // the tests count from a window that is ready.
        defaultCalls = 0;
    }
};

// Calls dispatch directly, so only the unpacking of the parameters is tested here and not the way
// through the window procedure.
TEST_F(ProcedureTest, EachMessageReachesItsHandlerWithItsParametersSplit) {
    const LPARAM other = 0x1234;
    NMHDR header{window, 7, static_cast<UINT>(-2)};
    // The expected text is the handler's name and its arguments in order. For WM_COMMAND, 0x0300
    // becomes 768 and the final 1 says the control matched; for WM_KEYDOWN, 'A' is 65 and 0x1E0001
    // is 1966081; WM_USER + 5 is 1029.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
    } cases[] = {
        {WM_COMMAND, MAKEWPARAM(1005, 0x0300), other, "command 1005 768 1"},
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480), "size 2 640 480"},
        {WM_MOVE, 0, MAKELPARAM(10, 20), "move 10 20"},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 65000), other, "vscroll 1 4 65000"},
        {WM_TIMER, 9, 0, "timer 9 0"},
        {WM_LBUTTONDOWN, 1, MAKELPARAM(3, 4), "lbuttondown 1 3 4"},
        {WM_CONTEXTMENU, static_cast<WPARAM>(other), MAKELPARAM(30, 40), "contextmenu 1 30 40"},
        {WM_SETCURSOR, static_cast<WPARAM>(other), MAKELPARAM(1, WM_MOUSEMOVE), "setcursor 1 1 512"},
        {WM_KEYDOWN, 'A', 0x1E0001, "keydown 65 1966081"},
        {WM_CHAR, '5', 1, "char 53 1"},
        {WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), other, "activate 1 1 1"},
        {WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header), "notify -2"},
        {WM_USER + 5, 11, 12, "other 1029 11 12"},
        {WM_CLOSE, 0, 0, "close 1"},
    };
    for (const Case& c : cases) {
        recorder.calls.clear();
        recorder.dispatch(window, c.message, c.wParam, c.lParam);
        // WM_CLOSE left to the default destroys the window: more follows.
        ASSERT_FALSE(recorder.calls.empty()) << c.expected;
        // Only the first note is compared, since the default may cause further messages that are
        // noted after it.
        EXPECT_EQ(recorder.calls[0], c.expected);
    }
}

TEST_F(ProcedureTest, HandlerAnsweringZeroLetsTheDefaultAnswerAndNonZeroReplacesIt) {
    // Through the real window procedure chain: SendMessage, subclass, object.
    EXPECT_EQ(SendMessageA(window, WM_USER + 5, 0, 0), 77);
    EXPECT_EQ(recorder.calls.back(), "other 1029 0 0");
    // The handler noted the message and answered 0, so answeringProc ran once and its 77 became
    // the result.
    EXPECT_EQ(defaultCalls, 1);

    recorder.answer = 9;
    EXPECT_EQ(SendMessageA(window, WM_USER + 5, 0, 0), 9);
    // Still 1: an answer of 9 ended the message before answeringProc could see it.
    EXPECT_EQ(defaultCalls, 1);
}

TEST_F(ProcedureTest, QueryEndSessionTakesMinusOneAsNotHandledAndZeroAsAnAnswer) {
    EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), 55);
    EXPECT_EQ(defaultCalls, 1);

    // Now 0 must come back as the result. Were it taken for "not handled", the caller would get 55
    // and the count would rise to 2.
    recorder.queryEndSessionAnswer = 0;
    EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_EQ(defaultCalls, 1);
}

TEST_F(ProcedureTest, CtlColorStaticDefaultAnswersTheHollowBrushOnTheWindowColour) {
    HDC dc = GetDC(window);
    // A colour that neither handler sets, so the check after the message can only pass if the
    // handler changed it.
    SetBkColor(dc, RGB(1, 2, 3));
    defaultCalls = 0;
    LRESULT brush = SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(defaultCalls, 0);

    SetBkColor(dc, RGB(1, 2, 3));
    // Called directly because dispatch has no case that leads to this handler.
    EXPECT_EQ(recorder.processCtlColorDialog(nullptr, dc), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window, dc);
}

TEST(UtilityWindowTest, CenterWindowHalvesTowardZeroAndShowsTheWindow) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    HWND small = CreateWindowExA(0, "STATIC", "", WS_POPUP, 5, 5, 101, 51, nullptr, nullptr, nullptr, nullptr);
    // Larger than the desktop by an odd amount: a negative half, truncated.
    HWND large = CreateWindowExA(0, "STATIC", "", WS_POPUP, 5, 5, desktop.right + 101, desktop.bottom + 51,
                                 nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(orva3::UtilityWindow::centerWindow(small));
    EXPECT_TRUE(orva3::UtilityWindow::centerWindow(large));
    RECT r{};
    GetWindowRect(small, &r);
    EXPECT_EQ(r.left, (desktop.right - 101) / 2);
    EXPECT_EQ(r.top, (desktop.bottom - 51) / 2);
    EXPECT_EQ(r.right - r.left, 101);
    EXPECT_TRUE(IsWindowVisible(small));
    GetWindowRect(large, &r);
    // The window is 101 wider and 51 taller than the desktop, which gives -101 / 2 = -50 and -51 /
    // 2 = -25. Rounding down would give -51 and -26.
    EXPECT_EQ(r.left, -50);
    EXPECT_EQ(r.top, -25);
    DestroyWindow(small);
    DestroyWindow(large);
}

TEST(UtilityWindowTest, WindowSlotsReadAndWriteWhatTheToolkitKeepsThere) {
    HWND host = toolkit::makeHost(toolkit::otherModule());
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    EXPECT_EQ(UtilityWindow::getInstance(host), toolkit::otherModule());
    EXPECT_EQ(UtilityWindow::getParentWindow(child), host);
    // The first write answers 0 because a new window's user data starts at 0.
    EXPECT_EQ(UtilityWindow::setUserData(child, 42), 0);
    EXPECT_EQ(UtilityWindow::getUserData(child), 42);
    WNDPROC old = UtilityWindow::setWindowProcedure(child, toolkit::hostProc);
    EXPECT_EQ(UtilityWindow::getWindowProcedure(child), toolkit::hostProc);
    // Puts the window's own procedure back before the window is destroyed; the answer shows that
    // hostProc was really in place until then.
    EXPECT_EQ(UtilityWindow::setWindowProcedure(child, old), toolkit::hostProc);
    RECT client{};
    EXPECT_TRUE(UtilityWindow::getClientRect(host, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_GT(client.right, 0);
    // Destroying the host takes its child window along.
    DestroyWindow(host);
}

}  // namespace
