#pragma once
// Fixture of the toolkit tests: the dialog templates they run, a host
// window that records the notifications its children send, and a clean
// thread state after each test (no window, no pending quit).
#include <gtest/gtest.h>
#include <win32/comctl.h>
#include <win32/gdi.h>
#include <win32/shell.h>
#include <win32/testing.h>

#include <string>
#include <vector>

namespace toolkit {

struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT code;  // the notification code for WM_NOTIFY
};

inline std::vector<Heard>& heard() {
    static std::vector<Heard> list;
    return list;
}

inline LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_VSCROLL)
        heard().push_back({message, wParam, lParam,
                           message == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lParam)->code : 0});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline HINSTANCE otherModule() { return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x7000)); }

inline HWND makeHost(HINSTANCE module = nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = "ToolkitHost";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "ToolkitHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                           nullptr, module, nullptr);
}

inline void registerTemplates() {
    static const OrvaDialogTemplate templates[] = {
        {"IDD_TOOLKIT_DIALOG", 0, 120, 60, "ダイアログ", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
         "ＭＳ Ｐゴシック", 9},
        {"IDD_TOOLKIT_PAGE1", 0, 200, 120, "一般", WS_CHILD | WS_CAPTION, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_TOOLKIT_PAGE2", 0, 200, 120, "詳細", WS_CHILD | WS_CAPTION, 0, "ＭＳ Ｐゴシック", 9},
    };
    RegisterDialogTemplates(nullptr, templates, sizeof templates / sizeof templates[0]);
}

inline void destroyAllWindows() {
    for (;;) {
        HWND left = FindWindowA(nullptr, nullptr);
        if (!left || !DestroyWindow(left)) break;
    }
}

// Window objects must outlive their windows: declared after the objects of
// a test, this goes first and takes every window with it.
struct Closer {
    ~Closer() { destroyAllWindows(); }
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        heard().clear();
        registerTemplates();
    }
    void TearDown() override {
        destroyAllWindows();
        win32::testing::pumpMessages();
        // A plain component posts WM_QUIT when its window goes; drop it so
        // that it cannot end the next test's modal loop.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT) DispatchMessageA(&msg);
        win32::testing::setMessageBoxResponder(nullptr);
        win32::testing::setMenuResponder(nullptr);
        win32::testing::setFolderBrowserResponder(nullptr);
        win32::testing::setTrayAvailable(true);
        win32::testing::useFakeClock(false);
        heard().clear();
    }
};

}  // namespace toolkit
