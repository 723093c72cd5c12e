// DrivenUnInstaller: the removal wizard with a driver, for the whole-program
// tests only; never on the medium. The test puts it in place of the
// installed bin/ZebUnInstaller and starts it as the menu entry does. It runs
// the wizard's own WinMain and presses its buttons as a person would: Next on
// the welcome page, Next on the confirmation page (Yes to its question), then
// Finish on the completion page; after a refusal it cancels. It writes to the
// report (ORVA_UNINSTALL_REPORT, a Linux path), in UTF-8:
//
//   box <text>        every message box, in order ("\r\n" written as " / ")
//   finish <line>     each line of the completion page's message
//   end N             WinMain's answer
//
// Exit code 0 when the wizard ended in time.
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <win32/codepage.h>
#include <win32/comctl.h>
#include <win32/sync.h>
#include <win32/testing.h>

#include "../../programs/ZebUnInstaller/wizard/ControlId.h"
#include "../../programs/ZebUnInstaller/wizard/UnInstallerMain.h"
#include "../../programs/ZebUnInstaller/wizard/UnInstallerResources.h"

namespace {

const char* const SHEET_CAPTION = "ORVA FTPサーバ　－アンインストーラー－";
constexpr DWORD WAIT_MS = 60000;

std::string utf8(const std::string& sjis)
{
    std::string text;
    return win32::cp932::toUtf8(sjis, text) ? text : sjis;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

class Run {
public:
    Run()
    {
        win32::testing::setMessageBoxResponder([this](HWND, const std::string& text, const std::string&, UINT type) {
            std::lock_guard lock(mutex);
            std::string line;
            for (const std::string& part : linesOf(text)) line += (line.empty() ? "" : " / ") + part;
            report.push_back("box " + utf8(line));
            if ((type & MB_TYPEMASK) == MB_YESNO) return IDYES;
            ++refusals;
            return IDOK;
        });
        ui = std::thread([this] {
            registerUnInstallerResources(nullptr);
            const int code = WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
            std::lock_guard lock(mutex);
            result = code;
            ended.notify_all();
        });
        sheet = win32::testing::waitForWindow("#32770", SHEET_CAPTION, WAIT_MS);
    }
    ~Run()
    {
        if (ui.joinable()) {
            if (IsWindow(sheet)) PostMessageA(sheet, WM_CLOSE, 0, 0);
            ui.join();
        }
        win32::testing::setMessageBoxResponder(nullptr);
    }

    HWND page() const { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    bool onPage(const char* title) const
    {
        HWND current = page();
        return current != nullptr && win32::testing::findChild(current, "STATIC", title) != nullptr;
    }
    template <class Done>
    bool waitUntil(Done done) const
    {
        for (DWORD waited = 0; waited < WAIT_MS; waited += 5) {
            if (done()) return true;
            Sleep(5);
        }
        return done();
    }
    void press(int button) const { SendMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0); }
    // Boxes with OK alone: the wizard refused and stays on its page.
    int refused()
    {
        std::lock_guard lock(mutex);
        return refusals;
    }
    void note(const std::string& line)
    {
        std::lock_guard lock(mutex);
        report.push_back(line);
    }
    int waitForEnd()
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [this] { return result != -1; })) return -1;
        lock.unlock();
        ui.join();
        return result;
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex);
        return report;
    }

    HWND sheet = nullptr;

private:
    std::thread ui;
    std::mutex mutex;
    std::condition_variable ended;
    int result = -1;
    int refusals = 0;
    std::vector<std::string> report;
};

// Welcome, confirmation, then either the completion page or a refusal.
void walk(Run& run)
{
    if (run.sheet == nullptr || !run.waitUntil([&] { return run.onPage("はじめに"); })) return;
    run.press(PSBTN_NEXT);
    if (!run.waitUntil([&] { return run.onPage("アンインストール確認"); })) return;
    run.press(PSBTN_NEXT);
    // Yes to the question runs the removal to the completion page; a refusal
    // is a box with OK, and the page stays.
    if (run.waitUntil([&] { return run.onPage("アンインストール完了") || run.refused() > 0; }) &&
        run.onPage("アンインストール完了")) {
        for (const std::string& line : linesOf(win32::testing::windowText(GetDlgItem(run.page(), ID_FINISH_MESSAGE))))
            run.note("finish " + utf8(line));
        run.press(PSBTN_FINISH);
    } else {
        run.press(PSBTN_CANCEL);
    }
}

}  // namespace

int main()
{
    const char* reportPath = std::getenv("ORVA_UNINSTALL_REPORT");
    int result = -1;
    std::vector<std::string> lines;
    {
        Run run;
        walk(run);
        result = run.waitForEnd();
        lines = run.lines();
    }
    std::ofstream report(reportPath ? reportPath : "/dev/null");
    for (const std::string& line : lines) report << line << "\n";
    report << "end " << result << "\n";
    return result == 0 ? 0 : 1;
}
