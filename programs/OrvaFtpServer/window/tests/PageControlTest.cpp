// The Control page in a real sheet: start and stop of a real listening
// server with the state label, buttons and colours, the start's refusals,
// the apply question, the tray with its icons, tips and menu, the first
// paint's start-up switches and the exit question on every way of closing.
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../records/CommandId.h"
#include "../../server/OrvaFtpServer.h"
#include "../../server/ProgramIcons.h"
#include "../../server/tests/FtpTestClient.h"
#include "../PageControl.h"
#include "PageDriver.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Image/Image.h"

using namespace CommandId;
using namespace pagetest;

namespace {

// Drives the page against a real server listening on a free port, and checks labels, buttons, tray
// and message boxes together with the globals behind them. A test adjusts dataConfig, dataTls or
// isFirstPaint, calls open(), and then acts through clicks, WM_COMMAND messages or tray clicks
// handled on the sheet's own thread. Questions and menus are answered by responders, so the answer
// has to be set before the action that asks. SetUp makes the global ftpServer before the page
// opens, and TearDown deletes it only after the sheet's thread has ended.
const char* const STOPPED_TIP = "ORVA FTPサーバ　－停止－";
const char* const RUNNING_TIP = "ORVA FTPサーバ　－起動中－";
const char* const EXIT_QUESTION = "プログラムを終了してもよろしいですか？";

// A listening socket on a free loopback port (the port stays taken while it lives).
struct TakenPort {
    int fd = -1;
    int port = 0;
    TakenPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Left at zero, the port lets the kernel pick a free one and the address means all
        // interfaces; getsockname below reads back the port picked.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 1);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The port is stored in network byte order: 2121 (0x0849) read directly on a little-endian
        // machine would be 0x4908, which is 18696.
        port = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(fd); }
};

int freePort()
{
    TakenPort probe;
    // The number is copied out before the probe's destructor closes the socket, so the port is
    // free again for the server to bind.
    return probe.port;
}

// Counts the apply notifications the sheet sends it; a box of its own
// takes the keyboard.
struct ApplyCounter : orva3::windows::PropertyPage {
    int applies = 0;
    orva3::windows::EditBox box;
    int processInitDialog() override
    {
        // Made here because the box needs the page's window as its parent, and that exists only
        // once the dialog is being set up.
        box.create(window, 77, "", 10, 10, 100, 23);
        return 1;
    }
    int notifyApply(NMHDR*) override
    {
        ++applies;
        // 0 is PSNRET_NOERROR, the answer that lets an Apply go through.
        return 0;
    }
};

struct PageControlTest : RecordTest {
    PageControl page;
    ApplyCounter other;
    Sheet sheet;
    MessageBoxes boxes;
    Menus menus;
    // A writable array, since mkdtemp replaces the X's in place.
    char rootPattern[32] = "/tmp/orvacontrolXXXXXX";
    std::string root;
    HWND window = nullptr;

    // Runs once per test suite and fills the global icons that the tray test compares by handle.
    static void SetUpTestSuite()
    {
        const std::string res = std::string(ORVA_SOURCE_DIR) + "/dist/appProg/res/";
        iconTrayRunning.loadIconFromFile(nullptr, "C:" + res + "zeb2.ico", 0, 0, LR_DEFAULTSIZE);
        iconTrayStopped.loadIconFromFile(nullptr, "C:" + res + "zeb3.ico", 0, 0, LR_DEFAULTSIZE);
    }

    void SetUp() override
    {
        RecordTest::SetUp();
        root = mkdtemp(rootPattern);
        dataConfig.setPort(freePort());
        dataConfig.setRootDir("C:" + root);
        dataConfig.setControlTimeout(30);
        dataConfig.setDataTimeout(30);
        dataConfig.setUserNumber(5);
        // Keeps the first paint from acting on the start-up switches while other things are
        // tested; the first-paint test sets it to 1 before open().
        isFirstPaint = 0;
        isExitConfirmed = false;
        ftpServer = new OrvaFtpServer();
    }

    void open()
    {
        sheet.open({{&page, "制御"}, {&other, "その他"}});
        window = page.getWindow();
        ASSERT_NE(nullptr, window);
    }

    void TearDown() override
    {
        // Closing presses Cancel, which may bring up the exit question. A No left over from the
        // test would keep the sheet open, and close() would wait for its thread without end.
        boxes.answerWith(IDYES);
        sheet.close();
        delete ftpServer;
        ftpServer = nullptr;
        // rmdir removes only an empty folder, so a test that puts something into root has to
        // delete it itself.
        rmdir(root.c_str());
        // resetGlobals() leaves these two flags alone, so they are restored here for the tests
        // that follow.
        isFirstPaint = 1;
        isExitConfirmed = false;
        RecordTest::TearDown();
    }

    HWND item(int id) { return GetDlgItem(window, id); }
    std::string state() { return win32::testing::windowText(item(ID_STATE_VALUE)); }
    // Sends the command as a menu would, with no control handle, and then waits until whatever the
    // handler posted has been handled too.
    void command(int id)
    {
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
        sheet.settle();
    }
    bool accepts()
    {
        FtpTestClient client;
        // A connection alone is not enough: 220 is FTP's greeting for a new client, so a session
        // has really been opened.
        return client.open(dataConfig.getPort()) && client.reply() == 220;
    }
    // The state label is painted in the colour (a paint comes once the
    // window's queue is empty).
    bool paintedIn(COLORREF colour)
    {
        InvalidateRect(item(ID_STATE_VALUE), nullptr, TRUE);
        return waitUntil([&] { return win32::testing::controlColours(item(ID_STATE_VALUE)).text == colour; });
    }
};

TEST_F(PageControlTest, StartAndStopSwitchStateLabelButtonsAndColours)
{
    serverStateText = SERVER_STATE_STOPPED;
    open();
    // The stopped text ends in a full-width space, which makes it three characters long like the
    // running one; the comparison needs it.
    EXPECT_EQ("停止　", state());
    EXPECT_TRUE(paintedIn(RGB(255, 0, 0)));
    EXPECT_FALSE(IsWindowEnabled(item(ID_SERVER_STOP)));

    win32::testing::clickButton(item(ID_SERVER_START));
    EXPECT_EQ("起動中", state());
    EXPECT_EQ(SERVER_STATE_RUNNING, serverStateText);
    EXPECT_TRUE(paintedIn(RGB(0, 0, 255)));
    EXPECT_FALSE(IsWindowEnabled(item(ID_SERVER_START)));
    EXPECT_TRUE(IsWindowEnabled(item(ID_SERVER_STOP)));
    EXPECT_TRUE(accepts());
    // The settings are in seconds and the server's time-outs in milliseconds: 30 becomes 30000.
    EXPECT_EQ(dataConfig.getControlTimeout() * 1000, ftpServer->getSessionTimeout());
    EXPECT_EQ(dataConfig.getDataTimeout() * 1000, ftpServer->getDataTimeout());
    EXPECT_EQ(dataConfig.getUserNumber(), ftpServer->getMaxSessions());

    win32::testing::clickButton(item(ID_SERVER_STOP));
    EXPECT_EQ("停止　", state());
    EXPECT_TRUE(paintedIn(RGB(255, 0, 0)));
    EXPECT_FALSE(accepts());
    EXPECT_TRUE(IsWindowEnabled(item(ID_SERVER_START)));
    EXPECT_TRUE(boxes.taken().empty());
}

TEST_F(PageControlTest, StartRefusalsSayWhyAndLeaveTheServerStopped)
{
    // Lives until the end of the test, so its port is still in use when the second case tries to
    // start on it.
    TakenPort taken;
    struct Case {
        const char* name;
        // Spoils one setting just before the start. The lambdas capture by reference, so they use
        // the socket and path declared above.
        std::function<void()> arrange;
        const char* text;
    };
    const std::string missing = "C:/tmp/orva-no-such-root";
    const Case cases[] = {
        {"missing root", [&] { dataConfig.setRootDir(missing); }, "ルートディレクトリのパスが存在しません。"},
        {"port in use", [&] { dataConfig.setPort(taken.port); }, "FTPサーバが起動できませんでした。"},
        {"port 0 from the file", [&] { dataConfig.setPort(0); }, "ポート"},
        {"no time-out", [&] { dataConfig.setDataTimeout(0); }, "データコネクションタイムアウト"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back at the end of the round, so that a refusal comes from that case's setting and
        // not from an earlier one.
        const DataConfig saved = dataConfig;
        c.arrange();
        command(ID_SERVER_START);
        // taken() also empties the record, so the count covers this case's boxes only.
        const auto shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_NE(std::string::npos, shown[0].text.find(c.text)) << shown[0].text;
        EXPECT_EQ("ORVA FTPサーバ　エラー", shown[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), shown[0].type);
        EXPECT_EQ(window, shown[0].owner);
        EXPECT_EQ("停止　", state());
        EXPECT_TRUE(IsWindowEnabled(item(ID_SERVER_START)));
        dataConfig = saved;
    }
}

TEST_F(PageControlTest, StartWithTlsMakesTheCertificateOnceAndRefusesAKeyWithoutOne)
{
    // A folder of its own below root, holding neither certificate nor key at first, so the first
    // start has to make both.
    const std::filesystem::path files = std::filesystem::path(root) / "tls";
    std::filesystem::create_directory(files);
    dataTls.setEnabled(true);
    dataTls.setCertificateFile("C:" + (files / "server.crt").string());
    dataTls.setKeyFile("C:" + (files / "server.key").string());
    open();

    command(ID_SERVER_START);
    EXPECT_EQ("起動中", state());
    EXPECT_TRUE(ftpServer->isTlsOffered());
    EXPECT_TRUE(std::filesystem::exists(files / "server.crt"));
    // The time of writing serves as the witness: if the second start made a new key, the
    // comparison below would differ.
    const auto keyWritten = std::filesystem::last_write_time(files / "server.key");
    command(ID_SERVER_STOP);

    // Started again: the same certificate and key.
    command(ID_SERVER_START);
    EXPECT_EQ("起動中", state());
    EXPECT_EQ(keyWritten, std::filesystem::last_write_time(files / "server.key"));
    command(ID_SERVER_STOP);

    // A key whose certificate is gone is never replaced: no start.
    std::filesystem::remove(files / "server.crt");
    command(ID_SERVER_START);
    const auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].text.find("TLS")) << shown[0].text;
    EXPECT_EQ("停止　", state());
    EXPECT_FALSE(accepts());
    // The refused start must not leave a new certificate beside the old key either.
    EXPECT_FALSE(std::filesystem::exists(files / "server.crt"));

    // TLS off: the server starts without it.
    dataTls.setEnabled(false);
    command(ID_SERVER_START);
    EXPECT_EQ("起動中", state());
    EXPECT_FALSE(ftpServer->isTlsOffered());
    // Removed here, since TearDown's rmdir fails on a root that is not empty.
    std::filesystem::remove_all(files);
}

TEST_F(PageControlTest, UnappliedChangesAreAppliedFirstOnlyWhenTheAdministratorAgrees)
{
    open();
    // A sheet makes a page's window when the page is first shown, and only pages with a window are
    // asked to apply. Without this visit the counter would stay at 0 even after a Yes.
    sheet.showPage(1);
    sheet.showPage(0);
    isDirty = 1;
    boxes.answerWith(IDNO);
    command(ID_SERVER_START);
    auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("変更中の設定が適応されていません。適応してもよろしいですか？", shown[0].text);
    EXPECT_EQ("ORVA FTPサーバ　－確認－", shown[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), shown[0].type);
    // No gives up the start as well: nothing is applied and the server stays stopped.
    EXPECT_EQ(0, other.applies);
    EXPECT_EQ("停止　", state());

    // isDirty is still 1 from above, so the same command asks again; Yes applies once and then
    // starts.
    boxes.answerWith(IDYES);
    command(ID_SERVER_START);
    EXPECT_EQ(1, other.applies);
    EXPECT_EQ("起動中", state());
}

TEST_F(PageControlTest, TrayIconAndTipFollowTheStateAndTheMenuGreysWhatCannotBeDone)
{
    open();
    win32::testing::clickButton(item(ID_TO_TRAY));
    auto icons = win32::testing::trayIcons();
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(STOPPED_TIP, icons[0].tip);
    EXPECT_EQ(iconTrayStopped.getIcon(), icons[0].icon);
    EXPECT_FALSE(IsWindowVisible(sheet.window));

    // 0 is no command, as when a popup menu is dismissed, so opening the menu changes nothing.
    menus.choose(0);
    // The icon is registered for the page's window under the id ID_TO_TRAY, so these two values
    // pick it out.
    win32::testing::clickTrayIcon(window, ID_TO_TRAY, WM_RBUTTONDOWN);
    sheet.settle();
    auto items = menus.last();
    ASSERT_EQ(8u, items.size());
    // An id of 0 marks an entry whose id is not compared: the three separators and the last item.
    const std::vector<std::pair<std::string, UINT>> expected = {
        {"サーバ起動(&S)", ID_SERVER_START}, {"サーバ停止(&T)", ID_SERVER_STOP}, {"", 0},
        {"タスクトレイから出す(&O)", ID_RESTORE}, {"", 0}, {"終了する(&X)", ID_EXIT}, {"", 0}, {"キャンセル", 0}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first.empty(), items[i].separator);
        if (items[i].separator) continue;
        EXPECT_EQ(expected[i].first, items[i].text);
        if (expected[i].second != 0) {
            EXPECT_EQ(expected[i].second, items[i].id);
        }
    }
    // Stopped, the menu offers the start and greys the stop; after the start below, the two are
    // the other way round.
    EXPECT_FALSE(items[0].state & MFS_GRAYED);
    EXPECT_TRUE(items[1].state & MFS_GRAYED);
    EXPECT_EQ(window, menus.lastOwner());

    command(ID_SERVER_START);
    icons = win32::testing::trayIcons();
    // Still one icon: a change of state alters the icon already in the tray and adds no second
    // one.
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(RUNNING_TIP, icons[0].tip);
    EXPECT_EQ(iconTrayRunning.getIcon(), icons[0].icon);
    win32::testing::clickTrayIcon(window, ID_TO_TRAY, WM_RBUTTONDOWN);
    sheet.settle();
    items = menus.last();
    EXPECT_TRUE(items[0].state & MFS_GRAYED);
    EXPECT_FALSE(items[1].state & MFS_GRAYED);
    // "キャンセル" and the other mouse messages change nothing.
    win32::testing::clickTrayIcon(window, ID_TO_TRAY, WM_LBUTTONDOWN);
    sheet.settle();
    EXPECT_EQ(1u, win32::testing::trayIcons().size());
    EXPECT_FALSE(IsWindowVisible(sheet.window));

    command(ID_SERVER_STOP);
    EXPECT_EQ(STOPPED_TIP, win32::testing::trayIcons().at(0).tip);

    // A second instance's restore comes to the sheet, which hands it on.
    SendMessageA(sheet.window, WM_COMMAND, ID_RESTORE, 0);
    sheet.settle();
    EXPECT_TRUE(win32::testing::trayIcons().empty());
    EXPECT_TRUE(IsWindowVisible(sheet.window));

    // Minimising is separate from going to the tray: the window becomes iconic and no tray icon
    // appears.
    command(ID_MINIMIZE);
    EXPECT_TRUE(IsIconic(sheet.window));
    EXPECT_TRUE(win32::testing::trayIcons().empty());
}

TEST_F(PageControlTest, FirstPaintPutsTheWindowInTheTrayAndStartsTheServerOnce)
{
    dataConfig.setInitTaskIn(true);
    dataConfig.setInitStart(true);
    // Set before open(), because the first paint comes as soon as the sheet is shown.
    isFirstPaint = 1;
    open();
    // The first paint is handled on the other thread at a time of its own. The running tip on a
    // single icon shows that both switches have acted.
    ASSERT_TRUE(waitUntil([] {
        const auto icons = win32::testing::trayIcons();
        return icons.size() == 1 && icons[0].tip == RUNNING_TIP;
    }));
    EXPECT_FALSE(IsWindowVisible(sheet.window));
    EXPECT_EQ(0, isFirstPaint);
    EXPECT_TRUE(accepts());

    // Later paints do nothing more.
    SendMessageA(sheet.window, WM_COMMAND, ID_RESTORE, 0);
    InvalidateRect(window, nullptr, TRUE);
    sheet.settle();
    EXPECT_TRUE(win32::testing::trayIcons().empty());
    EXPECT_TRUE(IsWindowVisible(sheet.window));
    EXPECT_TRUE(boxes.taken().empty());
}

TEST_F(PageControlTest, WithoutATrayTheWindowComesBack)
{
    win32::testing::setTrayAvailable(false);
    open();
    win32::testing::clickButton(item(ID_TO_TRAY));
    EXPECT_TRUE(win32::testing::trayIcons().empty());
    // Had the window been hidden without an icon, there would be nothing left to click to bring it
    // back.
    EXPECT_TRUE(IsWindowVisible(sheet.window));
    // The person who asked hears why the window stayed.
    auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].text.find("タスクトレイがないため"));
    // The setting outlives the test, and later tests need the tray.
    win32::testing::setTrayAvailable(true);
}

// Every way of closing, asked or not, and the answer.
struct ExitCase {
    // Also becomes the test's name, with only its letters kept, so two cases must differ in their
    // letters.
    const char* name;
    bool confirmClose;
    bool dirty;
    // -1 can stand for WM_CLOSE because the PSBTN values are not negative.
    int how;  // PSBTN_OK, PSBTN_CANCEL, PSBTN_APPLYNOW, -1: WM_CLOSE, ID_EXIT
    int answer;
    const char* question;  // null: none asked
    bool closes;
};

// OK applies before it closes and Cancel does not, so with unapplied changes the two ask different
// questions.
const char* const APPLYING = "変更中の設定が適応されていません。\r\n\r\n変更内容を適応し、プログラムを終了してもよろしいですか？";
const char* const DISCARDING =
    "変更中の設定が適応されていません。\r\n\r\n変更内容を適応せずに、プログラムを終了してもよろしいですか？";

// The cases that are not asked still have No as their answer: a question shown by mistake would be
// recorded and would keep the window open.
const ExitCase exitCases[] = {
    {"OK, answered No", true, false, PSBTN_OK, IDNO, EXIT_QUESTION, false},
    {"OK with changes, answered Yes", true, true, PSBTN_OK, IDYES, APPLYING, true},
    {"Cancel with changes, answered No", true, true, PSBTN_CANCEL, IDNO, DISCARDING, false},
    {"close box, answered Yes", true, false, -1, IDYES, EXIT_QUESTION, true},
    {"tray menu's exit, answered No", true, false, ID_EXIT, IDNO, EXIT_QUESTION, false},
    {"Apply never asks", true, false, PSBTN_APPLYNOW, IDNO, nullptr, false},
    {"not asked: OK", false, true, PSBTN_OK, IDNO, nullptr, true},
    {"not asked: Cancel", false, false, PSBTN_CANCEL, IDNO, nullptr, true},
};

// Takes over the fixture's SetUp, TearDown and helpers, so a case runs with a fresh sheet and
// server.
struct PageControlExitTest : PageControlTest, ::testing::WithParamInterface<ExitCase> {};

TEST_P(PageControlExitTest, AsksAsTheSettingsSayAndNoKeepsTheWindowOpen)
{
    const ExitCase& c = GetParam();
    dataConfig.setConfirmClose(c.confirmClose);
    open();
    // Set after opening and without a real edit: only the flag decides which question is asked.
    isDirty = c.dirty ? 1 : 0;
    boxes.answerWith(c.answer);
    // Posted rather than sent, so the test thread does not wait inside a handler that may end the
    // sheet.
    if (c.how == -1)
        PostMessageA(sheet.window, WM_CLOSE, 0, 0);
    else if (c.how == ID_EXIT)
        PostMessageA(window, WM_COMMAND, ID_EXIT, 0);
    else
        sheet.press(c.how);
    if (c.closes) {
        EXPECT_TRUE(waitGone(sheet.window));
    } else {
        // settle() relies on a marker window that is destroyed when the sheet ends, so it is used
        // only where the sheet should stay; a closing sheet is waited for with waitGone().
        sheet.settle();
        EXPECT_TRUE(IsWindow(sheet.window));
    }
    const auto shown = boxes.taken();
    if (c.question == nullptr) {
        EXPECT_TRUE(shown.empty());
    } else {
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(c.question, shown[0].text);
        EXPECT_EQ("ORVA FTPサーバ　－確認－", shown[0].caption);
    }
    // The flag follows the outcome, not the question: it is also set when the program closes
    // without asking.
    EXPECT_EQ(c.closes, isExitConfirmed.load());
}

INSTANTIATE_TEST_SUITE_P(Closing, PageControlExitTest, ::testing::ValuesIn(exitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) name += *p;
                             return name;
                         });

}  // namespace

namespace {

// No to the exit question leaves the window as it was: the page the person
// was on stays shown, with the keyboard where it was.
TEST_F(PageControlTest, NoToTheExitQuestionKeepsThePageAndTheFocus)
{
    dataConfig.setConfirmClose(true);
    open();
    sheet.showPage(1);
    // With TRUE as the last argument, the message takes a window handle and moves the focus on the
    // sheet's own thread; the focus belongs to a thread, so the test thread could not simply set
    // it.
    SendMessageA(other.getWindow(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(other.box.getHwnd()), TRUE);
    ASSERT_EQ(other.box.getHwnd(), sheet.focused());
    boxes.answerWith(IDNO);
    sheet.press(PSBTN_OK);
    // press() only posts the button, so this waits until the question has been asked and answered.
    sheet.settle();
    ASSERT_EQ(1u, boxes.taken().size());
    EXPECT_TRUE(IsWindow(sheet.window));
    // A sheet brings forward a page that refuses its apply with PSNRET_INVALID. These checks
    // notice a No that moves the person to another page.
    EXPECT_EQ(other.getWindow(), reinterpret_cast<HWND>(SendMessageA(sheet.window, PSM_GETCURRENTPAGEHWND, 0, 0)));
    EXPECT_TRUE(IsWindowVisible(other.getWindow()));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(other.box.getHwnd(), sheet.focused());
}

}  // namespace
