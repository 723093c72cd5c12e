// The whole program in this process, through its Users, Failure-rules and
// Sessions pages: an account added in its dialog logs in with a real FTP
// client once applied (a disabled one does not), failure rules added on
// their page answer or drop requests as set, and a session listed on the
// Sessions page is cut off from its menu (record 2000023).
#include <unistd.h>

#include "../../programs/OrvaFtpServer/records/CommandId.h"
#include "../../programs/OrvaFtpServer/services/ProgramGlobals.h"
#include "../../programs/OrvaFtpServer/server/tests/FtpTestClient.h"
#include "../../programs/OrvaFtpServer/records/AccessAccount.h"
#include "../../programs/OrvaFtpServer/records/AccessFailure.h"
#include "ProgramFixture.h"

using namespace CommandId;
using programtest::ProgramTest;
using programtest::TreeSpec;

namespace {

const std::string ACCOUNT_DIALOG = programTitle + "　－ユーザ情報－";
const std::string RULE_DIALOG = programTitle + "　－障害情報－";

// The server stays stopped at first, because the Users page is locked while it runs and accounts
// must be added before startServer().
TreeSpec stoppedAliceTree()
{
    TreeSpec spec;
    spec.accounts.push_back({"alice", "alice-pass", 1, "/", ""});
    spec.config = {{"initStart", "FALSE"}};
    return spec;
}

// Logs in with Python's ftplib and lists the home folder: "ok", or the
// reply that refused the login.
std::string ftplibLogin(int port, const std::string& user, const std::string& password)
{
    // User and password reach the script as arguments and not as part of its text, so the quote in
    // "dave's pass" needs no escaping. A refusal such as "530 ..." is cut to "530"; another
    // exception ends Python with code 1 and comes back as "failed 1".
    const std::string script =
        "import ftplib, sys\n"
        "ftp = ftplib.FTP()\n"
        "ftp.connect('127.0.0.1', int(sys.argv[1]), timeout=20)\n"
        "try:\n"
        "    ftp.login(sys.argv[2], sys.argv[3])\n"
        "    ftp.nlst()\n"
        "    print('ok')\n"
        "except ftplib.error_perm as refused:\n"
        "    print(str(refused)[:3])\n"
        "ftp.close()\n";
    std::string output;
    const int code = programtest::runProcess({ORVA_PYTHON, "-c", script, std::to_string(port), user, password},
                                             "", &output);
    if (code != 0) return "failed " + std::to_string(code);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// Stops at the first reply that differs from the expected one; on success the client stays
// connected and logged in for the caller.
bool logIn(FtpTestClient& client, int port)
{
    return client.open(port) && client.reply() == 220 && client.command("USER alice") == 331 &&
           client.command("PASS alice-pass") == 230;
}

// Keeps the order of the log, which lets a caller compare the found records by position.
std::vector<DataLog> withCode(const std::vector<DataLog>& records, const std::string& code)
{
    std::vector<DataLog> found;
    for (const DataLog& record : records)
        if (record.getCode() == code) found.push_back(record);
    return found;
}

struct ProgramRecordPagesTest : ProgramTest {
    // Runs the page command that opens a dialog; the dialog, set up.
    HWND dialogFrom(HWND page, int id, const std::string& caption)
    {
        // Clicked without waiting for the command to end: the dialog opens inside it, and a
        // waiting test thread could not fill it in.
        pagetest::clickLater(control(page, id));
        return pagetest::waitForDialog(caption);
    }

    void finishDialog(HWND dialog)
    {
        win32::testing::clickButton(control(dialog, ID_OK));
        // A dialog that stays open fails the test here and not at a later row count.
        ASSERT_TRUE(pagetest::waitGone(dialog));
        // The page's handler goes on after the dialog is gone; callers may count rows once this
        // returns.
        settle();
    }

    void addAccount(HWND page, const std::string& name, const std::string& password, int status)
    {
        HWND dialog = dialogFrom(page, ID_ADD, ACCOUNT_DIALOG);
        ASSERT_NE(nullptr, dialog);
        pagetest::setText(control(dialog, ID_USER_BOX), name);
        pagetest::setText(control(dialog, ID_PASSWORD_BOX), password);
        pagetest::setText(control(dialog, ID_USER_DIR_BOX), "/");
        // status serves as the item's index and is also the value stored: dave's item 1 is read
        // back as status 1, erin's item 0 as status 0.
        win32::testing::selectComboItem(control(dialog, ID_STATUS_COMBO), status);
        finishDialog(dialog);
    }

    // Response type 0 answers with the code and the message, type 1 sends no reply, so its caller
    // leaves both empty.
    void addRule(HWND page, const std::string& method, int responseType, const std::string& code,
                 const std::string& message)
    {
        HWND dialog = dialogFrom(page, ID_ADD, RULE_DIALOG);
        ASSERT_NE(nullptr, dialog);
        pagetest::setText(control(dialog, ID_NAME_BOX), "rule " + method);
        win32::testing::selectComboItem(control(dialog, ID_REQUEST_TYPE_COMBO), 7);
        pagetest::setText(control(dialog, ID_METHOD_BOX), method);
        win32::testing::selectComboItem(control(dialog, ID_RESPONSE_TYPE_COMBO), responseType);
        // Set as text and not by index, so a code need not be an item of the list.
        pagetest::setText(control(dialog, ID_CODE_COMBO), code);
        pagetest::setText(control(dialog, ID_MESSAGE_BOX), message);
        finishDialog(dialog);
    }

    void startServer()
    {
        const HWND page = showPage(programtest::CONTROL);
        win32::testing::clickButton(control(page, ID_SERVER_START));
        settle();
        // Waits for a greeting on the port, so a test can log in right after this.
        ASSERT_TRUE(serving());
    }
};

TEST_F(ProgramRecordPagesTest, AnAccountAddedOnTheUsersPageLogsInOnceAppliedADisabledOneDoesNot)
{
    layOut(stoppedAliceTree());
    ASSERT_NE(nullptr, start());
    const HWND page = showPage(programtest::USERS);
    addAccount(page, "dave", "dave's pass", 1);
    addAccount(page, "erin", "erin-pass", 0);
    // alice from the tree, plus the two just added.
    EXPECT_EQ(3, pagetest::rowCount(control(page, ID_ACCOUNT_LIST)));
    EXPECT_FALSE(dataAccountList.exists("dave"));  // not before Apply
    // PSM_APPLY answers nonzero when the pages accepted their values, zero when one refused.
    EXPECT_NE(0, SendMessageA(sheet, PSM_APPLY, 0, 0));

    startServer();
    EXPECT_EQ("ok", ftplibLogin(tree.port, "dave", "dave's pass"));
    EXPECT_EQ("530", ftplibLogin(tree.port, "dave", "wrong"));
    // The right password of a disabled account gets the same reply code as a wrong password.
    EXPECT_EQ("530", ftplibLogin(tree.port, "erin", "erin-pass"));
    EXPECT_EQ("ok", ftplibLogin(tree.port, "alice", "alice-pass"));

    // While the server runs the page is locked.
    const HWND locked = showPage(programtest::USERS);
    EXPECT_FALSE(IsWindowEnabled(control(locked, ID_ADD)));

    // The files are read only after this, since the accounts are checked as the ended program left
    // them.
    EXPECT_EQ(1, finish(PSBTN_OK));
    DataAccountList written;
    AccessAccount reader;
    reader.read(programtest::win32Path(tree.account), written);
    EXPECT_EQ(1, written.findByName("dave").getStatus());
    EXPECT_EQ(0, written.findByName("erin").getStatus());
    EXPECT_TRUE(written.exists("alice"));
    // Each change applied is recorded, naming the desktop's user who asked.
    const auto changes = withCode(logRecords(), "C2000131");
    // Only the two additions count as changes; alice came with the tree and has no such record.
    ASSERT_EQ(2u, changes.size());
    // The program runs inside the test process, so the user who asked is the process's own.
    const std::string asker = "uid=" + std::to_string(geteuid());
    const char* const said[] = {"account dave added", "account erin added"};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_NE(std::string::npos, changes[i].getMessage().find(said[i])) << changes[i].getMessage();
        EXPECT_NE(std::string::npos, changes[i].getMessage().find(asker)) << changes[i].getMessage();
    }
}

TEST_F(ProgramRecordPagesTest, FailureRulesAddedOnTheirPageAnswerOrDropAsSet)
{
    layOut(stoppedAliceTree());
    ASSERT_NE(nullptr, start());
    const HWND page = showPage(programtest::FAILURE_RULES);
    // The switch starts as the tree's configuration sets it; a click without this check could turn
    // it off.
    if (SendMessageA(control(page, ID_FAILURE_SWITCH), BM_GETCHECK, 0, 0) != BST_CHECKED) {
        win32::testing::clickButton(control(page, ID_FAILURE_SWITCH));
        settle();
    }
    addRule(page, "SITE", 0, "502", "No site commands today.");
    addRule(page, "HELP", 1, "", "");
    EXPECT_EQ(2, pagetest::rowCount(control(page, ID_FAILURE_LIST)));
    EXPECT_NE(0, SendMessageA(sheet, PSM_APPLY, 0, 0));
    EXPECT_TRUE(dataConfig.isFailure());

    startServer();
    FtpTestClient client;
    ASSERT_TRUE(logIn(client, tree.port));
    std::string last;
    EXPECT_EQ(502, client.command("SITE CHMOD 600 x", &last));
    // last holds the reply with its line end, so it is cut at the carriage return before the
    // comparison.
    EXPECT_EQ("502 No site commands today.", last.substr(0, last.find('\r')));
    // HELP gets no reply at all: the next reply is NOOP's.
    ASSERT_TRUE(client.send("HELP"));
    // Had HELP been answered, its reply would be read here in place of NOOP's 200.
    EXPECT_EQ(200, client.command("NOOP"));
    client.close();

    EXPECT_EQ(1, finish(PSBTN_OK));
    const auto records = logRecords();
    // SITE and HELP were sent once each, and each rule leaves one record under a code of its own.
    EXPECT_EQ(1u, withCode(records, "C2000020").size());
    EXPECT_EQ(1u, withCode(records, "C2000021").size());
    DataFailureList written;
    AccessFailure reader;
    reader.read(programtest::win32Path(tree.failure), written);
    // The rules come back in the order they were added, so SITE is at 0.
    ASSERT_EQ(2u, written.getList().size());
    EXPECT_EQ("SITE", written.getList()[0].getMethod());
}

TEST_F(ProgramRecordPagesTest, TheSessionsPageListsLiveSessionsAndItsDisconnectEndsOne)
{
    layOut(stoppedAliceTree());
    ASSERT_NE(nullptr, start());
    startServer();
    FtpTestClient first;
    FtpTestClient second;
    // The order of the logins matters: this client is expected in row 0, the row the menu is
    // opened on below.
    ASSERT_TRUE(logIn(first, tree.port));
    ASSERT_TRUE(logIn(second, tree.port));

    const HWND page = showPage(programtest::SESSIONS);
    const HWND list = control(page, ID_SESSION_LIST);
    // The probe that saw the server listening may not have ended yet on a
    // loaded machine: refresh until only the two logged-in sessions remain.
    ASSERT_TRUE(pagetest::waitUntil([&] {
        win32::testing::clickButton(control(page, ID_REFRESH));
        settle();
        return pagetest::rowCount(list) == 2;
    }, 10000)) << pagetest::rowCount(list) << " rows";
    // Column 1 holds the user and column 2 the client's address.
    EXPECT_EQ("alice", pagetest::cell(list, 0, 1));
    EXPECT_EQ("127.0.0.1", pagetest::cell(list, 1, 2));

    // The choice is set before the click, because the menu is answered while it opens.
    menus.choose(ID_FORCE_DISCONNECT);
    win32::testing::rightClickListItem(list, 0, 1);
    settle();
    EXPECT_TRUE(first.atEnd());
    // Only the chosen session ends; the other one of the same user still gets replies.
    EXPECT_EQ(200, second.command("NOOP"));
    // No refresh was clicked since the menu, so the disconnect has updated the list itself.
    EXPECT_EQ(1, pagetest::rowCount(list));
    second.close();

    EXPECT_EQ(1, finish(PSBTN_OK));
    const auto cut = withCode(logRecords(), "C2000023");
    // The second client's ordinary close comes before this and leaves no record under this code.
    ASSERT_EQ(1u, cut.size());
    EXPECT_NE(std::string::npos, cut[0].getMessage().find("alice")) << cut[0].getMessage();
}

}  // namespace
