// The whole setup wizard as a user meets it: WinMain runs on a thread of its
// own and the test clicks and types into its pages from the test thread,
// answering its message boxes and folder browser.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <win32/testing.h>

#include "../InstallerMain.h"
#include "InstallerTestSupport.h"
#include "orva3/windows/Shell/UtilityShell.h"

using namespace installer_test;
using win32::testing::findChild;

namespace {

const char* const sheetCaption = "ORVA FTPサーバ　－インストーラー－";
constexpr DWORD waitMs = 30000;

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
    void walkToConfirmation(const fs::path& temp, const std::string& port = "2121") {
        ASSERT_TRUE(waitForPage("はじめに"));
        next();
        ASSERT_TRUE(waitForPage("使用許諾："));
        win32::testing::clickButton(control(controlId::LICENSE_AGREE));
        ASSERT_EQ(buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
        next();
        ASSERT_TRUE(waitForPage("インストール設定"));
        type(controlId::SETTING_PROGRAM, win(temp / "target/program"));
        type(controlId::SETTING_DATA, win(temp / "target/data"));
        type(controlId::SETTING_ROOT, win(temp / "target/data/ftproot"));
        type(controlId::SETTING_PORT, port);
        next();
        ASSERT_TRUE(waitForPage("インストール確認"));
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

class WizardInstallerTest : public InstallerFixture {};

}  // namespace

TEST_F(WizardInstallerTest, AWalkThroughEveryPageInstallsAndFinishes) {
    Driver d;
    ASSERT_NE(d.sheet, nullptr);
    ASSERT_TRUE(d.waitForPage("はじめに"));
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_NEXT));
    EXPECT_EQ(d.text(controlId::FIRST_TEXT), "このウィザードでは、ORVA FTPサーバのインストール作業を行います。");
    d.next();

    // Refused first: Next stays disabled and does nothing.
    ASSERT_TRUE(d.waitForPage("使用許諾："));
    EXPECT_EQ(GetDlgCtrlID(findChild(d.page(), "BUTTON", "私は上記に同意します")), 7);
    EXPECT_EQ(GetDlgCtrlID(findChild(d.page(), "BUTTON", "私は上記に同意しません")), 8);
    EXPECT_EQ(SendMessageA(d.control(controlId::LICENSE_DISAGREE), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_BACK), static_cast<DWORD>(PSWIZB_BACK));
    HWND licence = d.page();
    d.next();
    EXPECT_EQ(d.page(), licence);
    const std::string agreement = d.text(controlId::LICENSE_TEXT);
    EXPECT_EQ(agreement.substr(0, 4), "//--");
    EXPECT_NE(agreement.find(" * ORVA FTPサーバ 使用許諾書 ver 1.0.0\r\n"), std::string::npos);
    EXPECT_NE(agreement.back(), '\n');
    win32::testing::clickButton(d.control(controlId::LICENSE_AGREE));
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
    win32::testing::clickButton(d.control(controlId::LICENSE_DISAGREE));
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_BACK), static_cast<DWORD>(PSWIZB_BACK));
    win32::testing::clickButton(d.control(controlId::LICENSE_AGREE));
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
    d.next();

    ASSERT_TRUE(d.waitForPage("インストール設定"));
    EXPECT_EQ(d.text(controlId::SETTING_PROGRAM), orva3::UtilityShell::getProgramFilesPath() + "\\Orva\\OrvaFtpServer");
    EXPECT_EQ(d.text(controlId::SETTING_DATA), orva3::UtilityShell::getCommonAppDataPath() + "\\Orva\\OrvaFtpServer");
    EXPECT_EQ(d.text(controlId::SETTING_ROOT),
              orva3::UtilityShell::getCommonAppDataPath() + "\\Orva\\OrvaFtpServer\\ftproot");
    EXPECT_EQ(d.text(controlId::SETTING_PORT), "21");
    EXPECT_EQ(GetDlgCtrlID(findChild(d.page(), "BUTTON", "匿名ユーザを作成する")), 21);
    // Going back keeps the agreement.
    d.back();
    ASSERT_TRUE(d.waitForPage("使用許諾："));
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
    d.next();
    ASSERT_TRUE(d.waitForPage("インストール設定"));

    // A cancelled folder browser changes nothing; a chosen folder fills its row only.
    win32::testing::setFolderBrowserResponder([](const win32::testing::FolderBrowserShown&) { return std::string(); });
    const std::string rootBefore = d.text(controlId::SETTING_ROOT);
    win32::testing::clickButton(d.control(controlId::SETTING_DATA_BROWSE));
    EXPECT_EQ(d.text(controlId::SETTING_DATA), orva3::UtilityShell::getCommonAppDataPath() + "\\Orva\\OrvaFtpServer");
    fs::create_directories(temp / "target/data");
    const fs::path chosen = temp / "target/data";
    win32::testing::setFolderBrowserResponder([chosen](const win32::testing::FolderBrowserShown&) { return chosen.string(); });
    win32::testing::clickButton(d.control(controlId::SETTING_DATA_BROWSE));
    EXPECT_EQ(d.text(controlId::SETTING_DATA), win(chosen));
    EXPECT_EQ(d.text(controlId::SETTING_ROOT), rootBefore);
    fs::remove(chosen);

    d.type(controlId::SETTING_PROGRAM, win(temp / "target/program"));
    d.type(controlId::SETTING_ROOT, win(temp / "target/data/ftproot"));
    d.type(controlId::SETTING_PORT, "2121");
    EXPECT_EQ(SendMessageA(d.control(controlId::SETTING_PORT_ARROWS), UDM_GETPOS32, 0, 0), 2121)
        << "the arrows follow the typed port";
    win32::testing::clickButton(d.control(controlId::SETTING_ANONYMOUS));
    d.next();

    ASSERT_TRUE(d.waitForPage("インストール確認"));
    EXPECT_EQ(d.text(controlId::CONFIRM_PROGRAM), win(temp / "target/program"));
    EXPECT_EQ(d.text(controlId::CONFIRM_DATA), win(temp / "target/data"));
    EXPECT_EQ(d.text(controlId::CONFIRM_PORT), "2121");
    EXPECT_EQ(d.text(controlId::CONFIRM_ANONYMOUS), "あり");
    d.next();

    ASSERT_TRUE(d.waitForPage("インストール完了"));
    EXPECT_EQ(d.text(controlId::FINISH_TEXT), "ORVA FTPサーバのインストールが完了しました。");
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_FINISH), static_cast<DWORD>(PSWIZB_FINISH));
    EXPECT_TRUE(d.shownBoxes().empty()) << d.shownBoxes()[0].text;
    d.click("完了");
    EXPECT_EQ(d.waitForEnd(), 0);

    EXPECT_EQ(installPort, 2121);
    EXPECT_TRUE(installAnonymous);
    EXPECT_TRUE(fs::exists(temp / "target/program/cnf/initial.xml"));
    EXPECT_TRUE(fs::exists(temp / "target/data/dat/account.xml"));
    EXPECT_EQ(entriesBelow(startMenu()).size(), 3u);
}

TEST_F(WizardInstallerTest, FoldersAndPortsThatCannotBeUsedAreRefusedOnTheSettingsPage) {
    Driver d;
    ASSERT_TRUE(d.waitForPage("はじめに"));
    d.next();
    ASSERT_TRUE(d.waitForPage("使用許諾："));
    win32::testing::clickButton(d.control(controlId::LICENSE_AGREE));
    d.buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT);
    d.next();
    ASSERT_TRUE(d.waitForPage("インストール設定"));
    const std::string program = win(temp / "target/program");
    const std::string data = win(temp / "target/data");
    const std::string root = win(temp / "target/data/ftproot");
    struct Case {
        std::string program, data, root, port;
        const char* message;
    } cases[] = {
        {"", data, root, "21", "プログラムディレクトリには絶対パスを入力してください。"},
        {program, "data\\here", root, "21", "データディレクトリには絶対パスを入力してください。"},
        {program, data, "..\\ftproot", "21", "FTPルートディレクトリには絶対パスを入力してください。"},
        {program, data, "C:ftproot", "21", "FTPルートディレクトリには絶対パスを入力してください。"},
        {"D:\\Orva", data, root, "21", "プログラムディレクトリには絶対パスを入力してください。"},
        {program, data, root, "0", "ポートには1から65535までの数値を入力してください。"},
        {program, data, root, "65536", "ポートには1から65535までの数値を入力してください。"},
    };
    size_t shown = 0;
    installProgramDir = "unset";
    for (const auto& c : cases) {
        d.type(controlId::SETTING_PROGRAM, c.program);
        d.type(controlId::SETTING_DATA, c.data);
        d.type(controlId::SETTING_ROOT, c.root);
        d.type(controlId::SETTING_PORT, c.port);
        d.next();
        ASSERT_EQ(d.shownBoxes().size(), ++shown) << c.message;
        EXPECT_EQ(d.shownBoxes().back().text, c.message);
        EXPECT_EQ(d.shownBoxes().back().type, static_cast<UINT>(MB_OK | MB_ICONHAND));
        EXPECT_TRUE(d.waitForPage("インストール設定"));
        EXPECT_EQ(installProgramDir, "unset") << "nothing stored";
    }
    d.type(controlId::SETTING_PROGRAM, program);
    d.type(controlId::SETTING_DATA, data);
    d.type(controlId::SETTING_ROOT, root);
    d.type(controlId::SETTING_PORT, "65535");
    d.next();
    EXPECT_TRUE(d.waitForPage("インストール確認"));
    EXPECT_EQ(installPort, 65535);
    d.click("キャンセル");
    EXPECT_EQ(d.waitForEnd(), 0);
    EXPECT_FALSE(fs::exists(temp / "target")) << "nothing installed before the install page";
}

TEST_F(WizardInstallerTest, TheConfirmationPageChecksTheDistributionAndAsksAboutExistingFolders) {
    Driver d;
    d.walkToConfirmation(temp);

    // No distribution beside the wizard: a fatal box and the page stays.
    fs::rename(medium / "data", medium / "moved");
    d.next();
    ASSERT_EQ(d.shownBoxes().size(), 1u);
    EXPECT_EQ(d.shownBoxes()[0].text, "致命的なエラーが発生しました。\r\n\r\n理由=[インストールデータが存在しません。]");
    EXPECT_TRUE(d.waitForPage("インストール確認"));
    fs::rename(medium / "moved", medium / "data");

    // Both folders there, the data folder with settings: two questions,
    // program folder first; No to the first still brings the second.
    writeFile(temp / "target/program/keep.txt", "x");
    writeFile(temp / "target/data/cnf/config.xml", "<application/>");
    d.answer({IDNO, IDYES});
    d.next();
    ASSERT_EQ(d.shownBoxes().size(), 3u);
    EXPECT_EQ(d.shownBoxes()[1].text, win(temp / "target/program") +
                                          "ディレクトリは既に存在します。インストールを続行してもよろしいですか？");
    EXPECT_EQ(d.shownBoxes()[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(d.shownBoxes()[2].text.substr(0, win(temp / "target/data").size()), win(temp / "target/data"));
    EXPECT_NE(d.shownBoxes()[2].text.find("config.xml"), std::string::npos) << "the question says they are kept";
    EXPECT_TRUE(d.waitForPage("インストール確認"));

    d.answer({IDYES, IDYES});
    d.next();
    ASSERT_TRUE(d.waitForPage("インストール完了"));
    EXPECT_EQ(readFile(temp / "target/data/cnf/config.xml"), "<application/>");
    d.click("完了");
    EXPECT_EQ(d.waitForEnd(), 0);
}

TEST_F(WizardInstallerTest, CancelIsRefusedWhileTheInstallThreadRuns) {
    // A tree large enough that the copy is still under way when Cancel comes.
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 100; ++file)
            writeFile(medium / "data/appData/txt" / std::to_string(folder) / (std::to_string(file) + ".txt"), "x");
    Driver d;
    d.walkToConfirmation(temp);
    d.next();
    ASSERT_TRUE(d.waitForPage("インストール中..."));
    HWND bar = d.control(controlId::INSTALL_PROGRESS);
    const LRESULT total = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
    SendMessageA(d.sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    const LRESULT reached = SendMessageA(bar, PBM_GETPOS, 0, 0);
    if (reached >= total - 1) GTEST_SKIP() << "the install ended before Cancel came";
    // The thread was still copying when Cancel came: refused.
    EXPECT_TRUE(IsWindow(d.sheet));
    ASSERT_TRUE(d.waitForPage("インストール完了"));
    EXPECT_EQ(entriesBelow(temp / "target/data/txt").size(), 20u * 101u);
    d.click("キャンセル");
    EXPECT_EQ(d.waitForEnd(), 0);
}

TEST_F(WizardInstallerTest, CancelOnTheFirstPageEndsWithoutWritingAnything) {
    Driver d;
    ASSERT_TRUE(d.waitForPage("はじめに"));
    d.click("キャンセル");
    EXPECT_EQ(d.waitForEnd(), 0);
    EXPECT_FALSE(fs::exists(temp / "target"));
    EXPECT_FALSE(fs::exists(startMenu()));
}
