/*
 * Gives the window tests a window class that writes each message to one shared log, helpers that
 * make windows and controls, and a fixture that cleans up between tests. A message to a recorder
 * window is logged first, then offered to the test's handler, and goes to the default procedure if
 * the handler declines it. The log is shared by all threads of the process, so windows on other
 * threads record into it too. Tests derive from or alias Clean, whose set-up empties the log and
 * registers the dialog templates before the body runs.
 */
#pragma once
// Small fixtures for the window-manager tests: a window class that records
// what it receives, and a dialog template table.
#include <gtest/gtest.h>
#include <win32/comctl.h>
#include <win32/gdi.h>
#include <win32/testing.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>
#include <mutex>
#include <string>
#include <vector>

namespace testwin {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What every "Recorder" window received, in order; a test may install a
// handler that answers instead of the default procedure.
struct Log {
    // Guards messages only. It is not recursive, so of() and clear() must not be called while it
    // is held.
    std::mutex mutex;
    std::vector<Received> messages;
    // Returns true when it has put the answer in the last argument, false to leave the message to
    // DefWindowProc. It is read without the lock on the thread of the receiving window, so install
    // it before starting a thread that has recorder windows.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;

    // Answers copies, so the result stays valid while further messages arrive or the log is
    // cleared.
    std::vector<Received> of(UINT message) {
        std::lock_guard lock(mutex);
        std::vector<Received> out;
        for (auto& r : messages)
            if (r.message == message) out.push_back(r);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex);
        messages.clear();
    }
};

inline Log& log() {
    static Log l;
    return l;
}

inline LRESULT CALLBACK recorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        // The lock ends with this block, before the handler runs, because a handler may read the
        // log or send messages that are recorded in turn.
        std::lock_guard lock(log().mutex);
        log().messages.push_back({hwnd, message, wParam, lParam});
    }
    LRESULT result = 0;
    if (log().handler && log().handler(hwnd, message, wParam, lParam, result)) return result;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline void registerRecorder() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = recorderProc;
    wc.lpszClassName = "Recorder";
    // Called for each window made, so that no test has to register the class first.
    RegisterClassA(&wc);  // a second registration fails harmlessly
}

inline HWND makeRecorder(HWND parent = nullptr, int id = 0, DWORD style = 0) {
    registerRecorder();
    DWORD s = style | (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW);
    // For a child window the menu argument carries the control id. A top-level window with id 0
    // passes a null menu.
    return CreateWindowExA(0, "Recorder", "rec", s, 10, 20, 300, 200, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

inline HWND makeControl(const char* cls, HWND parent, int id, DWORD style, const char* text = "") {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// An input message as a view queues it (win32::user::postInput).
inline MSG inputOf(HWND hwnd, UINT message, WPARAM wParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    return m;
}

inline void registerTemplates() {
    static const OrvaDialogTemplate templates[] = {
        {"IDD_TEST", 0, 100, 50, "テスト", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_A", 101, 200, 120, "ページA", WS_CHILD | WS_CAPTION, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_B", 102, 200, 120, "ページB", WS_CHILD | WS_CAPTION, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_C", 103, 200, 120, "ページC", WS_CHILD | WS_CAPTION, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_SMALL", 104, 160, 100, "小", WS_CHILD | WS_CAPTION, 0, "ＭＳ Ｐゴシック", 9},
        {nullptr, 200, 80, 40, "数値", WS_POPUP | WS_CAPTION, 0, nullptr, 0},
    };
    RegisterDialogTemplates(nullptr, templates, sizeof templates / sizeof templates[0]);
}

// Destroys what a test left behind on this thread and resets the log.
struct Clean : ::testing::Test {
    void SetUp() override {
        log().clear();
        log().handler = nullptr;
        registerTemplates();
    }
    void TearDown() override {
        // Goes first: the handler may refer to locals of the finished test, and destroying windows
        // below sends messages again.
        log().handler = nullptr;
        for (;;) {
            // With no class and no title given, this finds any top-level window; its children go
            // with it. DestroyWindow fails on a window of another thread, which ends the loop
            // instead of finding the same window forever.
            HWND left = FindWindowA(nullptr, nullptr);
            if (!left || !DestroyWindow(left)) break;
        }
        win32::testing::pumpMessages();
        win32::testing::setMessageBoxResponder(nullptr);
        win32::testing::setMenuResponder(nullptr);
        win32::testing::useFakeClock(false);
        // Goes last, since the destruction and the pump above have been recorded as well.
        log().clear();
    }
};

}  // namespace testwin
