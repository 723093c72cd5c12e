// The whole program in this process, driven through its settings window:
// the Control page's start and stop with clients between, the tray and its
// menu, the exit question, the Settings and Network pages' Apply, the Log page, a
// second instance of the real program, an exception in a window procedure
// and a missing initial file.
#include <sys/stat.h>
#include <win32/session.h>

#include <stdexcept>

#include "../../programs/OrvaFtpServer/records/CommandId.h"
#include "../../programs/OrvaFtpServer/server/OrvaFtpServer.h"
#include "../../programs/OrvaFtpServer/services/ProgramGlobals.h"
#include "../../programs/OrvaFtpServer/server/tests/FtpTestClient.h"
#include "../../programs/OrvaFtpServer/main/WinMain.h"
#include "../../programs/OrvaFtpServer/records/AccessConfig.h"
#include "../../programs/OrvaFtpServer/records/AccessNetwork.h"
#include "ProgramFixture.h"

using namespace CommandId;
using programtest::ProgramTest;
using programtest::TreeSpec;

namespace {

const char* const RUNNING_TIP = "ORVA FTPサーバ　－起動中－";
const char* const STOPPED_TIP = "ORVA FTPサーバ　－停止－";
const char* const EXIT_QUESTION = "プログラムを終了してもよろしいですか？";

// Without settings the harness's own apply: the server starts by itself and closing asks first.
// Tests that need it stopped pass initStart as FALSE.
TreeSpec aliceTree(std::map<std::string, std::string> config = {})
{
    TreeSpec spec;
    spec.accounts.push_back({"alice", "alice-pass", 1, "/", ""});
    spec.config = std::move(config);
    return spec;
}

bool logIn(FtpTestClient& client, int port)
{
    return client.open(port) && client.reply() == 220 && client.command("USER alice") == 331 &&
           client.command("PASS alice-pass") == 230;
}

std::vector<win32::testing::TrayIcon> trayIcons()
{
    return win32::testing::trayIcons();
}

// Polls, because the tip changes on the program's thread. Exactly one icon must be there, so a
// leftover second one fails as well.
bool trayTipIs(const char* tip)
{
    return pagetest::waitUntil([tip] {
        const auto icons = trayIcons();
        return icons.size() == 1 && icons[0].tip == tip;
    });
}

// Tells whether a file was written anew: one put in its place has another number even when the
// text is the same. A missing file gives 0.
ino_t inodeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

bool hasCode(const std::vector<DataLog>& records, const char* code)
{
    for (const DataLog& record : records)
        if (record.getCode() == code) return true;
    return false;
}

}  // namespace

TEST_F(ProgramTest, ServerStartsAtFirstPaintAndStopThenStartServesAgain)
{
    layOut(aliceTree());
    ASSERT_NE(nullptr, start());
    // Nobody has clicked start yet; initStart alone brings the server up.
    ASSERT_TRUE(serving());
    const HWND page = showPage(programtest::CONTROL);
    EXPECT_EQ("起動中", win32::testing::windowText(control(page, ID_STATE_VALUE)));
    EXPECT_FALSE(IsWindowEnabled(control(page, ID_SERVER_START)));

    FtpTestClient before;
    ASSERT_TRUE(logIn(before, tree.port));
    win32::testing::clickButton(control(page, ID_SERVER_STOP));
    // Checked with no settle between, so the page must have finished the stop when the click
    // returns.
    EXPECT_EQ("停止　", win32::testing::windowText(control(page, ID_STATE_VALUE)));
    EXPECT_NE(200, before.command("NOOP")) << "the stop disconnects a logged-in client";
    FtpTestClient refused;
    // The connection itself must fail, not only the greeting.
    EXPECT_FALSE(refused.open(tree.port));
    EXPECT_TRUE(IsWindowEnabled(control(page, ID_SERVER_START)));
    EXPECT_FALSE(IsWindowEnabled(control(page, ID_SERVER_STOP)));

    win32::testing::clickButton(control(page, ID_SERVER_START));
    FtpTestClient after;
    // Tried once and without waiting: the port must accept clients as soon as the start's click
    // returns.
    EXPECT_TRUE(logIn(after, tree.port));
    EXPECT_EQ("起動中", win32::testing::windowText(control(page, ID_STATE_VALUE)));
    after.close();

    EXPECT_EQ(1, finish(PSBTN_OK));
    // The question came once and got Yes, the answer boxes gives unless told otherwise.
    EXPECT_EQ(1, boxes.count(EXIT_QUESTION));
    // The window's records around the Control page's; the server still
    // running when the window closed is recorded as stopped at the end.
    std::vector<std::string> seen;
    for (const DataLog& record : logRecords()) {
        const std::string code = record.getCode();
        if (code == "C2000001" || code == "C2000002" || code == "C2000018" || code == "C2000019")
            seen.push_back(code);
    }
    // In order: the window opens, the server starts by itself, the stop button, the start button,
    // the window closes, and the running server is stopped last.
    EXPECT_EQ((std::vector<std::string>{"C2000001", "C2000018", "C2000019", "C2000018", "C2000002", "C2000019"}),
              seen);
}

TEST_F(ProgramTest, TrayAtStartThenOutThroughItsMenuAndBackByDoubleClick)
{
    // Only initTaskIn is set, so the server still starts by itself while the window goes to the
    // tray.
    layOut(aliceTree({{"initTaskIn", "TRUE"}}));
    ASSERT_NE(nullptr, start());
    // Into the tray first, stopped, then the start turns the icon.
    ASSERT_TRUE(trayTipIs(RUNNING_TIP));
    EXPECT_FALSE(IsWindowVisible(sheet));
    const HWND page = showPage(programtest::CONTROL);
    const auto icon = trayIcons().at(0);
    // The icon belongs to the Control page and not to the sheet, so the simulated clicks below go
    // to the page.
    EXPECT_EQ(page, icon.window);
    EXPECT_EQ(static_cast<UINT>(ID_TO_TRAY), icon.id);
    EXPECT_EQ(trayCallbackMessage, icon.callbackMessage);

    // The menu greys the start while the server runs; its stop is taken.
    menus.choose(ID_SERVER_STOP);
    win32::testing::clickTrayIcon(page, ID_TO_TRAY, WM_RBUTTONDOWN);
    settle();
    const auto items = menus.last();
    // Eight entries with Cancel last; 0 is the start and 1 the stop. Their states are those of the
    // moment the menu opened, before the choice took effect.
    ASSERT_EQ(8u, items.size());
    EXPECT_EQ("サーバ起動(&S)", items[0].text);
    EXPECT_TRUE(items[0].state & MFS_GRAYED);
    EXPECT_FALSE(items[1].state & MFS_GRAYED);
    EXPECT_EQ("キャンセル", items[7].text);
    // The chosen stop has run by now, and the same icon shows the new state.
    EXPECT_TRUE(trayTipIs(STOPPED_TIP));

    menus.choose(ID_RESTORE);
    win32::testing::clickTrayIcon(page, ID_TO_TRAY, WM_RBUTTONDOWN);
    settle();
    // Coming back takes the icon away as well as showing the window; both are checked on each way
    // out of the tray.
    EXPECT_TRUE(trayIcons().empty());
    EXPECT_TRUE(IsWindowVisible(sheet));

    win32::testing::clickButton(control(page, ID_TO_TRAY));
    EXPECT_EQ(1u, trayIcons().size());
    EXPECT_FALSE(IsWindowVisible(sheet));
    // A double click restores directly, with no menu to answer.
    win32::testing::clickTrayIcon(page, ID_TO_TRAY, WM_LBUTTONDBLCLK);
    settle();
    EXPECT_TRUE(trayIcons().empty());
    EXPECT_TRUE(IsWindowVisible(sheet));

    // Without a tray the window never becomes invisible.
    win32::testing::setTrayAvailable(false);
    // The button finds no tray to go to, so hiding the window would leave no way back to it.
    win32::testing::clickButton(control(page, ID_TO_TRAY));
    EXPECT_TRUE(trayIcons().empty());
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(1, finish(PSBTN_OK));
}

TEST_F(ProgramTest, ClosingAsksWhenConfirmCloseIsSetAndNoKeepsTheProgramRunning)
{
    layOut(aliceTree({{"initStart", "FALSE"}}));
    ASSERT_NE(nullptr, start());
    // Holds for the four requests to close that follow, until the answer is set to Yes.
    boxes.answerQuestions(IDNO);
    PostMessageA(sheet, WM_CLOSE, 0, 0);
    // The marker waits behind the close in the queue, so the question has been asked and answered
    // before the next request goes out.
    settle();
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    settle();
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    settle();
    // The tray menu's exit closes as the close box does.
    const HWND page = showPage(programtest::CONTROL);
    // Sent to the Control page, where the tray menu's commands arrive.
    SendMessageA(page, WM_COMMAND, ID_EXIT, 0);
    settle();
    EXPECT_TRUE(running());
    EXPECT_TRUE(IsWindow(sheet));
    // One question for each request: the close box, Cancel, OK and the menu's exit. The list is
    // not emptied, so the last close makes it 5.
    EXPECT_EQ(4, boxes.count(EXIT_QUESTION));
    // A No must leave the flag clear, since the log reader stops at once while it is set.
    EXPECT_FALSE(isExitConfirmed);

    boxes.answerQuestions(IDYES);
    EXPECT_EQ(1, finish(-1));
    EXPECT_EQ(5, boxes.count(EXIT_QUESTION));
}

TEST_F(ProgramTest, ClosingDoesNotAskWhenConfirmCloseIsOff)
{
    layOut(aliceTree({{"confirmClose", "FALSE"}}));
    ASSERT_NE(nullptr, start());
    EXPECT_EQ(1, finish(PSBTN_CANCEL));
    // No box of any kind, not merely no exit question.
    EXPECT_TRUE(boxes.taken().empty());
}

TEST_F(ProgramTest, TheSessionEndClosesWithoutTheQuestionAlsoUnderAnOpenDialogAsCancelDoes)
{
    layOut(aliceTree({{"initStart", "FALSE"}}));
    // Taken before the program runs, to show below that the exit wrote the accounts anew although
    // none was changed.
    const ino_t accountsBefore = inodeOf(tree.account);
    ASSERT_NE(nullptr, start());
    // An applied setting is written at exit; one still on its page is not.
    const HWND settings = showPage(programtest::SETTINGS);
    pagetest::setText(control(settings, ID_USER_NUMBER_BOX), "7");
    EXPECT_NE(0, SendMessageA(sheet, PSM_APPLY, 0, 0));
    // Left in the box without Apply. Reading 7 and not 9 at the end proves that the session's end
    // drops what is still on a page.
    pagetest::setText(control(settings, ID_USER_NUMBER_BOX), "9");

    // An end of the session that was called off changes nothing.
    PostMessageA(sheet, WM_ENDSESSION, FALSE, 0);
    // Had the false end closed the program, it would be gone after this and the next check would
    // fail.
    settle();
    EXPECT_TRUE(running());

    const HWND users = showPage(programtest::USERS);
    // Leaves the dialog open on purpose, so that the end of the session finds the program inside
    // the dialog's own message loop.
    pagetest::clickLater(control(users, ID_ADD));
    const HWND dialog = pagetest::waitForDialog(programTitle + "　－ユーザ情報－");
    ASSERT_NE(nullptr, dialog);
    PostMessageA(sheet, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    // Waits without pressing anything: the posted message alone has to close the dialog, the sheet
    // and WinMain.
    EXPECT_EQ(1, waitExit());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(0, boxes.count(EXIT_QUESTION));
    // Checked before logRecords() below, which clears the flag once the program has ended.
    EXPECT_TRUE(isExitConfirmed);

    DataConfig written;
    AccessConfig reader;
    ASSERT_EQ(0, reader.read(programtest::win32Path(tree.config), written));
    EXPECT_EQ(7, written.getUserNumber());
    EXPECT_NE(accountsBefore, inodeOf(tree.account));
    EXPECT_TRUE(hasCode(logRecords(), "C2000002"));
}

TEST_F(ProgramTest, SettingsPageRefusesPortZeroAndEmptyRootAndKeepsTheOldValues)
{
    layOut(aliceTree({{"initStart", "FALSE"}}));
    ASSERT_NE(nullptr, start());
    // A copy of the settings as loaded, to compare with after each refusal.
    const DataConfig loaded = dataConfig;
    const HWND page = showPage(programtest::SETTINGS);
    const HWND portBox = control(page, ID_PORT_BOX);
    const HWND rootBox = control(page, ID_ROOT_BOX);

    pagetest::setText(portBox, "0");
    // Zero means that a page refused its values.
    EXPECT_EQ(0, SendMessageA(sheet, PSM_APPLY, 0, 0));
    // Taking the boxes empties the list, so the next refusal is counted on its own.
    auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].text.find("ポート")) << shown[0].text;
    EXPECT_EQ("ORVA FTPサーバ　エラー", shown[0].caption);
    EXPECT_EQ(loaded.getPort(), dataConfig.getPort());

    // This port is valid, so only the empty root can be the reason for the refusal.
    pagetest::setText(portBox, std::to_string(loaded.getPort() + 1));
    pagetest::setText(rootBox, "");
    EXPECT_EQ(0, SendMessageA(sheet, PSM_APPLY, 0, 0));
    shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].text.find("ルートディレクトリ")) << shown[0].text;
    // The valid port was not taken over either: the page applies its values together or not at
    // all.
    EXPECT_EQ(loaded.getPort(), dataConfig.getPort());
    EXPECT_EQ(loaded.getRootDir(), dataConfig.getRootDir());

    // The Control page's start applies first, and a refused Apply starts nothing.
    const HWND controlPage = showPage(programtest::CONTROL);
    win32::testing::clickButton(control(controlPage, ID_SERVER_START));
    EXPECT_EQ("停止　", win32::testing::windowText(control(controlPage, ID_STATE_VALUE)));
    // Half a second is enough, because the wait for a server that must not come lasts its full
    // time.
    EXPECT_FALSE(serving(500));

    // OK with the refused values keeps the program running.
    boxes.taken();
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    settle();
    EXPECT_TRUE(running());
    EXPECT_FALSE(isExitConfirmed);
    // The box of the refused start was taken out before, so this one comes from OK.
    EXPECT_EQ(1, boxes.count("ルートディレクトリ"));

    // Cancel ends it; config.xml keeps what it held.
    EXPECT_EQ(1, finish(PSBTN_CANCEL));
    DataConfig written;
    AccessConfig reader;
    reader.read(programtest::win32Path(tree.config), written);
    EXPECT_EQ(loaded.getPort(), written.getPort());
    EXPECT_EQ(loaded.getRootDir(), written.getRootDir());
}

TEST_F(ProgramTest, AppliedSettingsAreWrittenAtExitAndReloadEqual)
{
    layOut(aliceTree({{"initStart", "FALSE"}}));
    const std::string accountsBefore = programtest::readFile(tree.account);
    ASSERT_NE(nullptr, start());
    // Copied before the edits; the fields not touched on the page are compared with it after the
    // exit.
    const DataConfig loaded = dataConfig;
    const HWND page = showPage(programtest::SETTINGS);
    pagetest::setText(control(page, ID_USER_NUMBER_BOX), "7");
    // The click turns the switch over, and it is read back as on.
    win32::testing::clickButton(control(page, ID_INIT_TASK_IN));
    // No Apply comes before this: OK applies the page itself and then closes.
    EXPECT_EQ(1, finish(PSBTN_OK));

    DataConfig written;
    AccessConfig reader;
    ASSERT_EQ(0, reader.read(programtest::win32Path(tree.config), written));
    EXPECT_EQ(7, written.getUserNumber());
    EXPECT_TRUE(written.isInitTaskIn());
    // From here on the values were not touched and must pass through loading and writing
    // unchanged.
    EXPECT_EQ(loaded.getPort(), written.getPort());
    EXPECT_EQ(loaded.getRootDir(), written.getRootDir());
    EXPECT_EQ(loaded.getDataDir(), written.getDataDir());
    EXPECT_EQ(loaded.getControlTimeout(), written.getControlTimeout());
    EXPECT_EQ(loaded.getDataTimeout(), written.getDataTimeout());
    EXPECT_EQ(loaded.isFailure(), written.isFailure());
    EXPECT_EQ(loaded.isConfirmClose(), written.isConfirmClose());
    EXPECT_EQ(loaded.isInitStart(), written.isInitStart());
    // account.xml was written anew with the same accounts.
    const std::string accountsAfter = programtest::readFile(tree.account);
    EXPECT_NE(std::string::npos, accountsAfter.find("<name>alice</name>"));
    // Both sides ask whether the file lacks a password element, so the accounts must be written in
    // the same form in which they were read.
    EXPECT_EQ(accountsBefore.find("<password>") == std::string::npos,
              accountsAfter.find("<password>") == std::string::npos);
}

TEST_F(ProgramTest, NetworkPageApplyReachesTheServerAtOnceAndIsWrittenAtExitARefusalKeepsThePage)
{
    layOut(aliceTree({{"initStart", "FALSE"}}));
    ASSERT_NE(nullptr, start());
    const HWND page = showPage(programtest::NETWORK);
    pagetest::setText(control(page, ID_DOWNLOAD_LIMIT_BOX), "256");
    pagetest::setText(control(page, ID_PASSIVE_ADDRESS_BOX), "203.0.113.9");
    // Turns the switch off, as the value read back at the end shows.
    win32::testing::clickButton(control(page, ID_UTF8_NAMES));
    // The implicit port may not be the server's own while implicit FTPS is on.
    win32::testing::clickButton(control(page, ID_IMPLICIT_ENABLE));
    // This is the port the control connection uses, so the two would collide.
    pagetest::setText(control(page, ID_IMPLICIT_PORT_BOX), std::to_string(tree.port));
    EXPECT_FALSE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    EXPECT_EQ(1, boxes.count("暗黙のFTPSのポート"));
    // The limit of 256 was valid but must not reach the server while another field is refused.
    EXPECT_EQ(0, ftpServer->getSpeedLimit()->getDownload());
    pagetest::setText(control(page, ID_IMPLICIT_PORT_BOX), "9990");
    EXPECT_TRUE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    // The server is not running here; the limit goes straight into its object, without a start or
    // an exit between.
    EXPECT_EQ(256, ftpServer->getSpeedLimit()->getDownload());
    EXPECT_EQ(1, finish(PSBTN_OK));

    DataNetwork written;
    AccessNetwork reader;
    // The network settings have a file of their own beside config.xml, written at the exit.
    ASSERT_EQ(0, reader.read(programtest::win32Path(tree.data + "/cnf/network.xml"), written));
    EXPECT_EQ(256, written.getDownloadLimit());
    EXPECT_EQ("203.0.113.9", written.getPassiveAddress());
    EXPECT_FALSE(written.isUtf8Names());
    EXPECT_TRUE(written.isImplicitTlsEnabled());
    EXPECT_EQ(9990, written.getImplicitTlsPort());
    // This field was left alone on the page and comes through with the value it had.
    EXPECT_EQ(49152, written.getPassivePortFirst());
}

TEST_F(ProgramTest, LogPageShowsEveryRecordTheSessionsWroteAlsoWithinOneMillisecond)
{
    layOut(aliceTree());
    ASSERT_NE(nullptr, start());
    ASSERT_TRUE(serving());
    const HWND page = showPage(programtest::LOG);
    const HWND table = control(page, ID_LOG_LIST);
    {
        FtpTestClient client;
        ASSERT_TRUE(logIn(client, tree.port));
        // Pipelined: the server logs them as fast as it can.
        std::string burst;
        // One hundred commands of 6 bytes, 600 in all, sent without waiting for replies.
        for (int i = 0; i < 100; ++i) burst += "NOOP\r\n";
        // send() adds a line end itself, so the last two bytes are cut off; otherwise an empty
        // command would follow the hundredth.
        ASSERT_TRUE(client.send(burst.substr(0, burst.size() - 2)));
        // Each command must still get its own reply, or the count comes out short and the test
        // stops here.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(200, client.reply());
        EXPECT_EQ(221, client.command("QUIT"));
    }
    // Every record of the file, in file order, once; the session's last
    // record is written before its reply, so it is in the file now.
    std::vector<DataLog> records;
    // The file is read again on each try, since both it and the table may still grow. Waiting for
    // C2000006 keeps equal counts in the middle of the session from passing.
    ASSERT_TRUE(pagetest::waitUntil([&] {
        records = logRecords();
        return !records.empty() && hasCode(records, "C2000006") &&
               pagetest::rowCount(table) == static_cast<int>(records.size());
    })) << pagetest::rowCount(table) << " rows for " << records.size() << " records";
    int sameMillisecond = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].getCode(), pagetest::cell(table, static_cast<int>(i), 2));
        EXPECT_EQ(records[i].getLoging(), pagetest::cell(table, static_cast<int>(i), 1));
        EXPECT_EQ(records[i].getMessage(), pagetest::cell(table, static_cast<int>(i), 3));
        // Made with the same call for the table and the neighbouring record, so equal text means
        // the same millisecond.
        const std::string when = records[i].getDateTime().toString("", "", "", "");
        EXPECT_EQ(when, pagetest::cell(table, static_cast<int>(i), 0));
        if (i > 0 && when == records[i - 1].getDateTime().toString("", "", "", "")) ++sameMillisecond;
    }
    // Without a shared time the burst would not have tried the case this test is for.
    EXPECT_GT(sameMillisecond, 0) << "no two records shared a millisecond";

    // Clear: only what is written afterwards shows.
    win32::testing::clickButton(control(page, ID_LOG_CLEAR));
    EXPECT_EQ(0, pagetest::rowCount(table));
    win32::testing::clickButton(control(showPage(programtest::CONTROL), ID_SERVER_STOP));
    // The client has quit, so the stop adds just one record. The table's window is kept from
    // before and still fills while another tab shows.
    EXPECT_TRUE(pagetest::waitUntil([&] { return pagetest::rowCount(table) == 1; }));
    EXPECT_EQ("C2000019", pagetest::cell(table, 0, 2));
    EXPECT_EQ(1, finish(PSBTN_OK));
}

TEST_F(ProgramTest, SecondInstanceRestoresTheFirstFromTheTrayAndEndsWithOneWritingNothing)
{
    layOut(aliceTree({{"initTaskIn", "TRUE"}}));
    ASSERT_NE(nullptr, start());
    ASSERT_TRUE(trayTipIs(RUNNING_TIP));
    ASSERT_FALSE(IsWindowVisible(sheet));
    // Text and inodes are taken before the second instance runs, so that both a changed file and
    // one rewritten with equal text are noticed.
    const std::string configBefore = programtest::readFile(tree.config);
    const ino_t configFile = inodeOf(tree.config);
    const ino_t accountFile = inodeOf(tree.account);
    const ino_t failureFile = inodeOf(tree.failure);

    // The real program from the same bin folder.
    const std::string second = tree.bin + "/OrvaFtpServer";
    programtest::writeFile(second, programtest::readFile(ORVA_PROGRAM));
    // writeFile() creates a plain file without the execute permission, which the start needs.
    chmod(second.c_str(), 0755);
    // The child inherits the runtime folder and the desktop through the environment and so finds
    // the first instance. The call returns when it has ended, and its exit code is 1.
    EXPECT_EQ(1, programtest::runProcess({second}, tree.bin, nullptr));

    settle();
    EXPECT_TRUE(trayIcons().empty()) << "the first instance left the tray";
    EXPECT_TRUE(IsWindowVisible(sheet));
    // Equal inodes show that the second instance did not replace the files, not even with the same
    // content.
    EXPECT_EQ(configFile, inodeOf(tree.config));
    EXPECT_EQ(accountFile, inodeOf(tree.account));
    EXPECT_EQ(failureFile, inodeOf(tree.failure));
    EXPECT_EQ(configBefore, programtest::readFile(tree.config));
    EXPECT_TRUE(hasCode(logRecords(), "C2000003"));
    // The first instance's server goes on serving through all this.
    EXPECT_TRUE(serving());
    EXPECT_EQ(1, finish(PSBTN_OK));
    EXPECT_NE(configFile, inodeOf(tree.config)) << "the first instance writes its files at exit";
}

namespace {
// The page's former procedure, kept outside the function because a window procedure has no
// argument for it.
WNDPROC pageProcedure = nullptr;
constexpr UINT THROW_MESSAGE = WM_APP + 99;

LRESULT CALLBACK throwingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the test's own message throws; the others go to the former procedure, so the page works
    // as before.
    if (message == THROW_MESSAGE) throw std::runtime_error("a window procedure failed");
    return CallWindowProcA(pageProcedure, window, message, wParam, lParam);
}
}  // namespace

TEST_F(ProgramTest, AnExceptionFromAWindowProcedureIsLoggedAndTheShutdownStillRuns)
{
    layOut(aliceTree());
    ASSERT_NE(nullptr, start());
    ASSERT_TRUE(serving());
    const ino_t configFile = inodeOf(tree.config);
    const HWND page = showPage(programtest::CONTROL);
    // The call returns the procedure it replaces, which has to be called for the page's other
    // messages.
    pageProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&throwingProcedure)));
    // Posted, so the exception rises out of the program's message loop and not within a call the
    // test thread is waiting on.
    PostMessageA(page, THROW_MESSAGE, 0, 0);
    // The exit code equals that of a normal end; the records below tell the two apart.
    EXPECT_EQ(1, waitExit());
    const auto records = logRecords();
    EXPECT_TRUE(hasCode(records, "C4000002"));
    // The window did not close in the usual way, so the record of its closing is missing.
    EXPECT_FALSE(hasCode(records, "C2000002"));
    EXPECT_NE(configFile, inodeOf(tree.config)) << "the shutdown wrote the files";
    FtpTestClient client;
    EXPECT_FALSE(client.open(tree.port)) << "the shutdown stopped the server";
}

TEST_F(ProgramTest, MissingInitialFileShowsTheFatalBoxAndEndsWithZero)
{
    layOut(aliceTree());
    // Removed after the layout and before the start, so this is the one thing that differs from a
    // tree that works.
    ASSERT_EQ(0, ::remove((tree.program + "/cnf/initial.xml").c_str()));
    // Called on the test thread: it returns without a settings window to drive, and boxes answers
    // the fatal box at once. As start() was not used, TearDown has no thread to end.
    EXPECT_EQ(0, WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
    const auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("ORVA FTPサーバ　致命的なエラー", shown[0].caption);
    EXPECT_NE(std::string::npos, shown[0].text.find("構成ファイルが存在しません。"));
    // There is no window yet that could own the box.
    EXPECT_EQ(nullptr, shown[0].owner);
    struct stat info {};
    // stat must fail: the program ended before it created its log file.
    EXPECT_NE(0, stat(tree.log.c_str(), &info)) << "nothing was logged";
}
