// The Help page and the whole settings window: the page's texts and its
// button, which hands the data folder's help file to the desktop; the
// sheet's seven pages in their tab order behind the program's caption.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "../../records/CommandId.h"
#include "../../server/ProgramIcons.h"
#include "../PageHelp.h"
#include "../PropertyZeb.h"
#include "PageDriver.h"
#include "orva3/windows/Image/Image.h"

using namespace CommandId;
using namespace pagetest;

namespace {

struct PageHelpTest : RecordTest {
    PageHelp page;
    Sheet sheet;
    MessageBoxes boxes;
    char pattern[32] = "/tmp/orvahelpXXXXXX";
    std::string data;

    void SetUp() override
    {
        RecordTest::SetUp();
        data = mkdtemp(pattern);
        dataConfig.setDataDir("C:" + data);
    }
    void TearDown() override
    {
        sheet.close();
        ::remove((data + "/hlp/ZebMainFrame.htm").c_str());
        rmdir((data + "/hlp").c_str());
        rmdir(data.c_str());
        RecordTest::TearDown();
    }
    // What the headless desktop was asked to open while the button was pressed.
    std::string pressHelp()
    {
        ::testing::internal::CaptureStderr();
        win32::testing::clickButton(GetDlgItem(page.getWindow(), ID_HELP));
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(PageHelpTest, ShowsNameAndVersionAndOpensTheHelpFileOrSaysItIsMissing)
{
    sheet.open({{&page, "ヘルプ"}});
    const HWND window = page.getWindow();
    EXPECT_EQ("アプリケーション名：", win32::testing::windowText(GetDlgItem(window, ID_PROGRAM_NAME_LABEL)));
    EXPECT_EQ("ORVA FTPサーバ", win32::testing::windowText(GetDlgItem(window, ID_PROGRAM_NAME_VALUE)));
    EXPECT_EQ("1.0.1", win32::testing::windowText(GetDlgItem(window, ID_VERSION_VALUE)));
    EXPECT_NE(nullptr, GetDlgItem(window, ID_PROGRAM_ICON));

    // No help file: nothing is opened, and a box says which file is missing.
    EXPECT_EQ(std::string::npos, pressHelp().find("ZebMainFrame.htm"));
    auto missing = boxes.taken();
    ASSERT_EQ(1u, missing.size());
    EXPECT_EQ(0u, missing[0].text.find("ヘルプのファイルが見つかりません。")) << missing[0].text;
    // Named as Linux writes the path.
    EXPECT_NE(std::string::npos, missing[0].text.find(data + "/hlp/ZebMainFrame.htm")) << missing[0].text;
    mkdir((data + "/hlp").c_str(), 0755);
    std::ofstream(data + "/hlp/ZebMainFrame.htm") << "<html></html>";
    const std::string asked = pressHelp();
    EXPECT_NE(std::string::npos, asked.find("[shell] open")) << asked;
    EXPECT_NE(std::string::npos, asked.find("ZebMainFrame.htm")) << asked;
    EXPECT_TRUE(boxes.taken().empty());
}

// The pages the settings window shows, found by a control of each.
TEST(PropertyZebTest, ElevenPagesInTabOrderBehindTheProgramsCaptionTlsNetworkDefenderAndSftpLast)
{
    pagetest::resetGlobals();
    const int pageControls[] = {ID_SERVER_START, ID_PORT_BOX, ID_ACCOUNT_LIST, ID_SESSION_LIST, ID_FAILURE_LIST,
                                ID_LOG_LIST,     ID_HELP,     ID_TLS_ENABLE,   ID_UTF8_NAMES, ID_BAN_LIST,
                                ID_SFTP_PORT_BOX};
    isFirstPaint = 0;
    dataConfig.setConfirmClose(false);
    std::thread ui([] {
        PropertyZeb sheet(nullptr);
        sheet.doModal(nullptr, programTitle, nullptr, 0, &iconMain);
    });
    const HWND window = win32::testing::waitForWindow("#32770", "ORVA FTPサーバのプロパティ", 20000);
    ASSERT_NE(nullptr, window);
    // The caption is there before the start page: the sheet shows itself
    // once that page is active, and a page chosen earlier would be replaced.
    for (int wait = 0; wait < 2000 && !IsWindowVisible(window); ++wait) Sleep(10);
    ASSERT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(11, SendMessageA(GetDlgItem(window, IDC_PS_TABCONTROL), TCM_GETITEMCOUNT, 0, 0));
    for (int tab = 0; tab < 11; ++tab) {
        SCOPED_TRACE(tab);
        SendMessageA(window, PSM_SETCURSEL, static_cast<WPARAM>(tab), 0);
        const HWND page = reinterpret_cast<HWND>(SendMessageA(window, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_NE(nullptr, GetDlgItem(page, pageControls[tab]));
    }
    PostMessageA(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ui.join();
    isFirstPaint = 1;
    isExitConfirmed = false;
    pagetest::resetGlobals();
}

}  // namespace
