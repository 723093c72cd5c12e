// Windows of another process: this test program starts itself again as the
// "first instance" (CrossProcessChild.Serve, which runs only when asked to)
// on a desktop of the test's own, then finds the child's window and drives it
// the way a second instance of the server does.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestWindows.h"

extern char** environ;

namespace {

constexpr UINT echoMessage = WM_APP + 1;   // answers wParam + lParam
constexpr UINT countMessage = WM_APP + 2;  // answers how many pings arrived
constexpr UINT pingMessage = WM_APP + 3;   // posted
constexpr UINT stateMessage = WM_APP + 4;  // answers visible | topmost << 1 | foreground << 2
                                           // of the window, or with wParam 1 of the dialog
constexpr UINT callBackMessage = WM_APP + 5;  // sends echoMessage back to the parent's window
constexpr WPARAM restoreCommand = 43;
const char* const childClass = "OrvaCrossChild";
const char* const parentClass = "OrvaCrossParent";
const char* const childCaption = "ＯＲＶＡ ＦＴＰサーバ";
const char* const sheetCaption = "ＯＲＶＡ ＦＴＰサーバのプロパティ";

int pings = 0;  // the child's, touched on its window thread only
HWND childDialog = nullptr;

LRESULT stateOf(HWND hwnd) {
    return (IsWindowVisible(hwnd) ? 1 : 0) | ((GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 2 : 0) |
           (GetForegroundWindow() == hwnd ? 4 : 0);
}

// The first instance's settings window: a dialog that leaves the tray on the
// restore command.
INT_PTR CALLBACK childDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == restoreCommand) {
        ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK childProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case echoMessage: return static_cast<LRESULT>(wParam) + lParam;
    case countMessage: return pings;
    case pingMessage: ++pings; return 0;
    case stateMessage: return stateOf(wParam ? childDialog : hwnd);
    case WM_COMMAND:
        if (LOWORD(wParam) != restoreCommand) break;
        // What the first instance does: out of the tray and to the front.
        ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
        return 1;
    case callBackMessage: {
        HWND parent = FindWindowA(parentClass, nullptr);
        return parent ? SendMessageA(parent, echoMessage, 100, 5) : -1;
    }
    case WM_TIMER:  // the parent never came back: end anyway
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK parentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == echoMessage) return 1000 + static_cast<LRESULT>(wParam) + lParam;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void registerClass(const char* name, WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // a second registration fails harmlessly
}

std::string runtimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (xdg && xdg[0] == '/' && lstat(xdg, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        (info.st_mode & 077) == 0)
        return xdg;
    return "/tmp/orva-" + std::to_string(getuid());
}

pid_t startChild(const std::string& desktop) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORVA_DESKTOP=", 13) != 0) env.emplace_back(*e);
    env.push_back("ORVA_DESKTOP=" + desktop);
    env.push_back("ORVA_CROSS_CHILD=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=CrossProcessChild.Serve";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The child's exit status, or -1 when it did not end in time (it is then ended).
int waitForChild(pid_t pid) {
    for (int i = 0; i < 6000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

struct CrossProcess : ::testing::Test {
    std::string desktop = "xproc-test-" + std::to_string(getpid());
    void SetUp() override { win32::testing::setDesktop(desktop); }
    void TearDown() override { win32::testing::setDesktop(""); }
};

}  // namespace

// The first instance, when the test below starts it.
TEST(CrossProcessChild, Serve) {
    if (!std::getenv("ORVA_CROSS_CHILD")) GTEST_SKIP() << "runs only as the child of the CrossProcess tests";
    registerClass(childClass, childProc);
    // Hidden, as a window sitting in the tray is.
    HWND w = CreateWindowExA(0, childClass, childCaption, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    static const OrvaDialogTemplate sheet[] = {{"IDD_FIRST", 0, 200, 100, sheetCaption, WS_POPUP | WS_CAPTION, 0, nullptr, 0}};
    RegisterDialogTemplates(nullptr, sheet, 1);
    childDialog = CreateDialogParamA(nullptr, "IDD_FIRST", nullptr, childDialogProc, 0);
    ASSERT_NE(childDialog, nullptr);
    SetTimer(w, 1, 60000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

TEST_F(CrossProcess, ASecondInstanceFindsAndDrivesTheFirstInstancesWindow) {
    registerClass(parentClass, parentProc);
    HWND mine = CreateWindowExA(0, parentClass, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    pid_t child = startChild(desktop);
    ASSERT_GT(child, 0);

    HWND remote = win32::testing::waitForWindow(childClass, childCaption, 20000);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(IsWindow(remote));
    EXPECT_EQ(FindWindowA(childClass, childCaption), remote) << "one alias per window";
    EXPECT_EQ(FindWindowA("orvacrosschild", nullptr), remote) << "class names compare without case";
    EXPECT_EQ(FindWindowA(childClass, "ＯＲＶＡ"), nullptr) << "captions compare whole";

    // Integers cross both ways, signs included.
    EXPECT_EQ(SendMessageA(remote, echoMessage, 40, 2), 42);
    EXPECT_EQ(SendMessageA(remote, echoMessage, 0, -50), -50);

    // A system message that carries a pointer is refused, not delivered.
    SetLastError(0);
    EXPECT_EQ(SendMessageA(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(PostMessageA(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")));
    EXPECT_EQ(FindWindowA(childClass, childCaption), remote);

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostMessageA(remote, pingMessage, 0, 0));
    LRESULT arrived = 0;
    for (int i = 0; i < 6000 && arrived < 3; ++i) {
        arrived = SendMessageA(remote, countMessage, 0, 0);
        if (arrived < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(arrived, 3);

    // The second instance's sequence: restore command, then to the front.
    EXPECT_EQ(SendMessageA(remote, stateMessage, 0, 0) & 1, 0) << "starts hidden, as in the tray";
    EXPECT_EQ(SendMessageA(remote, WM_COMMAND, restoreCommand, 0), 1);
    EXPECT_EQ(SendMessageA(remote, stateMessage, 0, 0), 1 | 4) << "visible and in front";
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
    EXPECT_TRUE(ShowWindow(remote, SW_HIDE)) << "answers that it was visible";
    EXPECT_TRUE(SetWindowPos(remote, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_EQ(SendMessageA(remote, stateMessage, 0, 0) & 3, 1 | 2) << "shown again and topmost";
    EXPECT_TRUE(SetWindowPos(remote, HWND_NOTOPMOST, 0, 0, 0, 0, flags));
    EXPECT_EQ(SendMessageA(remote, stateMessage, 0, 0) & 3, 1);
    EXPECT_FALSE(SetWindowPos(remote, mine, 0, 0, 0, 0, flags)) << "a window of this process means nothing there";
    FlashWindow(remote, TRUE);
    FlashWindow(remote, FALSE);
    EXPECT_TRUE(SetForegroundWindow(remote));

    // Exactly what a second instance of the server does to the settings window.
    HWND sheet = FindWindowA("#32770", sheetCaption);
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet, remote);
    EXPECT_EQ(SendMessageA(remote, stateMessage, 1, 0), 0) << "in the tray";
    SendMessageA(sheet, WM_COMMAND, restoreCommand, 0);
    EXPECT_EQ(SendMessageA(remote, stateMessage, 1, 0), 1 | 4);
    EXPECT_TRUE(SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_EQ(SendMessageA(remote, stateMessage, 1, 0) & 2, 2);
    EXPECT_TRUE(SetWindowPos(sheet, HWND_NOTOPMOST, 0, 0, 0, 0, flags));
    EXPECT_EQ(SendMessageA(remote, stateMessage, 1, 0) & 3, 1);

    // While this thread waits for the child, the child sends to this thread.
    EXPECT_EQ(SendMessageA(remote, callBackMessage, 0, 0), 1105);

    // Another desktop does not see it; this process's own window comes first.
    win32::testing::setDesktop(desktop + "-other");
    EXPECT_EQ(FindWindowA(childClass, childCaption), nullptr);
    win32::testing::setDesktop(desktop);
    registerClass(childClass, parentProc);  // the child's procedure would post a quit here
    HWND twin = CreateWindowExA(0, childClass, childCaption, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_EQ(FindWindowA(childClass, childCaption), twin);
    DestroyWindow(twin);

    EXPECT_TRUE(PostMessageA(remote, WM_CLOSE, 0, 0));
    EXPECT_EQ(waitForChild(child), 0);

    // The process has gone: its window with it, and its socket.
    EXPECT_FALSE(IsWindow(remote));
    SetLastError(0);
    EXPECT_EQ(SendMessageA(remote, echoMessage, 1, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(remote, pingMessage, 0, 0));
    EXPECT_EQ(FindWindowA(childClass, childCaption), nullptr);
    std::string socket = runtimeDirectory() + "/orva-window." + desktop + "." + std::to_string(child);
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
    DestroyWindow(mine);
}

TEST_F(CrossProcess, ASocketLeftByADeadProcessIsIgnoredAndRemoved) {
    std::string path = runtimeDirectory() + "/orva-window." + desktop + ".999999";
    ASSERT_EQ(FindWindowA("OrvaNoSuchClass", nullptr), nullptr);  // makes the runtime directory
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    unlink(path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // bound, never listening: what a crashed process leaves

    // A name of the desktop that is no socket is not ours to remove.
    std::string stray = runtimeDirectory() + "/orva-window." + desktop + ".999998";
    int file = open(stray.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    close(file);

    EXPECT_EQ(FindWindowA("OrvaNoSuchClass", nullptr), nullptr);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(access(stray.c_str(), F_OK), 0);
    unlink(stray.c_str());
}

TEST(CrossProcessIsolation, AHeadlessTestProcessKeepsItsWindowsToItself) {
    // The harness runs tests with ORVA_HEADLESS=1 and no desktop: no socket.
    if (std::getenv("ORVA_DESKTOP") || !std::getenv("ORVA_HEADLESS")) GTEST_SKIP() << "needs the test harness's environment";
    registerClass(parentClass, parentProc);
    HWND w = CreateWindowExA(0, parentClass, "alone", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    std::string prefix = "orva-window.";
    std::string mine = "." + std::to_string(getpid());
    bool found = false;
    if (DIR* d = opendir(runtimeDirectory().c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > mine.size() &&
                name.compare(name.size() - mine.size(), mine.size(), mine) == 0)
                found = true;
        }
        closedir(d);
    }
    EXPECT_FALSE(found);
    DestroyWindow(w);
}
