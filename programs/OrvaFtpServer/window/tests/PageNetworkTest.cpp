// The network page in a real sheet: filled from the network settings
// without counting as an edit, every edit marked, the lock while the server
// runs, Apply with its checks (each refusal names its field and keeps the
// settings), and an Apply handed to the server at once.
#include "../../records/CommandId.h"
#include "../../server/OrvaFtpServer.h"
#include "../PageNetwork.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

// Checks the page between the controls and the global dataNetwork: SetUp() stores known settings,
// open() shows them, and a test edits controls and calls sheet.apply(). Apply either stores the
// values and passes the speed limits to ftpServer, or refuses with a message box and leaves the
// settings alone. The second, empty page is there so that a test can leave the network page and
// come back to it. The handles behind item(), text() and checked() exist only after open().
struct PageNetworkTest : RecordTest {
    PageNetwork page;
    orva3::windows::PropertyPage other;
    Sheet sheet;
    MessageBoxes boxes;
    HWND window = nullptr;

    // The values differ from one another, so a control tied to the wrong setting shows up.
    // Implicit FTPS is on because its port is compared with the main port 2121 only then.
    void SetUp() override
    {
        RecordTest::SetUp();
        dataConfig.setPort(2121);
        dataNetwork.setUtf8Names(false);
        dataNetwork.setPassivePortFirst(50000);
        dataNetwork.setPassivePortLast(50100);
        dataNetwork.setPassiveAddress("192.0.2.10");
        dataNetwork.setDownloadLimit(512);
        dataNetwork.setUploadLimit(0);
        dataNetwork.setServerLimit(4096);
        dataNetwork.setImplicitTlsEnabled(true);
        dataNetwork.setImplicitTlsPort(9990);
    }

    // The sheet closes while ftpServer still exists, and only then is the server deleted. Most
    // tests create none, and deleting a null pointer does nothing; the reset to null keeps the
    // next test from seeing a dead server.
    void TearDown() override
    {
        sheet.close();
        delete ftpServer;
        ftpServer = nullptr;
        RecordTest::TearDown();
    }

    void open()
    {
        sheet.open({{&page, "ネットワーク"}, {&other, "その他"}});
        window = page.getWindow();
        ASSERT_NE(nullptr, window);
    }

    HWND item(int id) { return GetDlgItem(window, id); }
    std::string text(int id) { return win32::testing::windowText(item(id)); }
    bool checked(int id) { return SendMessageA(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
};

// The controls that change a setting, and so the ones locked while the server runs. Labels are not
// among them and stay enabled.
const int EDITING[] = {ID_UTF8_NAMES,         ID_PASSIVE_FIRST_BOX, ID_PASSIVE_LAST_BOX,
                       ID_PASSIVE_ADDRESS_BOX, ID_DOWNLOAD_LIMIT_BOX, ID_UPLOAD_LIMIT_BOX,
                       ID_SERVER_LIMIT_BOX,   ID_IMPLICIT_ENABLE,   ID_IMPLICIT_PORT_BOX};

TEST_F(PageNetworkTest, ControlsShowTheSettingsAndFillingThemIsNoEdit)
{
    open();
    EXPECT_FALSE(checked(ID_UTF8_NAMES));
    EXPECT_EQ("50000", text(ID_PASSIVE_FIRST_BOX));
    EXPECT_EQ("50100", text(ID_PASSIVE_LAST_BOX));
    EXPECT_EQ("192.0.2.10", text(ID_PASSIVE_ADDRESS_BOX));
    EXPECT_EQ("512", text(ID_DOWNLOAD_LIMIT_BOX));
    EXPECT_EQ("0", text(ID_UPLOAD_LIMIT_BOX));
    EXPECT_EQ("4096", text(ID_SERVER_LIMIT_BOX));
    EXPECT_TRUE(checked(ID_IMPLICIT_ENABLE));
    EXPECT_EQ("9990", text(ID_IMPLICIT_PORT_BOX));
    // Putting text into an edit box sends the same change notice as typing does, so the page has
    // to tell its own filling from an edit by the user.
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(sheet.isApplyEnabled());
    EXPECT_EQ("UTF-8 のファイル名を既定にする", text(ID_UTF8_NAMES));
    EXPECT_EQ("パッシブポート範囲：", text(ID_PASSIVE_RANGE_LABEL));
    EXPECT_EQ("パッシブ応答のアドレス：", text(ID_PASSIVE_ADDRESS_LABEL));
    EXPECT_EQ("速度制限 (KiB/秒、0 は無制限)：", text(ID_LIMIT_GROUP));
    EXPECT_EQ("暗黙の FTPS を有効にする", text(ID_IMPLICIT_ENABLE));
}

TEST_F(PageNetworkTest, EveryEditMarksThePageChanged)
{
    open();
    for (int id : {ID_UTF8_NAMES, ID_IMPLICIT_ENABLE}) {
        // Cleared for each control, so that every one has to mark the page itself and cannot pass
        // on the mark left by the one before.
        isDirty = 0;
        win32::testing::clickButton(item(id));
        EXPECT_EQ(1, isDirty) << id;
    }
    for (int id : {ID_PASSIVE_FIRST_BOX, ID_PASSIVE_LAST_BOX, ID_PASSIVE_ADDRESS_BOX, ID_DOWNLOAD_LIMIT_BOX,
                   ID_UPLOAD_LIMIT_BOX, ID_SERVER_LIMIT_BOX, ID_IMPLICIT_PORT_BOX}) {
        setText(item(id), "");  // a full port box takes no more digits
        // Cleared only after the box was emptied, since emptying it can count as a change too; the
        // mark must come from the typed digit.
        isDirty = 0;
        win32::testing::typeText(item(id), "1");
        EXPECT_EQ(1, isDirty) << id;
    }
    EXPECT_TRUE(sheet.isApplyEnabled());
    // The number boxes take digits only, and no more than their range needs.
    setText(item(ID_DOWNLOAD_LIMIT_BOX), "");
    win32::testing::typeText(item(ID_DOWNLOAD_LIMIT_BOX), "12a345678");
    // The letter is dropped and the eighth digit is refused, so "12a345678" leaves 1234567. Seven
    // digits are enough for the largest limit, 4194303.
    EXPECT_EQ("1234567", text(ID_DOWNLOAD_LIMIT_BOX));
    setText(item(ID_PASSIVE_FIRST_BOX), "");
    win32::testing::typeText(item(ID_PASSIVE_FIRST_BOX), "1234567");
    // Five digits are enough for the highest port, 65535. The length alone does not keep out
    // 65536, which is why Apply checks the range as well.
    EXPECT_EQ("12345", text(ID_PASSIVE_FIRST_BOX));
}

TEST_F(PageNetworkTest, EditingIsLockedWhileTheServerRuns)
{
    serverStateText = SERVER_STATE_RUNNING;
    open();
    for (int id : EDITING) EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(item(ID_PASSIVE_RANGE_LABEL)));
    // Apply succeeds here without storing anything, so a running server does not keep the sheet
    // from being applied.
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(512, dataNetwork.getDownloadLimit());
    EXPECT_EQ(0, isDirty);

    serverStateText = SERVER_STATE_STOPPED;
    // The lock is worked out again when the page is shown, so the test goes to the other page and
    // back after changing the state.
    sheet.showPage(1);
    sheet.showPage(0);
    for (int id : EDITING) EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
}

TEST_F(PageNetworkTest, ApplyStoresTheValuesAndHandsTheLimitsToTheServerAtOnce)
{
    // Must exist before Apply, which passes the limits on to it. TearDown() deletes it.
    ftpServer = new OrvaFtpServer();
    open();
    // Both clicks toggle what SetUp() stored: UTF-8 names go on and implicit FTPS goes off.
    win32::testing::clickButton(item(ID_UTF8_NAMES));
    win32::testing::clickButton(item(ID_IMPLICIT_ENABLE));
    // Values at the edge of what is accepted: a range of a single port, an empty address, and
    // 4194303 as the largest limit, one below the 4194304 refused in the next test.
    const std::pair<int, const char*> typed[] = {
        {ID_PASSIVE_FIRST_BOX, "60000"}, {ID_PASSIVE_LAST_BOX, "60000"}, {ID_PASSIVE_ADDRESS_BOX, ""},
        {ID_DOWNLOAD_LIMIT_BOX, "4194303"}, {ID_UPLOAD_LIMIT_BOX, "64"}, {ID_SERVER_LIMIT_BOX, "0"},
        {ID_IMPLICIT_PORT_BOX, "2121"},  // the main port, but implicit FTPS is off
    };
    for (const auto& [id, value] : typed) setText(item(id), value);
    EXPECT_TRUE(sheet.apply());
    EXPECT_TRUE(boxes.taken().empty());
    EXPECT_EQ(0, isDirty);
    EXPECT_TRUE(dataNetwork.isUtf8Names());
    EXPECT_EQ(60000, dataNetwork.getPassivePortFirst());
    EXPECT_EQ(60000, dataNetwork.getPassivePortLast());
    EXPECT_EQ("", dataNetwork.getPassiveAddress());
    EXPECT_EQ(4194303, dataNetwork.getDownloadLimit());
    EXPECT_EQ(64, dataNetwork.getUploadLimit());
    EXPECT_EQ(0, dataNetwork.getServerLimit());
    EXPECT_FALSE(dataNetwork.isImplicitTlsEnabled());
    EXPECT_EQ(2121, dataNetwork.getImplicitTlsPort());
    // Read from the server object itself, with no start or restart after Apply.
    const auto& limits = ftpServer->getSpeedLimit();
    EXPECT_EQ(4194303, limits->getDownload());
    EXPECT_EQ(64, limits->getUpload());
    EXPECT_EQ(0, limits->getServer());
}

TEST_F(PageNetworkTest, ApplyRefusesAValueOutOfRangeNamingItsFieldAndKeepsTheSettings)
{
    struct Case {
        int id;
        const char* value;
        const char* named;
    };
    // Each case breaks one field, and the last column is a part of the message that must appear.
    // For example, 50101 is a valid port but lies above the stored end of the range, 50100, so the
    // message speaks of the order and not of the port.
    const Case cases[] = {
        {ID_PASSIVE_FIRST_BOX, "0", "パッシブポート範囲"},
        {ID_PASSIVE_FIRST_BOX, "", "パッシブポート範囲"},
        {ID_PASSIVE_LAST_BOX, "65536", "パッシブポート範囲"},
        {ID_PASSIVE_FIRST_BOX, "50101", "終了以下"},
        {ID_PASSIVE_ADDRESS_BOX, "ftp.example.com", "IPv4"},
        {ID_PASSIVE_ADDRESS_BOX, "192.0.2", "IPv4"},
        {ID_PASSIVE_ADDRESS_BOX, "192.0.2.256", "IPv4"},
        {ID_PASSIVE_ADDRESS_BOX, " 192.0.2.1", "IPv4"},
        {ID_DOWNLOAD_LIMIT_BOX, "4194304", "ダウンロード"},
        {ID_UPLOAD_LIMIT_BOX, "9999999", "アップロード"},
        {ID_SERVER_LIMIT_BOX, "-1", "サーバ全体"},
        {ID_IMPLICIT_PORT_BOX, "0", "暗黙のFTPSのポート"},
        {ID_IMPLICIT_PORT_BOX, "2121", "サーバのポート(2121)"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.value);
        // The text is set directly and not typed, so values such as "-1" and "4194304" get to the
        // check made by Apply.
        expectApplyRefused(sheet, boxes, item(c.id), c.value, c.named);
        // All of these are compared in every case, because one refused field must keep the others
        // from being stored too.
        EXPECT_EQ(50000, dataNetwork.getPassivePortFirst());
        EXPECT_EQ(50100, dataNetwork.getPassivePortLast());
        EXPECT_EQ("192.0.2.10", dataNetwork.getPassiveAddress());
        EXPECT_EQ(512, dataNetwork.getDownloadLimit());
        EXPECT_EQ(0, dataNetwork.getUploadLimit());
        EXPECT_EQ(4096, dataNetwork.getServerLimit());
        EXPECT_EQ(9990, dataNetwork.getImplicitTlsPort());
    }
}

}  // namespace
