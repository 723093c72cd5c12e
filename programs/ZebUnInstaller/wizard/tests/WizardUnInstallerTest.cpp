// The removal wizard's pages as a user meets them, the sheet on a thread of
// its own and the test pressing its buttons from the test thread. The whole
// removal runs in the whole-program test, from an installed bin folder; here
// the welcome and confirmation pages run as the program has them, and the
// removal and completion pages behind a page of the test's.
#include <win32/comctl.h>
#include <win32/testing.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "../../removal/UnInstallerGlobals.h"
#include "../../removal/UtilityRemoval.h"
#include "../../removal/tests/RemovalFolder.h"
#include "../ControlId.h"
#include "../PageFinish.h"
#include "../PageUnInstall.h"
#include "../UnInstallerResources.h"
#include "../WizardUnInstaller.h"
#include "orva3/UtilityFile.h"
#include "orva3/windows/Property/Wizard.h"

using win32::testing::findChild;
using win32::testing::windowText;

namespace {

const char* const SHEET_CAPTION = "ORVA FTPサーバ　－アンインストーラー－";
const char* const BOX_CAPTION = "ORVA FTPサーバ　－アンインストーラー－";
// Every wait ends at what the sheet shows; this bound only stops one that
// never gets there, with room for a sanitizer build on a busy machine.
constexpr int WAIT_MS = 120000;

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

// A sheet shown on its own thread; the message boxes it shows are recorded
// and answered Yes or OK.
class SheetThread {
public:
    explicit SheetThread(orva3::windows::Wizard& wizard)
    {
        win32::testing::setMessageBoxResponder([this](HWND, const std::string& text, const std::string& caption,
                                                      UINT type) {
            std::lock_guard lock(mutex);
            boxes.push_back({text, caption, type});
            return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
        });
        ui = std::thread([&wizard] { wizard.show(nullptr, SHEET_CAPTION, nullptr, 0, nullptr); });
        sheet = win32::testing::waitForWindow("#32770", SHEET_CAPTION, WAIT_MS);
    }
    ~SheetThread()
    {
        if (IsWindow(sheet)) PostMessageA(sheet, WM_CLOSE, 0, 0);
        if (ui.joinable()) ui.join();
        win32::testing::setMessageBoxResponder(nullptr);
    }
    // Joins the sheet's thread; false when the sheet did not close in time.
    bool waitForEnd()
    {
        for (int i = 0; i < WAIT_MS / 5 && IsWindow(sheet); ++i) Sleep(5);
        if (IsWindow(sheet)) return false;
        ui.join();
        return true;
    }
    HWND page() const { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    bool waitForPage(const char* title) const
    {
        for (int i = 0; i < WAIT_MS / 5; ++i) {
            HWND current = page();
            if (current && findChild(current, "STATIC", title)) return true;
            Sleep(5);
        }
        return false;
    }
    DWORD buttonsWhenSettled(DWORD expected) const
    {
        DWORD buttons = 0;
        for (int i = 0; i < WAIT_MS / 5; ++i) {
            buttons = win32::testing::wizardButtons(sheet);
            if (buttons == expected) break;
            Sleep(5);
        }
        return buttons;
    }
    void press(int button) const { SendMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0); }
    std::vector<Box> shownBoxes()
    {
        std::lock_guard lock(mutex);
        return boxes;
    }

    HWND sheet = nullptr;

private:
    std::thread ui;
    std::mutex mutex;
    std::vector<Box> boxes;
};

class WizardUnInstallerTest : public RemovalFolder {
protected:
    void SetUp() override
    {
        RemovalFolder::SetUp();
        registerUnInstallerResources(nullptr);
        uninstallProgramDir.clear();
        uninstallDataDir.clear();
        uninstallKept.clear();
        uninstallFinished = false;
    }
    void TearDown() override
    {
        uninstallProgramDir.clear();
        uninstallDataDir.clear();
        uninstallKept.clear();
        uninstallFinished = false;
        RemovalFolder::TearDown();
    }
    // The removal of apps/program and apps/data run from the sheet's first
    // page to its completion page.
    bool removeApps(SheetThread& run)
    {
        uninstallProgramDir = win("apps/program");
        uninstallDataDir = win("apps/data");
        if (run.sheet == nullptr) return false;
        run.press(PSBTN_NEXT);
        return run.waitForPage("アンインストール完了");
    }
};

}  // namespace

TEST_F(WizardUnInstallerTest, WelcomeThenConfirmationRefusesWithoutAnInstallationRecord)
{
    // The record is looked for beside this program's own folder, where no
    // installation is.
    const std::string record = orva3::UtilityFile::getFullPath(UtilityRemoval::getProgramFolder() +
                                                               "\\..\\cnf\\initial.xml");
    if (orva3::UtilityFile::exists(record)) GTEST_SKIP() << "a record lies beside the test program";

    WizardUnInstaller wizard(nullptr);
    SheetThread run(wizard);
    ASSERT_NE(run.sheet, nullptr);
    ASSERT_TRUE(run.waitForPage("はじめに"));
    EXPECT_EQ(run.buttonsWhenSettled(PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_NEXT));
    EXPECT_EQ(windowText(GetDlgItem(run.page(), ID_FIRST_MESSAGE)),
              "このウィザードではORVA FTPサーバのアンインストール作業を行います。");
    // Centred on the desktop.
    RECT desktop{};
    RECT sheet{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(run.sheet, &sheet);
    EXPECT_EQ(sheet.left, (desktop.right - desktop.left - (sheet.right - sheet.left)) / 2);
    EXPECT_EQ(sheet.top, (desktop.bottom - desktop.top - (sheet.bottom - sheet.top)) / 2);

    run.press(PSBTN_NEXT);
    ASSERT_TRUE(run.waitForPage("アンインストール確認"));
    EXPECT_EQ(run.buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
    EXPECT_EQ(windowText(GetDlgItem(run.page(), ID_CONFIRM_PROGRAM_DIR_CAPTION)), "削除ディレクトリ１：");
    EXPECT_EQ(windowText(GetDlgItem(run.page(), ID_CONFIRM_PROGRAM_DIR)), "");
    EXPECT_EQ(windowText(GetDlgItem(run.page(), ID_CONFIRM_DATA_DIR)), "");

    run.press(PSBTN_NEXT);
    const std::vector<Box> boxes = run.shownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "構成ファイルの情報取得に失敗しました。構成情報が壊れている為、アンインストールできません。");
    EXPECT_EQ(boxes[0].caption, BOX_CAPTION);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONHAND));
    EXPECT_TRUE(run.waitForPage("アンインストール確認"));
    EXPECT_TRUE(uninstallProgramDir.empty());

    run.press(PSBTN_BACK);
    EXPECT_TRUE(run.waitForPage("はじめに"));
    run.press(PSBTN_CANCEL);
    EXPECT_TRUE(run.waitForEnd());
    EXPECT_FALSE(uninstallFinished);
}

namespace {

// A page of the test's own, shown before the removal page. When the sheet
// hides it for the removal page, the removal thread has just started and
// waits for this (the user-interface) thread: what the page does then, the
// removal page meets while its thread is certainly running.
class HoldingPage : public orva3::windows::PropertyPage {
public:
    std::function<void()> whileRemoving;
    int processOtherMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_SHOWWINDOW && wParam == FALSE && whileRemoving) {
            whileRemoving();
            whileRemoving = nullptr;
        }
        return 0;
    }
};

struct RemovalSheet : orva3::windows::Wizard {
    HoldingPage holding;
    PageUnInstall pageUnInstall;
    PageFinish pageFinish;
    RemovalSheet()
    {
        holding.setTemplate(nullptr, "IDD_PAGE_FIRST");
        pageUnInstall.setTemplate(nullptr, "IDD_PAGE_UNINSTALL");
        pageFinish.setTemplate(nullptr, "IDD_PAGE_FINISH");
        addPage(holding, "", nullptr);
        addPage(pageUnInstall, "", nullptr);
        addPage(pageFinish, "", nullptr);
    }
};

}  // namespace

TEST_F(WizardUnInstallerTest, TheRemovalPageHoldsTheWizardWhileItsThreadRunsThenMovesOnToFinish)
{
    makeFile("apps/program/bin/OrvaFtpServer", "server");
    makeFile("apps/program/cnf/initial.xml", "record");
    makeFile("apps/data/cnf/config.xml", "settings");
    makeFile("apps/data/dat/account.xml", "accounts");
    uninstallProgramDir = win("apps/program");
    uninstallDataDir = win("apps/data");

    RemovalSheet wizard;
    bool probed = false;
    std::string statusWhileRemoving;
    HWND pageWhileRemoving = nullptr;
    HWND pageAfterPresses = nullptr;
    wizard.holding.whileRemoving = [&] {
        HWND sheet = GetParent(wizard.holding.getWindow());
        pageWhileRemoving = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        statusWhileRemoving = windowText(GetDlgItem(pageWhileRemoving, ID_UNINSTALL_STATUS));
        for (int button : {PSBTN_CANCEL, PSBTN_BACK, PSBTN_NEXT, PSBTN_FINISH})
            SendMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
        SendMessageA(sheet, WM_CLOSE, 0, 0);
        pageAfterPresses = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        probed = true;
    };
    SheetThread run(wizard);
    ASSERT_NE(run.sheet, nullptr);
    run.press(PSBTN_NEXT);

    ASSERT_TRUE(run.waitForPage("アンインストール完了"));
    EXPECT_TRUE(probed);
    EXPECT_EQ(pageWhileRemoving, wizard.pageUnInstall.getWindow());
    EXPECT_EQ(pageAfterPresses, wizard.pageUnInstall.getWindow());
    EXPECT_EQ(statusWhileRemoving, "アンインストール準備をしています...");
    EXPECT_EQ(windowText(GetDlgItem(wizard.pageUnInstall.getWindow(), ID_UNINSTALL_STATUS)), "処理が完了しました。");
    HWND bar = GetDlgItem(wizard.pageUnInstall.getWindow(), ID_UNINSTALL_PROGRESS);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
    EXPECT_EQ(run.buttonsWhenSettled(PSWIZB_FINISH), static_cast<DWORD>(PSWIZB_FINISH));
    EXPECT_FALSE(exists("apps"));
    EXPECT_FALSE(uninstallFinished);

    run.press(PSBTN_FINISH);
    EXPECT_TRUE(run.waitForEnd());
    EXPECT_TRUE(uninstallFinished);
}

TEST_F(WizardUnInstallerTest, CancelOnTheCompletionPageLeavesTheWizardsOwnFileAlone)
{
    makeFile("apps/data/cnf/config.xml", "settings");
    RemovalSheet wizard;
    SheetThread run(wizard);
    ASSERT_TRUE(removeApps(run));
    run.press(PSBTN_CANCEL);
    EXPECT_TRUE(run.waitForEnd());
    EXPECT_FALSE(uninstallFinished);
}

TEST_F(WizardUnInstallerTest, TheCompletionPageNamesWhatTheRemovalLeftWhole)
{
    makeFile("apps/data/cnf/config.xml", "settings");
    makeFile("outside/kept.txt", "outside");
    for (int i = 0; i < 10; ++i) makeLink(lx("outside"), "apps/data/ftproot/link" + std::to_string(i));
    RemovalSheet wizard;
    SheetThread run(wizard);
    ASSERT_TRUE(removeApps(run));

    const std::string text = windowText(GetDlgItem(run.page(), ID_FINISH_MESSAGE));
    std::vector<std::string> kept = uninstallKept;
    ASSERT_EQ(kept.size(), 10u);
    std::string expected = "ORVA FTPサーバのアンインストールが完了しました。\r\n次の項目は削除せずに残しました。";
    for (int i = 0; i < 8; ++i) expected += "\r\n・" + kept[static_cast<std::size_t>(i)];
    expected += "\r\n（ほか2件）";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(kept[0].rfind("リンクのため削除しませんでした: " + shown("apps/data/ftproot/link"), 0), 0u) << kept[0];
    EXPECT_FALSE(exists("apps/data/cnf"));
    EXPECT_EQ(read("outside/kept.txt"), "outside");
    run.press(PSBTN_FINISH);
    EXPECT_TRUE(run.waitForEnd());
}
