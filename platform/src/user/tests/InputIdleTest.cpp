// WaitForInputIdle as the launcher uses it: the started program counts as
// ready once its first top-level window exists on the shared desktop. This
// test program starts itself again (InputIdleChild.MakeWindow, which runs
// only when asked to) as the program that makes a window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <win32/process.h>

#include "TestWindows.h"

extern char** environ;

namespace {

const char* const childClass = "OrvaIdleChild";

struct Child {
    PROCESS_INFORMATION info{};
    ~Child() {
        if (!info.hProcess) return;
        WaitForSingleObject(info.hProcess, 20000);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
};

// Starts this program again with the child test selected and the variables
// given, on the desktop named.
bool startSelf(Child& child, const std::string& desktop, const std::vector<std::string>& extra) {
    std::string block;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORVA_DESKTOP=", 13) != 0) block += std::string(*e) + '\0';
    block += "ORVA_DESKTOP=" + desktop + '\0';
    for (const auto& e : extra) block += e + '\0';
    block += '\0';
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) return false;
    std::string line = "self --gtest_filter=InputIdleChild.MakeWindow";
    STARTUPINFOA startup{};
    startup.cb = 68;
    return CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, block.data(), nullptr, &startup,
                          &child.info) != FALSE;
}

struct InputIdle : ::testing::Test {
    std::string desktop = "idle-test-" + std::to_string(getpid());
    void SetUp() override { win32::testing::setDesktop(desktop); }
    void TearDown() override { win32::testing::setDesktop(""); }
};

}  // namespace

// The started program: waits as long as it is told (and, when named, until
// the go file exists, at most a minute), makes its window, and ends when the
// window is closed (or after a minute).
TEST(InputIdleChild, MakeWindow) {
    const char* delay = std::getenv("ORVA_IDLE_DELAY");
    if (!delay) GTEST_SKIP() << "runs only as the child of the InputIdle tests";
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    if (const char* go = std::getenv("ORVA_IDLE_GO")) {
        for (int i = 0; i < 6000 && access(go, F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::getenv("ORVA_IDLE_NO_WINDOW")) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CLOSE || message == WM_TIMER) {
            DestroyWindow(hwnd);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = childClass;
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, childClass, "idle", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(w, nullptr);
    SetTimer(w, 1, 60000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

TEST_F(InputIdle, WaitForInputIdleAnswersOnceTheFirstWindowExists) {
    Child child;
    ASSERT_TRUE(startSelf(child, desktop, {"ORVA_IDLE_DELAY=300"}));
    EXPECT_EQ(WaitForInputIdle(child.info.hProcess, 30000), 0u);
    HWND window = FindWindowA(childClass, "idle");
    EXPECT_NE(window, nullptr) << "the window is there when the wait ends";
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(child.info.hProcess, 20000), WAIT_OBJECT_0);
}

TEST_F(InputIdle, ATimeOutOrAnEndBeforeAnyWindow) {
    // The child lives until the go file exists, however slow the machine.
    const std::string go = "/tmp/orva-idle-go-" + std::to_string(getpid());
    unlink(go.c_str());
    Child slow;
    ASSERT_TRUE(startSelf(slow, desktop, {"ORVA_IDLE_DELAY=0", "ORVA_IDLE_NO_WINDOW=1", "ORVA_IDLE_GO=" + go}));
    EXPECT_EQ(WaitForInputIdle(slow.info.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    FILE* made = std::fopen(go.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    EXPECT_EQ(WaitForInputIdle(slow.info.hProcess, INFINITE), WAIT_FAILED) << "it ended without a window";
    EXPECT_EQ(WaitForInputIdle(nullptr, 0), WAIT_FAILED);
    unlink(go.c_str());
}

TEST_F(InputIdle, OnADesktopOfItsOwnNothingIsWaitedFor) {
    win32::testing::setDesktop("");
    Child child;
    ASSERT_TRUE(startSelf(child, desktop, {"ORVA_IDLE_DELAY=0", "ORVA_IDLE_NO_WINDOW=1"}));
    EXPECT_EQ(WaitForInputIdle(child.info.hProcess, INFINITE), WAIT_FAILED);
}
