#pragma once
// The window manager's core: the window table, the classes and the message
// queues. Everything here is guarded by one mutex; window procedures are
// always called with it released, so a procedure may call back into any API.
// A window's control state belongs to the window's own thread: only that
// thread's procedures touch it (other threads reach it by SendMessage).
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <win32/user.h>

namespace win32::user {

std::mutex& mutex();

// Per-window state of a built-in control (check state, items, rows...).
struct ControlState {
    virtual ~ControlState() = default;
};

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    bool builtIn = false;
};

struct ThreadQueue;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // for WS_CHILD windows
    HWND owner = nullptr;   // for top-level windows
    std::vector<HWND> children;  // creation order = z-order = tab order
    LONG_PTR id = 0;
    RECT rect{};  // relative to the parent's client area (screen for top-level)
    std::string text;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    bool destroying = false;
    bool invalid = false;
    bool minimized = false;
    // Counts SetForegroundWindow calls: each one brings the window to the
    // front of the desktop, also when it was the foreground window already.
    unsigned raised = 0;
    HFONT font = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    std::vector<LONG_PTR> extra;  // cbWndExtra, by pointer-sized slot
    // Dialog windows ("#32770").
    bool dialog = false;
    LONG_PTR msgResult = 0;
    DLGPROC dlgProc = nullptr;
    LONG_PTR dlgUser = 0;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    WORD defaultId = IDOK;
    std::shared_ptr<ControlState> control;
    // What the parent chose at the last paint (WM_CTLCOLOR*), for the view.
    bool painted = false;
    COLORREF paintText = 0;
    COLORREF paintBack = 0xFFFFFF;
    HBRUSH paintBrush = nullptr;
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t due = 0;
};

// A queue's wake-up. A thread that runs a view's toolkit (GTK) waits in the
// toolkit's own loop instead of the condition variable, so a post from
// another thread must wake that loop as well.
struct QueueSignal {
    std::condition_variable cv;
    bool viewWaits = false;  // guarded by mutex()
    void notify_all();
    void wait(std::unique_lock<std::mutex>& lock) { cv.wait(lock); }
    template <class Duration>
    void wait_for(std::unique_lock<std::mutex>& lock, Duration d) {
        cv.wait_for(lock, d);
    }
};

struct ThreadQueue {
    DWORD threadId = 0;
    bool alive = true;
    bool loopEnded = false;  // GetMessage answered WM_QUIT and no loop runs since
    std::deque<MSG> posted;
    // Input from a view (keys, mouse, user actions): fetched after the
    // posted messages, as Win32 reads its input queue after them, so that
    // the WM_CHAR of a key comes before the key's WM_KEYUP.
    std::deque<MSG> input;
    // Keys held down, as the key messages fetched so far tell (GetKeyState).
    std::bitset<256> keysDown;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<Timer> timers;
    bool quitPosted = false;
    int quitCode = 0;
    // A stop signal ended the session for this thread: its top-level windows
    // made from now on hear WM_ENDSESSION too (SessionEnd.cpp).
    bool sessionEnded = false;
    int inSend = 0;
    int invalidCount = 0;
    HWND focus = nullptr;
    HWND active = nullptr;
    QueueSignal cv;
};

// ---- table (call with mutex() held) ----
std::shared_ptr<Window> findLocked(HWND hwnd);
std::vector<HWND> topLevelLocked();
// ---- table (takes the lock itself) ----
std::shared_ptr<Window> find(HWND hwnd);
bool isOwnThread(HWND hwnd);
// The window's state snapshot of one field family, taken under the lock.
DWORD styleOf(HWND hwnd);
HWND parentOf(HWND hwnd);
std::vector<HWND> childrenOf(HWND hwnd);
std::string classNameOf(HWND hwnd);
bool classIs(HWND hwnd, const char* name);
void setStyleBits(HWND hwnd, DWORD set, DWORD clear);

// ---- control state ----
std::shared_ptr<ControlState> controlStateOf(HWND hwnd);
void setControlState(HWND hwnd, std::shared_ptr<ControlState> state);
template <class T>
std::shared_ptr<T> state(HWND hwnd) {
    auto s = std::dynamic_pointer_cast<T>(controlStateOf(hwnd));
    if (!s && find(hwnd)) {
        s = std::make_shared<T>();
        setControlState(hwnd, s);
    }
    return s;
}

// ---- classes ----
std::shared_ptr<WindowClass> findClass(const std::string& name);
void registerBuiltInClasses();
ATOM addClassEntry(const WindowClass& wc);
bool removeClassEntry(const std::string& name);
void insertWindowLocked(const std::shared_ptr<Window>& w);
void removeWindowLocked(HWND hwnd);
void insertUnlistedLocked(const std::shared_ptr<Window>& w);
std::vector<std::shared_ptr<Window>> allWindowsLocked();
bool equalsNoCase(const std::string& a, const std::string& b);

// ---- queues ----
DWORD currentThreadId();
std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId);
void wakeAllQueues();
// Queues a posted message for the queue's thread and wakes it.
void postLocked(ThreadQueue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A top-level window entering the table after its thread's session ended is
// posted WM_ENDSESSION (SessionEnd.cpp).
void sessionEndForNewWindowLocked(const Window& w);
// Whether the calling thread's session has ended: a view's open message box
// ends with it.
bool sessionEndedHere();
std::uint64_t nowMs();
void setFakeClock(bool fake);
void advanceFakeClock(DWORD ms);
void killTimersOfLocked(Window& w);
// Marks the window invalid for WM_PAINT (call with mutex() held).
void invalidateLocked(Window& w);
void validateLocked(Window& w);
// GetMessage/PeekMessage in one: wait false answers at once.
bool fetchMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait);
// Calls the procedure of a window of the calling thread.
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The notification a control sends to its parent as WM_COMMAND.
void notifyParentCommand(HWND control, WORD code);
// WM_NOTIFY to the parent; the header's window, id and code are filled in.
LRESULT notifyParent(HWND control, NMHDR* header, UINT code);

// A private message the default procedure answers by running the function
// its wParam points to: user actions from a test thread or a view run on the
// window's own thread, through the window's procedure chain.
constexpr UINT runOnWindowThreadMessage = WM_USER - 2;
void runOnWindowThread(HWND hwnd, const std::function<void()>& action);

// Input from a view: queued for the window's thread (a null window: for the
// given thread) behind its posted messages. A thread message
// viewActionMessage runs the view's action numbered by wParam when it is
// dispatched.
constexpr UINT viewActionMessage = WM_USER - 3;
bool postInput(DWORD threadId, const MSG& msg);

// A control's paint: asks its parent for colours with the given WM_CTLCOLOR*
// message, as Win32 controls do, keeps the answer and validates.
void paintControl(HWND hwnd, UINT ctlColorMessage);

// ---- windows ----
// Windows are removed from the table without messages when their thread ends.
void forgetWindowsOfThread(DWORD threadId);
void viewChanged(HWND hwnd);
// The text as stored, bypassing WM_GETTEXT/WM_SETTEXT (controls keep their
// text in the window's text).
std::string rawText(HWND hwnd);
void setRawText(HWND hwnd, const std::string& text);
bool isLeadByte(unsigned char c);
// WM_GETTEXT's copy: at most size - 1 bytes and the terminating zero.
LRESULT copyText(const std::string& text, WPARAM size, LPARAM buffer);

// ---- dialogs ----
struct DialogTemplateRecord {
    std::string name;
    WORD id = 0;
    short cx = 0;
    short cy = 0;
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string fontFace;
    WORD pointSize = 0;
    bool hasFont = false;
};
bool findDialogTemplate(LPCSTR name, DialogTemplateRecord& out);
// Creates a dialog from a template record; styleSet/styleClear adjust the
// template's style (property pages become children of their sheet).
HWND createDialog(const DialogTemplateRecord& tpl, HINSTANCE instance, HWND parent, DLGPROC proc,
                  LPARAM param, DWORD styleSet, DWORD styleClear);
// Runs a modal loop until done() answers true; the loop ends early (and
// reposts the quit) when WM_QUIT arrives. dialog is offered IsDialogMessage.
void runModalLoop(HWND dialog, const std::function<bool()>& done);

}  // namespace win32::user
