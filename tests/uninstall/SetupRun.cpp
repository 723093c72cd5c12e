// SetupRun: installs the product the way a user does, with the setup
// wizard's own code walked page by page, headless, for the removal wizard's
// whole-program tests. Not part of the product.
//
//   SetupRun PROGRAM_DIR DATA_DIR ROOT_DIR PORT
//
// Run from the medium's data/appProg/bin folder, as the launcher starts the
// setup wizard. The folders are Linux paths. Agrees to the licence, types
// the folders and the port, answers every question Yes, installs, and
// presses Finish. Exit codes: 0 installed with every step done; 1 a step
// failed or a page did not come; 2 usage.
#include <cstdio>
#include <string>
#include <thread>

#include <win32/comctl.h>
#include <win32/path.h>
#include <win32/sync.h>
#include <win32/testing.h>

#include "../../programs/ZebInstaller/wizard/InstallerGlobals.h"
#include "../../programs/ZebInstaller/wizard/InstallerMain.h"

namespace {

constexpr DWORD WAIT_MS = 60000;
HWND sheet = nullptr;

HWND page()
{
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

bool waitForPage(const char* title)
{
    for (DWORD waited = 0; waited < WAIT_MS; waited += 10) {
        HWND current = page();
        if (current && win32::testing::findChild(current, "STATIC", title)) return true;
        Sleep(10);
    }
    std::fprintf(stderr, "SetupRun: the page %s did not come\n", title);
    return false;
}

void waitForButtons(DWORD expected)
{
    for (DWORD waited = 0; waited < WAIT_MS && win32::testing::wizardButtons(sheet) != expected; waited += 10)
        Sleep(10);
}

void click(const char* text)
{
    win32::testing::clickButton(win32::testing::findChild(sheet, "BUTTON", text));
}

void type(int id, const std::string& text)
{
    HWND box = GetDlgItem(page(), id);
    SendMessageA(box, EM_SETSEL, 0, -1);
    win32::testing::typeText(box, text);
}

bool walk(const std::string& program, const std::string& data, const std::string& root, const std::string& port)
{
    sheet = win32::testing::waitForWindow("#32770", "ORVA FTPサーバ　－インストーラー－", WAIT_MS);
    if (!sheet || !waitForPage("はじめに")) return false;
    click("次へ(&N) >");
    if (!waitForPage("使用許諾：")) return false;
    win32::testing::clickButton(GetDlgItem(page(), controlId::LICENSE_AGREE));
    waitForButtons(PSWIZB_BACK | PSWIZB_NEXT);
    click("次へ(&N) >");
    if (!waitForPage("インストール設定")) return false;
    type(controlId::SETTING_PROGRAM, program);
    type(controlId::SETTING_DATA, data);
    type(controlId::SETTING_ROOT, root);
    type(controlId::SETTING_PORT, port);
    click("次へ(&N) >");
    if (!waitForPage("インストール確認")) return false;
    click("次へ(&N) >");
    if (!waitForPage("インストール完了")) return false;
    waitForButtons(PSWIZB_FINISH);
    click("完了");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: SetupRun PROGRAM_DIR DATA_DIR ROOT_DIR PORT\n");
        return 2;
    }
    std::string folders[3];
    for (int i = 0; i < 3; ++i) {
        if (!win32::fromLinuxPath(argv[i + 1], folders[i])) {
            std::fprintf(stderr, "SetupRun: %s has no Win32 form\n", argv[i + 1]);
            return 2;
        }
    }
    win32::testing::setMessageBoxResponder([](HWND, const std::string&, const std::string&, UINT type) {
        return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    std::thread ui([] { WinMain(installerInstance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL); });
    const bool walked = walk(folders[0], folders[1], folders[2], argv[4]);
    if (!walked && IsWindow(sheet)) PostMessageA(sheet, WM_CLOSE, 0, 0);
    ui.join();
    for (const std::string& failure : installFailures) std::fprintf(stderr, "SetupRun: failed: %s\n", failure.c_str());
    return walked && installFailures.empty() ? 0 : 1;
}
