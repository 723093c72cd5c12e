// The whole setup wizard as a user meets it: WinMain runs on a thread of its
// own and the test clicks and types into its pages from the test thread,
// answering its message boxes and folder browser.
#include "InstallerTestSupport.h"
#include "WizardDriver.h"
#include "orva3/ShownPath.h"
#include "orva3/windows/Shell/UtilityShell.h"

using namespace installer_test;

namespace {

std::string shown(const std::string& stored) { return orva3::ShownPath::toShown(stored); }

class WizardInstallerTest : public InstallerFixture {};

std::string protectedText(const std::string& field) {
    return field + "には、システムのフォルダ、ユーザのホームフォルダおよびその上位のフォルダは指定できません。"
                   "別のフォルダを入力してください。";
}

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
    // The folders offered, as Linux writes them.
    EXPECT_EQ(d.text(controlId::SETTING_PROGRAM), shown(orva3::UtilityShell::getProgramFilesPath() + "\\Orva\\OrvaFtpServer"));
    EXPECT_EQ(d.text(controlId::SETTING_DATA), shown(orva3::UtilityShell::getCommonAppDataPath() + "\\Orva\\OrvaFtpServer"));
    EXPECT_EQ(d.text(controlId::SETTING_ROOT),
              shown(orva3::UtilityShell::getCommonAppDataPath() + "\\Orva\\OrvaFtpServer\\ftproot"));
    // 21 needs the administrator on Linux; anyone else is offered 2121.
    EXPECT_EQ(d.text(controlId::SETTING_PORT), geteuid() == 0 ? "21" : "2121");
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
    EXPECT_EQ(d.text(controlId::SETTING_DATA), shown(orva3::UtilityShell::getCommonAppDataPath() + "\\Orva\\OrvaFtpServer"));
    fs::create_directories(temp / "target/data");
    const fs::path chosen = temp / "target/data";
    win32::testing::setFolderBrowserResponder([chosen](const win32::testing::FolderBrowserShown&) { return chosen.string(); });
    win32::testing::clickButton(d.control(controlId::SETTING_DATA_BROWSE));
    EXPECT_EQ(d.text(controlId::SETTING_DATA), chosen.string());
    EXPECT_EQ(d.text(controlId::SETTING_ROOT), rootBefore);
    fs::remove(chosen);

    // Typed as Linux writes them, or in the stored form: both are taken.
    d.type(controlId::SETTING_PROGRAM, (temp / "target/program").string());
    d.type(controlId::SETTING_ROOT, win(temp / "target/data/ftproot"));
    d.type(controlId::SETTING_PORT, "2121");
    EXPECT_EQ(SendMessageA(d.control(controlId::SETTING_PORT_ARROWS), UDM_GETPOS32, 0, 0), 2121)
        << "the arrows follow the typed port";
    win32::testing::clickButton(d.control(controlId::SETTING_ANONYMOUS));
    d.next();

    ASSERT_TRUE(d.waitForPage("インストール確認"));
    EXPECT_EQ(d.text(controlId::CONFIRM_PROGRAM), (temp / "target/program").string());
    EXPECT_EQ(d.text(controlId::CONFIRM_DATA), (temp / "target/data").string());
    EXPECT_EQ(d.text(controlId::CONFIRM_PORT), "2121");
    EXPECT_EQ(d.text(controlId::CONFIRM_ANONYMOUS), "あり");
    EXPECT_EQ(d.text(controlId::CONFIRM_SERVICE), "なし");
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
        std::string message;
    } cases[] = {
        {"", data, root, "21", "プログラムディレクトリには絶対パスを入力してください。"},
        {program, "data\\here", root, "21", "データディレクトリには絶対パスを入力してください。"},
        {program, data, "..\\ftproot", "21", "FTPルートディレクトリには絶対パスを入力してください。"},
        {program, data, "C:ftproot", "21", "FTPルートディレクトリには絶対パスを入力してください。"},
        {"D:\\Orva", data, root, "21", "プログラムディレクトリには絶対パスを入力してください。"},
        {program, data, root, "0", "ポートには1から65535までの数値を入力してください。"},
        {program, data, root, "65536", "ポートには1から65535までの数値を入力してください。"},
        // Longer than a folder of the installation may be, in all or in one name.
        {"C:\\" + std::string(700, 'p'), data, root, "21", "プログラムディレクトリのパスが長すぎます。短いパスを入力してください。"},
        {program, data, win(temp / std::string(256, 'r')), "21",
         "FTPルートディレクトリのパスが長すぎます。短いパスを入力してください。"},
        // What the removal wizard would refuse: the drive's root, the system's
        // folders, a home folder and the folders above it, also through a link.
        {"C:\\", data, root, "21", protectedText("プログラムディレクトリ")},
        {"C:/", data, root, "21", protectedText("プログラムディレクトリ")},
        {"C:\\usr\\local", data, root, "21", protectedText("プログラムディレクトリ")},
        {program, "C:\\var\\lib\\", root, "21", protectedText("データディレクトリ")},
        {program, "C:\\etc\\ssl", root, "21", protectedText("データディレクトリ")},
        {program, win(temp / "home"), root, "21", protectedText("データディレクトリ")},
        {program, win(temp), root, "21", protectedText("データディレクトリ")},
        {program, win(temp / "to-usr/share"), root, "21", protectedText("データディレクトリ")},
        {program, data, "C:\\home", "21", protectedText("FTPルートディレクトリ")},
    };
    fs::create_symlink("/usr", temp / "to-usr");
    size_t shown = 0;
    installProgramDir = "unset";
    for (const auto& c : cases) {
        d.fillSettings(c.program, c.data, c.root, c.port);
        d.next();
        ASSERT_EQ(d.shownBoxes().size(), ++shown) << c.message;
        EXPECT_EQ(d.shownBoxes().back().text, c.message);
        EXPECT_EQ(d.shownBoxes().back().type, static_cast<UINT>(MB_OK | MB_ICONHAND));
        EXPECT_TRUE(d.waitForPage("インストール設定"));
        EXPECT_EQ(installProgramDir, "unset") << "nothing stored";
    }
    // A control character, which no key types but a folder's name the
    // browser gives may hold: refused as the field's.
    const struct {
        int box;
        std::string text;
        const char* message;
    } controls[] = {
        {controlId::SETTING_PROGRAM, program + "\x7F", "「プログラムディレクトリ」に制御文字 (タブ、DEL など) は使えません。"},
        {controlId::SETTING_DATA, data + "\tx", "「データディレクトリ」に制御文字 (タブ、DEL など) は使えません。"},
    };
    for (const auto& c : controls) {
        d.fillSettings(program, data, root, "21");
        SendMessageA(d.control(c.box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
        d.next();
        ASSERT_EQ(d.shownBoxes().size(), ++shown) << c.message;
        EXPECT_EQ(d.shownBoxes().back().text, c.message);
        EXPECT_TRUE(d.waitForPage("インストール設定"));
        EXPECT_EQ(installProgramDir, "unset") << "nothing stored";
    }
    d.fillSettings(program, data, root, "65535");
    d.next();
    EXPECT_TRUE(d.waitForPage("インストール確認"));
    EXPECT_EQ(installPort, 65535);
    d.click("キャンセル");
    EXPECT_EQ(d.waitForEnd(), 0);
    EXPECT_FALSE(fs::exists(temp / "target")) << "nothing installed before the install page";
}

TEST_F(WizardInstallerTest, TheConfirmationPageChecksTheDistributionAndAsksAboutExistingFolders) {
    Driver d;
    ASSERT_TRUE(d.walkToConfirmation(win(temp / "target/program"), win(temp / "target/data"),
                                     win(temp / "target/data/ftproot"), "2121"));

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
    EXPECT_EQ(d.shownBoxes()[1].text, (temp / "target/program").string() +
                                          "ディレクトリは既に存在します。インストールを続行してもよろしいですか？");
    EXPECT_EQ(d.shownBoxes()[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(d.shownBoxes()[2].text.substr(0, (temp / "target/data").string().size()), (temp / "target/data").string());
    EXPECT_NE(d.shownBoxes()[2].text.find("config.xml"), std::string::npos) << "the question says they are kept";
    EXPECT_TRUE(d.waitForPage("インストール確認"));

    d.answer({IDYES, IDYES});
    d.next();
    ASSERT_TRUE(d.waitForPage("インストール完了"));
    EXPECT_EQ(readFile(temp / "target/data/cnf/config.xml"), "<application/>");
    // The page offers Finish once its posted buttons are set: a click
    // before that, on a loaded machine, would meet a disabled button.
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_FINISH), static_cast<DWORD>(PSWIZB_FINISH));
    d.click("完了");
    EXPECT_EQ(d.waitForEnd(), 0);
}

TEST_F(WizardInstallerTest, CancelIsRefusedWhileTheInstallThreadRuns) {
    // A tree large enough that the copy is still under way when Cancel comes.
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 100; ++file)
            writeFile(medium / "data/appData/txt" / std::to_string(folder) / (std::to_string(file) + ".txt"), "x");
    Driver d;
    ASSERT_TRUE(d.walkToConfirmation(win(temp / "target/program"), win(temp / "target/data"),
                                     win(temp / "target/data/ftproot"), "2121"));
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
    // Nothing is left to cancel: Cancel is grey beside Finish.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.sheet, IDCANCEL)));
    EXPECT_EQ(d.buttonsWhenSettled(PSWIZB_FINISH), static_cast<DWORD>(PSWIZB_FINISH));
    d.click("完了");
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
