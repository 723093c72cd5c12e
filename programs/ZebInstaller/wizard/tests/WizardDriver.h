#pragma once
// Drives the whole setup wizard as a user would: WinMain runs on a thread of
// its own, and the calling thread clicks and types into its pages through
// the window layer's test driving, answering its message boxes. Used by the
// wizard's tests and by the whole-program test's driven wizard.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <win32/comctl.h>
#include <win32/testing.h>

#include "../InstallerGlobals.h"
#include "../InstallerMain.h"

namespace installer_test {

using win32::testing::findChild;

const char* const sheetCaption = "ORVA FTPサーバ　－インストーラー－";
// Every wait ends at what the wizard shows; this bound only stops a wizard
// that never gets there, and leaves room for a sanitizer build on a busy
// machine.
constexpr DWORD waitMs = 120000;

struct Box {
    std::string text;
    UINT type;
};

// The wizard on its own thread, and what the test does to it.
class Driver {
public:
    Driver() {
        win32::testing::setMessageBoxResponder([this](HWND, const std::string& text, const std::string&, UINT type) {
            std::lock_guard lock(mutex);
            boxes.push_back({text, type});
            if (answers.empty()) return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
            int answer = answers.front();
            answers.pop_front();
            return answer;
        });
        ui = std::thread([this] {
            int code = WinMain(installerInstance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
            std::lock_guard lock(mutex);
            result = code;
            ended.notify_all();
        });
        sheet = win32::testing::waitForWindow("#32770", sheetCaption, waitMs);
    }
    ~Driver() {
        if (ui.joinable()) {
            if (IsWindow(sheet)) PostMessageA(sheet, WM_CLOSE, 0, 0);
            ui.join();
        }
        win32::testing::setMessageBoxResponder(nullptr);
        win32::testing::setFolderBrowserResponder(nullptr);
    }

    // The wizard's answer once it has closed; -1 when it did not close in time.
    int waitForEnd() {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return result != -1; })) return -1;
        lock.unlock();
        ui.join();
        return result;
    }

    HWND page() const { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    // Waits until the page with this title label is the current one.
    bool waitForPage(const char* title) const {
        for (int i = 0; i < static_cast<int>(waitMs / 5); ++i) {
            HWND current = page();
            if (current && findChild(current, "STATIC", title)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The wizard buttons once the page's posted request has been handled.
    DWORD buttonsWhenSettled(DWORD expected) const {
        DWORD buttons = 0;
        for (int i = 0; i < static_cast<int>(waitMs / 5); ++i) {
            buttons = win32::testing::wizardButtons(sheet);
            if (buttons == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return buttons;
    }
    void click(const char* buttonText) const { win32::testing::clickButton(findChild(sheet, "BUTTON", buttonText)); }
    void next() const { click("次へ(&N) >"); }
    void back() const { click("< 戻る(&B)"); }
    HWND control(int id) const { return GetDlgItem(page(), id); }
    std::string text(int id) const { return win32::testing::windowText(control(id)); }
    // What a user does: selects the box's text and types over it.
    void type(int id, const std::string& text) const {
        HWND box = control(id);
        SendMessageA(box, EM_SETSEL, 0, -1);
        if (text.empty())
            SendMessageA(box, WM_KEYDOWN, VK_DELETE, 0);
        else
            win32::testing::typeText(box, text);
    }
    void answer(std::initializer_list<int> next) {
        std::lock_guard lock(mutex);
        answers.insert(answers.end(), next);
    }
    std::vector<Box> shownBoxes() {
        std::lock_guard lock(mutex);
        return std::vector<Box>(boxes.begin(), boxes.end());
    }
    // Welcome, licence agreed, settings filled in: on the confirmation page.
    // Welcome, licence agreed, settings filled in: on the confirmation page.
    bool walkToConfirmation(const std::string& program, const std::string& data, const std::string& root,
                            const std::string& port) {
        if (!waitForPage("はじめに")) return false;
        next();
        if (!waitForPage("使用許諾：")) return false;
        win32::testing::clickButton(control(controlId::LICENSE_AGREE));
        if (buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT) != (PSWIZB_BACK | PSWIZB_NEXT)) return false;
        next();
        if (!waitForPage("インストール設定")) return false;
        fillSettings(program, data, root, port);
        next();
        return waitForPage("インストール確認");
    }
    void fillSettings(const std::string& program, const std::string& data, const std::string& root,
                      const std::string& port) const {
        type(controlId::SETTING_PROGRAM, program);
        type(controlId::SETTING_DATA, data);
        type(controlId::SETTING_ROOT, root);
        type(controlId::SETTING_PORT, port);
    }

    HWND sheet = nullptr;

private:
    std::thread ui;
    std::mutex mutex;
    std::condition_variable ended;
    int result = -1;
    std::deque<int> answers;
    std::deque<Box> boxes;
};

}  // namespace installer_test
