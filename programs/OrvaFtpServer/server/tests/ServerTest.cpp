// The server end to end: a data tree in a temporary folder, the program's
// start-up from its bin folder, the listening server on a loopback port, and
// a plain socket client that logs in, transfers, hits the limit and a failure
// rule; then the shutdown writes the data files back.
#include <netinet/in.h>
#include <sys/socket.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../../records/AccessAccount.h"
#include "../../records/AccessConfig.h"
#include "../../records/AccessFailure.h"
#include "../../records/AccountPassword.h"
#include "../MutexZeb.h"
#include "../OrvaFtpServer.h"
#include "../OrvaFtpServerMain.h"
#include "../../services/ProgramGlobals.h"
#include "../ProgramIcons.h"
#include "../../ftp/ThreadOrvaFtpServer.h"
#include "../UtilityServer.h"
#include "FtpTestClient.h"
#include "orva3/convert/HashSha256.h"
#include "orva3/session/Events.h"
#include "orva3/type/Password.h"
#include "orva3/windows/Image/Image.h"

namespace {

// One constant for the account, the logins and the search of the log at the end, so that the
// shutdown test looks for exactly the text that the sessions sent.
const char* const ALICE_PASSWORD = "secret-pass";

// The refused events the sessions emit while it is subscribed.
class RefusedEvents : public orva3::session::EventSubscriber {
public:
    // The name under which the tests subscribe. Subscribing nullptr under the same name ends it,
    // so both calls have to use this constant.
    static constexpr const char* NAME = "server-test-refusals";

    // Sessions emit their events while the test's own thread reads the list, hence the lock.
    // Events of other kinds are dropped before it is taken.
    void take(const orva3::session::Event& event) override
    {
        if (event.kind != orva3::session::EventKind::REFUSED) return;
        std::lock_guard<std::mutex> guard(lock);
        taken.push_back(event);
    }
    // Gives a copy made under the lock, so the caller can go through it while sessions may still
    // be adding events.
    std::vector<orva3::session::Event> events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return taken;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.clear();
    }

private:
    std::mutex lock;
    std::vector<orva3::session::Event> taken;
};

// The settings and the program's readers and writers take Windows paths, while the test's own file
// functions take Linux ones. Paths are kept in the Linux form and changed here at the point of
// use.
std::string win32Path(const std::string& linuxPath)
{
    std::string sjis;
    win32::fromLinuxPath(linuxPath, sjis);
    return sjis;
}

// Binary, so that line ends compare byte for byte. A file that cannot be opened reads as an empty
// string, not as an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. The stream is closed when the function returns, so a server start that
// follows reads the complete contents.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void copyFile(const std::string& from, const std::string& to)
{
    writeFile(to, readFile(from));
}

// The callback for nftw: a result other than 0 ends the walk, so the first entry that cannot be
// removed leaves the rest of the tree in place.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// Removes a temporary tree; links are removed, never followed.
void removeTree(const std::string& path)
{
    // FTW_DEPTH visits a folder after its contents, which is needed because only an empty folder
    // can be removed. 16 is the number of folders nftw may keep open at once. An empty path, as of
    // a tree that was not created, is skipped.
    if (!path.empty()) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Binds to port 0, the port left by the zeroed address, for which the system picks a free one, and
// reads the pick back with getsockname. The socket is closed again so that the server can bind the
// number itself.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// userDir is taken from the FTP root and loginDir from the home: "/${user}" and "/in" put alice in
// ftproot/alice/in, which she sees as "/in". The list, not this function, deals with the id.
DataAccount makeAccount(const std::string& name, const std::string& password,
                        const std::string& userDir, const std::string& loginDir)
{
    DataAccount account;
    account.setName(name);
    account.setPassword(AccountPassword::make(password));
    account.setStatus(1);
    account.setUserDir(userDir);
    account.setLoginDir(loginDir);
    return account;
}

// The installed layout: program folder with bin, cnf and res; data folder
// with cnf, dat and log; the FTP root beside them.
struct DataTree {
    // All that create makes lies under this folder, so removing it clears the whole tree.
    std::string base;
    std::string program;
    std::string data;
    std::string ftpRoot;
    int port = 0;

    // Writes a complete installation and ends in its bin folder, from where the start-up finds its
    // files. brokenFailures puts a cut-off failure.xml in place of the two rules. The ASSERT
    // macros need a void function, and a failed one leaves only this function: the caller carries
    // on.
    void create(bool brokenFailures)
    {
        // mkdtemp writes the chosen name over the six X, so this has to be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvaserverXXXXXX";
        base = mkdtemp(pattern);
        program = base + "/prog";
        data = base + "/data";
        ftpRoot = base + "/ftproot";
        // mkdir makes one level only, so each parent stands before its children in the list.
        for (const std::string& dir :
             {program, program + "/bin", program + "/cnf", program + "/res", data, data + "/cnf",
              data + "/dat", data + "/log", ftpRoot, ftpRoot + "/alice", ftpRoot + "/alice/in",
              ftpRoot + "/pub", base + "/x"})
            mkdir(dir.c_str(), 0755);
        const std::string dist = std::string(ORVA_SOURCE_DIR) + "/dist";
        for (const char* icon : {"zeb1.ico", "zeb2.ico", "zeb3.ico"})
            copyFile(dist + "/appProg/res/" + icon, program + "/res/" + icon);
        for (const char* file : {"LogMessage.xml", "OrvaPasswordKey.txt", "OrvaLogLevel.txt"})
            copyFile(dist + "/appData/cnf/" + file, data + "/cnf/" + file);
        // Exists on purpose just above alice's home: a session that got out of the home could give
        // its size.
        writeFile(ftpRoot + "/outside.txt", "not yours");
        ASSERT_EQ(0, symlink((base + "/x").c_str(), (ftpRoot + "/link").c_str()));
        writeFile(ftpRoot + "/alice/hello.txt", "hello");

        // The key file of the tree, not one named by the environment.
        unsetenv("ORVA_KEY_FILE");
        orva3::type::Password::setKeyFile(win32Path(data + "/cnf/OrvaPasswordKey.txt"));
        ASSERT_TRUE(orva3::type::Password::initialize());

        // The start-up goes from one file to the next: initial.xml beside the program names the
        // data folder, and config.xml in that folder holds the full settings.
        DataConfig initial;
        initial.setProgramDir(win32Path(program));
        initial.setDataDir(win32Path(data));
        AccessConfig configWriter;
        ASSERT_EQ(1, configWriter.write(win32Path(program + "/cnf/initial.xml"), initial));

        port = freePort();
        DataConfig config;
        config.setPort(port);
        config.setProgramDir(win32Path(program));
        config.setDataDir(win32Path(data));
        config.setRootDir(win32Path(ftpRoot));
        // Seconds here; the fixture multiplies them by 1000 for the server, so 30 becomes 30000.
        config.setControlTimeout(30);
        config.setDataTimeout(10);
        // The limit test depends on this number: two connections are served and the third is
        // refused.
        config.setUserNumber(2);
        config.setFailure(true);
        config.setConfirmClose(true);
        ASSERT_EQ(1, configWriter.write(win32Path(data + "/cnf/config.xml"), config));

        DataAccountList accounts;
        int id = 0;
        DataAccount alice = makeAccount("alice", ALICE_PASSWORD, "/${user}", "/in");
        accounts.add(alice, id);
        DataAccount anonymous = makeAccount("anonymous", "", "/pub", "");
        accounts.add(anonymous, id);
        // No folder named "missing" is made above, so this login can fail on its home although the
        // password is right.
        DataAccount nohome = makeAccount("nohome", "pw", "/missing", "");
        accounts.add(nohome, id);
        // "..\..\x" keeps one ".." step after the text steps: it leads beside
        // the root. "/link" is a symbolic link to the same place.
        DataAccount escape = makeAccount("escape", "pw", "..\\..\\x", "");
        accounts.add(escape, id);
        DataAccount linked = makeAccount("linked", "pw", "/link", "");
        accounts.add(linked, id);
        AccessAccount accountWriter;
        ASSERT_TRUE(accountWriter.write(win32Path(data + "/dat/account.xml"), accounts));

        if (brokenFailures) {
            // The XML ends inside an open element, so the file exists but does not load.
            writeFile(data + "/dat/failure.xml", "<failures><failure id=\"1\">");
        } else {
            DataFailureList rules;
            // Answers RETR of blocked.txt with its own code and text: request type 2 goes with a
            // download, response type 0 with a reply that is sent.
            DataFailure blocked;
            blocked.setEnable(true);
            blocked.setName("blocked download");
            blocked.setRequestType(2);
            blocked.setOption("blocked.txt");
            blocked.setResponseType(0);
            blocked.setCode(550);
            blocked.setMessage("Blocked by rule.");
            rules.add(blocked);
            DataFailure lowerRetr;  // kind 7 by its own word, case counts
            lowerRetr.setEnable(true);
            lowerRetr.setName("lower-case retr");
            lowerRetr.setRequestType(7);
            lowerRetr.setMethod("retr");
            // Response type 1 sends no reply at all, so a test that triggers this rule must not
            // wait for one.
            lowerRetr.setResponseType(1);
            rules.add(lowerRetr);
            AccessFailure failureWriter;
            ASSERT_TRUE(failureWriter.write(win32Path(data + "/dat/failure.xml"), rules));
        }
        ASSERT_EQ(0, chdir((program + "/bin").c_str()));
    }
};

// Shared by the tests of the Server fixture, whose set-up is static. The start-up tests further
// down make trees of their own and leave this one alone.
DataTree tree;
// The suite returns here before its tree is removed, so that later tests do not run in a folder
// that is gone.
std::string originalDirectory;

// One server runs for the whole suite, and its accounts, rules and sessions are shared globals, so
// a test that changes them has to put them back. The shutdown test ends that server and therefore
// has to stay the last one of this fixture.
class Server : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char cwd[4096];
        originalDirectory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        tree.create(false);
        // Reads the tree through the current folder and fills the globals used below. It creates
        // the server but does not start it, which the stopped state two lines on confirms.
        ASSERT_EQ(1, initializeServer(nullptr));
        ASSERT_NE(nullptr, ftpServer);
        ASSERT_EQ(SERVER_STATE_STOPPED, serverStateText);
        // The Control page's start.
        ftpServer->setRootDir(dataConfig.getRootDir());
        // The server does not take these values from the settings at the start-up, so they are
        // handed over one by one before start.
        ftpServer->setPort(dataConfig.getPort());
        ftpServer->setSessionTimeout(dataConfig.getControlTimeout() * 1000);
        ftpServer->setDataTimeout(dataConfig.getDataTimeout() * 1000);
        ftpServer->setMaxSessions(dataConfig.getUserNumber());
        ASSERT_EQ(1, ftpServer->start());
    }

    static void TearDownTestSuite()
    {
        // The shutdown test has already done this when it ran and left the pointer null; a second
        // finalizeServer must not follow.
        if (ftpServer != nullptr) finalizeServer();
        EXPECT_EQ(0, chdir(originalDirectory.c_str()));
        removeTree(tree.base);
    }

    // Ended sessions leave the server's list (bounded wait).
    static void waitForNoSessions()
    {
        // At most 6000 waits of 10 ms, about a minute. When the time is up it returns without a
        // failure, and the caller's own expectations show that a session was left.
        for (int i = 0; i < 6000 && ftpServer->pruneSessions() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Reads the complete greeting, so that the next reply the client reads belongs to its own
    // first command.
    static void greet(FtpTestClient& client)
    {
        ASSERT_TRUE(client.open(tree.port));
        ASSERT_EQ(220, client.reply());
    }

    // Leaves the client logged in, for tests whose subject comes after the login. A failed ASSERT
    // ends only this function or greet, not the test that called it.
    static void login(FtpTestClient& client, const std::string& user, const std::string& password)
    {
        greet(client);
        ASSERT_EQ(331, client.command("USER " + user));
        ASSERT_EQ(230, client.command("PASS " + password));
    }
};

TEST_F(Server, StartUpLoadedTheThreeIconsFromTheResourceFolder)
{
    EXPECT_NE(nullptr, iconMain.getIcon());
    EXPECT_NE(nullptr, iconTrayRunning.getIcon());
    EXPECT_NE(nullptr, iconTrayStopped.getIcon());
}

TEST_F(Server, GreetsWithTheSixLineBannerThen220)
{
    FtpTestClient client;
    ASSERT_TRUE(client.open(tree.port));
    const std::vector<std::string> lines = client.readReply();
    // Six lines begin with "220-" and the seventh with "220 "; the blank in the fourth place is
    // what ends a reply for readReply.
    ASSERT_EQ(7u, lines.size());
    // Two slashes and 68 hyphens make the banner's width of 70 characters.
    const std::string frame = "//" + std::string(68, '-');
    // Each line: "220-", 70 characters, one CR LF (the CR of the banner's
    // own line end is not doubled).
    EXPECT_EQ("220-" + frame + "\r", lines[0]);
    // The text has 36 characters and 34 blanks fill it up to the same 70.
    EXPECT_EQ("220-" + std::string(" *    Ftp Server created by Tessaly.") + std::string(34, ' ') +
                  "\r",
              lines[2]);
    // 4 for the code and hyphen, 70 for the banner and 1 for the CR make 75; readLine has taken
    // the LF away. A doubled CR would give 76.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(75u, lines[i].size()) << i;
    EXPECT_EQ("220 Service ready for new user.\r", lines[6]);
    std::string last;
    EXPECT_EQ(221, client.command("QUIT", &last));
    EXPECT_TRUE(client.atEnd());
}

// The failure count goes from 0 to 1 with the wrong password and back to 0 with the right one. It
// is read straight from the global list, as the server runs in the test's process.
TEST_F(Server, LoginChecksThePasswordAndCountsFailures)
{
    FtpTestClient client;
    greet(client);
    EXPECT_EQ(331, client.command("USER alice"));
    EXPECT_EQ(530, client.command("PASS wrong"));
    EXPECT_EQ(1, dataAccountList.findByName("alice").getFailCount());
    // A refused login leaves the connection open but not logged in, and the next USER on it starts
    // afresh.
    EXPECT_EQ(530, client.command("PWD"));
    EXPECT_EQ(331, client.command("USER alice"));
    EXPECT_EQ(230, client.command(std::string("PASS ") + ALICE_PASSWORD));
    EXPECT_EQ(0, dataAccountList.findByName("alice").getFailCount());
    // Moved to the login folder inside the home.
    std::string last;
    EXPECT_EQ(257, client.command("PWD", &last));
    // The path is given as seen from the home: "/in", not "/alice/in".
    EXPECT_NE(std::string::npos, last.find("\"/in\"")) << last;
    // Names are exact: "Alice" has no account.
    EXPECT_EQ(331, client.command("USER Alice"));
    // The refusal comes with PASS; USER was answered 331 as for a name that exists, so the reply
    // to USER does not tell whether there is an account.
    EXPECT_EQ(530, client.command(std::string("PASS ") + ALICE_PASSWORD));
    EXPECT_EQ(221, client.command("QUIT"));
}

TEST_F(Server, HomeOutsideTheRootOrMissingRefusesTheLogin)
{
    FtpTestClient client;
    greet(client);
    for (const char* user : {"nohome", "escape", "linked"}) {
        EXPECT_EQ(331, client.command(std::string("USER ") + user));
        EXPECT_EQ(530, client.command("PASS pw")) << user;
        // The password was right in each case, so the refusal on account of the home must not
        // count as a failed login.
        EXPECT_EQ(0, dataAccountList.findByName(user).getFailCount()) << user;
    }
    EXPECT_EQ(530, client.command("PWD"));
    EXPECT_EQ(221, client.command("QUIT"));
}

TEST_F(Server, SessionIsConfinedToItsHome)
{
    FtpTestClient client;
    login(client, "alice", ALICE_PASSWORD);
    std::string last;
    // Only the first digit is compared: 200 and 250 both give 2.
    EXPECT_EQ(2, client.command("CWD /", &last) / 100) << last;
    // The reply is left unchecked, since what matters is where the session stands afterwards: PWD
    // has to show the home as the top.
    client.command("CWD ..");
    EXPECT_EQ(257, client.command("PWD", &last));
    EXPECT_NE(std::string::npos, last.find("\"/\"")) << last;
    // The file is there, one level above the home, so a 213 to either form of the path would mean
    // that the session had left it.
    EXPECT_EQ(550, client.command("SIZE ../outside.txt"));
    EXPECT_EQ(550, client.command("SIZE /../outside.txt"));
    // Shows that SIZE does work in this session, so the two 550 replies above are not a general
    // refusal of the command.
    EXPECT_EQ(213, client.command("SIZE /hello.txt", &last)) << last;
    EXPECT_EQ(221, client.command("QUIT"));
}

TEST_F(Server, StoresAndRetrievesAFileInsideTheHome)
{
    FtpTestClient client;
    login(client, "alice", ALICE_PASSWORD);
    EXPECT_EQ(200, client.command("TYPE I"));
    // Larger than one read of a few thousand bytes, so the server has to put the file together
    // from several.
    const std::string payload(100000, 'q');
    // The data connection is opened before the command that uses it; the 150 then says that the
    // transfer begins.
    int data = client.passive();
    ASSERT_GE(data, 0);
    ASSERT_EQ(150, client.command("STOR up.bin"));
    // writeAll closes the socket, and that close is what marks the end of the file. The 226 comes
    // only after it, so the file is complete when it is compared.
    EXPECT_TRUE(FtpTestClient::writeAll(data, payload));
    EXPECT_EQ(226, client.reply());
    // A name without a slash goes to the login folder, here alice/in, while "/hello.txt" below
    // starts from the home.
    EXPECT_EQ(payload, readFile(tree.ftpRoot + "/alice/in/up.bin"));

    data = client.passive();
    ASSERT_GE(data, 0);
    ASSERT_EQ(150, client.command("RETR /hello.txt"));
    EXPECT_EQ("hello", FtpTestClient::readAll(data));
    EXPECT_EQ(226, client.reply());
    EXPECT_EQ(221, client.command("QUIT"));
}

TEST_F(Server, FailureRuleAnswersInsteadOfTheHandler)
{
    FtpTestClient client;
    login(client, "alice", ALICE_PASSWORD);
    std::string last;
    EXPECT_EQ(550, client.command("RETR blocked.txt", &last));
    // The code alone would prove little, as a file that is not there can also be answered with
    // 550. The rule's own text shows who answered.
    EXPECT_EQ("550 Blocked by rule.\r", last);
    // "retr" in lower case is no RETR for the kind-2 rule; the kind-7 rule
    // for "retr" drops it without a reply, so the next reply is NOOP's.
    ASSERT_TRUE(client.send("retr blocked.txt"));
    EXPECT_EQ(200, client.command("NOOP"));
    EXPECT_EQ(221, client.command("QUIT"));
}

// One rule in force, then a fresh client: what it sees at the greeting and
// at QUIT.
TEST_F(Server, ConnectAndQuitRulesDecideTheSessionsEnd)
{
    // The loop replaces the global list for each case, so the tree's two rules are kept here and
    // put back at the end.
    const DataFailureList kept = dataFailureList;
    struct Case {
        const char* name;
        // The switch for all rules in the settings. The rule itself stays enabled in each case, so
        // the row with false tests the switch alone.
        bool enabledSwitch;
        // 0 is a rule for the connection itself, 6 one for QUIT; the loop below has a branch for
        // each.
        int kind;
        int responseType;
        int code;
        const char* address;
        // Expected: the first reply (0: none), then whether the session
        // still serves a command after QUIT (or after the greeting for kind 0).
        int firstCode;
        bool servesAfter;
        // The connection's refused events (reason "rule"): one where a
        // rule took the greeting.
        std::size_t refusedEvents;
    };
    // Two rows with a 221 differ in what follows. A rule that answers 221 stands in for the QUIT
    // handler, so the session serves on; a rule with code 0 is passed over, the handler answers
    // and the connection ends. A connection rule without a reply only takes the greeting away:
    // USER still gets its 331.
    const Case cases[] = {
        {"connect refused", true, 0, 0, 530, "", 530, false, 1},
        {"connect unanswered", true, 0, 1, 0, "", 0, true, 1},
        {"rules switched off", false, 0, 0, 530, "", 220, true, 0},
        {"address prefix only", true, 0, 0, 530, "127.0.0", 220, true, 0},
        {"a network holding the client", true, 0, 0, 530, "127.0.0.0/8", 530, false, 1},
        {"a network without the client", true, 0, 0, 530, "192.0.2.0/24", 220, true, 0},
        {"a network with host bits set", true, 0, 0, 530, "127.0.0.1/8", 220, true, 0},
        {"quit refused with 421", true, 6, 0, 421, "", 421, false, 0},
        {"quit answered 221", true, 6, 0, 221, "", 221, true, 0},
        {"quit dropped", true, 6, 1, 0, "", 0, false, 0},
        // A code outside the reply table (failure.xml edited by hand) would
        // send a line without a code: the rule is passed over.
        {"connect answered with four digits", true, 0, 0, 5300, "", 220, true, 0},
        {"quit answered with no code", true, 6, 0, 0, "", 221, false, 0},
    };
    auto refused = std::make_shared<RefusedEvents>();
    orva3::session::Events::subscribe(RefusedEvents::NAME, refused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's session has to be gone before the list is cleared and the rules are
        // replaced; otherwise its late events would be counted here, or it would meet the new
        // rule.
        waitForNoSessions();
        refused->clear();
        DataFailureList rules;
        DataFailure rule;
        rule.setEnable(true);
        rule.setName(c.name);
        rule.setRequestType(c.kind);
        rule.setResponseType(c.responseType);
        rule.setCode(c.code);
        rule.setMessage("By rule.");
        rule.setCondIpAddress(c.address);
        rules.add(rule);
        dataFailureList = rules;
        dataConfig.setFailure(c.enabledSwitch);

        FtpTestClient client;
        // Not greet, because the first reply differs from case to case and may not come at all.
        ASSERT_TRUE(client.open(tree.port));
        if (c.kind == 0) {
            // With 0 nothing is read here. Should the server send a greeting after all, the USER
            // below would read that 220 in place of its 331 and fail.
            if (c.firstCode != 0) {
                EXPECT_EQ(c.firstCode, client.reply());
            }
            if (c.servesAfter) {
                // No such account is needed: 331 only shows that the session still takes commands.
                EXPECT_EQ(331, client.command("USER someone"));
            } else {
                EXPECT_TRUE(client.atEnd());
            }
        } else {
            ASSERT_EQ(220, client.reply());
            if (c.firstCode != 0) {
                EXPECT_EQ(c.firstCode, client.command("QUIT"));
            } else {
                // Sent without reading, as no reply is expected; the check below then has to find
                // the end of the connection with nothing before it.
                ASSERT_TRUE(client.send("QUIT"));
            }
            if (c.servesAfter) {
                EXPECT_EQ(331, client.command("USER someone"));
            } else {
                EXPECT_TRUE(client.atEnd());
            }
        }
        client.close();
        // Waits for the session's end before the events are counted, so that one emitted late is
        // included.
        waitForNoSessions();
        const std::vector<orva3::session::Event> events = refused->events();
        // A QUIT rule gives 0 even where it refuses with 421; only a rule that took the greeting
        // counts as a refused connection.
        EXPECT_EQ(c.refusedEvents, events.size());
        for (const orva3::session::Event& event : events) {
            EXPECT_EQ("rule", event.reason);
            EXPECT_EQ("CONNECT", event.request);
        }
    }
    // Ended before the globals are put back, so later tests do not add to this list.
    orva3::session::Events::subscribe(RefusedEvents::NAME, nullptr);
    dataFailureList = kept;
    dataConfig.setFailure(true);
}

TEST_F(Server, AnonymousLoginKeepsTheTypedAddressInTheUserName)
{
    FtpTestClient client;
    login(client, "anonymous", "me@example.com");
    {
        OrvaFtpServer::SessionsView sessions = ftpServer->getSessions();
        bool found = false;
        // The name and the typed password are joined by a bar. The block around this ends the view
        // before QUIT, so no session pointer is kept beyond the session's life.
        for (orva3::session::Session* session : sessions)
            found = found || session->getUser() == "anonymous|me@example.com";
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(221, client.command("QUIT"));
}

TEST_F(Server, ConnectionOverTheLimitGets421AndIsClosed)
{
    // Sessions left from an earlier test would count towards the limit of two and could have first
    // or second refused.
    waitForNoSessions();
    auto refused = std::make_shared<RefusedEvents>();
    orva3::session::Events::subscribe(RefusedEvents::NAME, refused);
    FtpTestClient first;
    FtpTestClient second;
    FtpTestClient third;
    // Both greetings are read before the third client connects, which makes sure that the two
    // places are taken by then.
    greet(first);
    greet(second);
    ASSERT_TRUE(third.open(tree.port));
    const std::vector<std::string> lines = third.readReply();
    // A single line: the banner is not sent to a connection that gets no session.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("421 Service not available, closing control connection.\r", lines[0]);
    EXPECT_TRUE(third.atEnd());
    EXPECT_EQ(221, first.command("QUIT"));
    EXPECT_EQ(221, second.command("QUIT"));
    // Comes before the end of the subscription, so that an event one of the two served sessions
    // wrongly emitted would still be caught.
    waitForNoSessions();
    orva3::session::Events::subscribe(RefusedEvents::NAME, nullptr);
    // The refused connection is one event, the two served none.
    const std::vector<orva3::session::Event> events = refused->events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("limit", events[0].reason);
    EXPECT_EQ("CONNECT", events[0].request);
    EXPECT_EQ("ftp", events[0].protocol);
    EXPECT_EQ("127.0.0.1", events[0].address);
    // The client's port is picked by the system for each connection, so only its presence can be
    // checked.
    EXPECT_GT(events[0].port, 0);
    EXPECT_EQ(orva3::session::EventResult::REFUSED, events[0].result);
}

TEST_F(Server, ForcedDisconnectEndsAnIdleSession)
{
    waitForNoSessions();
    FtpTestClient client;
    login(client, "alice", ALICE_PASSWORD);
    {
        OrvaFtpServer::SessionsView sessions = ftpServer->getSessions();
        // Exactly one, because the wait above let the earlier sessions go; that makes index 0 this
        // client's session.
        ASSERT_EQ(1u, sessions.size());
        EXPECT_EQ("127.0.0.1", sessions[0]->getIpAddress());
        EXPECT_NE(0, sessions[0]->getConnectTime().getYear());
        // Called from the test's thread while the session waits for a command, as it would be from
        // the program's window.
        sessions[0]->disconnect();
    }
    EXPECT_TRUE(client.atEnd());
    waitForNoSessions();
    EXPECT_EQ(0, ftpServer->pruneSessions());
}

// Each test may run in a process of its own: this one makes the traffic
// whose records it looks for.
TEST_F(Server, ShutdownWritesTheDataFilesBackAndTheLogHoldsNoPassword)
{
    waitForNoSessions();
    {
        FtpTestClient client;
        greet(client);
        EXPECT_EQ(331, client.command("USER alice"));
        EXPECT_EQ(530, client.command("PASS wrong"));
        EXPECT_EQ(331, client.command("USER alice"));
        EXPECT_EQ(230, client.command(std::string("PASS ") + ALICE_PASSWORD));
        EXPECT_EQ(200, client.command("TYPE I"));
        int data = client.passive();
        ASSERT_GE(data, 0);
        ASSERT_EQ(150, client.command("STOR logged.txt"));
        EXPECT_TRUE(FtpTestClient::writeAll(data, "logged"));
        EXPECT_EQ(226, client.reply());
        data = client.passive();
        ASSERT_GE(data, 0);
        ASSERT_EQ(150, client.command("RETR logged.txt"));
        EXPECT_EQ("logged", FtpTestClient::readAll(data));
        EXPECT_EQ(226, client.reply());
        EXPECT_EQ(550, client.command("RETR blocked.txt"));
        ASSERT_TRUE(client.send("retr blocked.txt"));
        FtpTestClient second;
        greet(second);
        FtpTestClient third;
        // client and second hold the two places by now, so this connection goes over the limit and
        // gives the log its record of that.
        ASSERT_TRUE(third.open(tree.port));
        EXPECT_EQ(421, third.reply());
        EXPECT_EQ(221, second.command("QUIT"));
        EXPECT_EQ(221, client.command("QUIT"));
    }
    waitForNoSessions();
    // Copies taken after the last session has ended and before the shutdown, as what the written
    // files are compared with.
    const DataConfig configBefore = dataConfig;
    const DataAccountList accountsBefore = dataAccountList;
    const DataFailureList rulesBefore = dataFailureList;
    // Something to write back that the files did not hold.
    dataAccountList.incrementFailCount("nohome");
    ftpServer->stopServer();
    finalizeServer();
    // The fixture's tear-down relies on this null to leave out its own finalizeServer.
    EXPECT_EQ(nullptr, ftpServer);

    DataConfig config;
    AccessConfig configReader;
    // read reports success with 0, whereas write does so with 1.
    EXPECT_EQ(0, configReader.read(win32Path(tree.data + "/cnf/config.xml"), config));
    EXPECT_EQ(configBefore.getPort(), config.getPort());
    EXPECT_EQ(configBefore.getRootDir(), config.getRootDir());
    EXPECT_EQ(configBefore.getDataDir(), config.getDataDir());
    EXPECT_EQ(configBefore.getUserNumber(), config.getUserNumber());
    EXPECT_EQ(configBefore.isFailure(), config.isFailure());
    EXPECT_EQ(configBefore.isConfirmClose(), config.isConfirmClose());

    DataAccountList accounts;
    AccessAccount accountReader;
    accountReader.read(win32Path(tree.data + "/dat/account.xml"), accounts);
    EXPECT_EQ(accountsBefore.getMaxId(), accounts.getMaxId());
    const auto before = accountsBefore.getList();
    const auto after = accounts.getList();
    // An assertion, since the loop indexes both lists with the size of the first.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].getName(), after[i].getName());
        EXPECT_EQ(before[i].getId(), after[i].getId());
        EXPECT_EQ(before[i].getUserDir(), after[i].getUserDir());
        // Compares the stored form, so a password written in another form than it was loaded would
        // be noticed even if it still let the user in.
        EXPECT_EQ(before[i].getPassword().getStored(), after[i].getPassword().getStored());
    }
    EXPECT_EQ(1, accounts.findByName("nohome").getFailCount());

    DataFailureList rules;
    AccessFailure failureReader;
    failureReader.read(win32Path(tree.data + "/dat/failure.xml"), rules);
    const auto rulesWritten = rules.getList();
    const auto rulesHeld = rulesBefore.getList();
    ASSERT_EQ(rulesHeld.size(), rulesWritten.size());
    for (std::size_t i = 0; i < rulesHeld.size(); ++i) {
        EXPECT_EQ(rulesHeld[i].getName(), rulesWritten[i].getName());
        EXPECT_EQ(rulesHeld[i].getMessage(), rulesWritten[i].getMessage());
        EXPECT_EQ(rulesHeld[i].getCode(), rulesWritten[i].getCode());
    }

    const std::string log = readFile(tree.data + "/log/OrvaFtpServer.log");
    // In the log a number has a C before it. The block at the top of this test makes the traffic
    // for these records, so a command taken out there can make one of them go missing.
    for (const char* code : {"C1000004", "C1000005", "C2000004", "C2000005", "C2000006",
                             "C2000009", "C2000010", "C2000013", "C2000014", "C2000020",
                             "C2000021", "C2000022", "C3000001", "C3000002"})
        EXPECT_NE(std::string::npos, log.find(code)) << code;
    EXPECT_EQ(std::string::npos, log.find(ALICE_PASSWORD));
    // Shows that the PASS commands were logged and masked; without it the absence of the password
    // could simply mean that they were not logged.
    EXPECT_NE(std::string::npos, log.find("PASS ****"));
    // The text stops at the bar after the method's name, so the comparison does not depend on what
    // follows it.
    EXPECT_NE(std::string::npos, log.find("INFO  C1000004 ThreadOrvaFtpServer("
                                          "ThreadOrvaFtpServer::processReceive|"));
}

// A data file that existed but did not load is left as it was at exit.
TEST(ServerStartUp, BrokenDataFileIsNotWrittenBack)
{
    // In this style the child runs the test program anew, so the start-up in it meets fresh
    // globals and none of the suite's threads, and its changes do not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the result: 2 when the start-up failed, which a broken rule
    // file must not cause, 1 when the file was changed or C4000004 is not in the log, 0 when both
    // are as expected.
    EXPECT_EXIT(
        {
            DataTree broken;
            broken.create(true);
            const std::string before = readFile(broken.data + "/dat/failure.xml");
            if (initializeServer(nullptr) != 1) std::exit(2);
            finalizeServer();
            const bool kept = readFile(broken.data + "/dat/failure.xml") == before;
            const bool logged = readFile(broken.data + "/log/OrvaFtpServer.log")
                                    .find("C4000004") != std::string::npos;
            removeTree(broken.base);
            std::exit(kept && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A second instance signals the first and leaves every data file as it is.
TEST(ServerStartUp, SecondInstanceWritesNothingBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The mutex is made before isAlreadyRunning looks for it, and the port is set to 1 before the
    // shutdown, so a write would show as a changed config.xml. The code is 0 only if the first
    // instance was found, remembered and the file kept.
    EXPECT_EXIT(
        {
            DataTree second;
            second.create(false);
            const std::string before = readFile(second.data + "/cnf/config.xml");
            if (initializeServer(nullptr) != 1) std::exit(2);
            // The first instance's mutex, held in this process.
            MutexZeb first(programTitleEnglish);
            const bool found = UtilityServer::isAlreadyRunning();
            dataConfig.setPort(1);
            finalizeServer();
            const bool kept = readFile(second.data + "/cnf/config.xml") == before;
            removeTree(second.base);
            std::exit(found && UtilityServer::isSecondInstance() && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each step adds the file that the last one lacked and expects the start-up to stop at the next:
// initial.xml, its data folder, config.xml, then the key file. The message is checked each time,
// as the result 0 does not tell which one stopped it.
TEST(ServerStartUp, MissingFilesStopTheStartUpWithAFatalBox)
{
    char pattern[] = "/tmp/orvafatalXXXXXX";
    const std::string base = mkdtemp(pattern);
    char cwd[4096];
    const std::string back = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    mkdir((base + "/bin").c_str(), 0755);
    mkdir((base + "/cnf").c_str(), 0755);
    ASSERT_EQ(0, chdir((base + "/bin").c_str()));

    EXPECT_EQ(0, initializeServer(nullptr));
    EXPECT_NE(std::string::npos, getLastFatalMessage().find("initial.xml")) << getLastFatalMessage();

    // An empty initial file names no data folder.
    writeFile(base + "/cnf/initial.xml", "");
    EXPECT_EQ(0, initializeServer(nullptr));
    EXPECT_NE(std::string::npos, getLastFatalMessage().find("path=[]")) << getLastFatalMessage();

    DataConfig initial;
    // The data folder is the same as the program folder here, so config.xml is looked for beside
    // initial.xml in one cnf folder.
    initial.setDataDir(win32Path(base));
    AccessConfig writer;
    ASSERT_EQ(1, writer.write(win32Path(base + "/cnf/initial.xml"), initial));
    EXPECT_EQ(0, initializeServer(nullptr));
    EXPECT_NE(std::string::npos, getLastFatalMessage().find("config.xml")) << getLastFatalMessage();

    // Settings there, but no key file for the stored passwords.
    unsetenv("ORVA_KEY_FILE");
    ASSERT_EQ(1, writer.write(win32Path(base + "/cnf/config.xml"), initial));
    EXPECT_EQ(0, initializeServer(nullptr));
    EXPECT_NE(std::string::npos, getLastFatalMessage().find("OrvaPasswordKey.txt"))
        << getLastFatalMessage();
    EXPECT_EQ(nullptr, ftpServer);

    // Settings that exist but do not load: no start with an empty data
    // folder, whose shutdown would write under the drive's root.
    copyFile(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/OrvaPasswordKey.txt",
             base + "/cnf/OrvaPasswordKey.txt");
    // Kept to show that settings which fail to load do not replace those already in memory.
    const std::string dataDirBefore = dataConfig.getDataDir();
    // The first text is cut off in the middle; the second is well-formed XML with another root
    // element. Both have to count as not loaded.
    for (const char* broken : {"<config><port>21", "<other/>"}) {
        writeFile(base + "/cnf/config.xml", broken);
        EXPECT_EQ(0, initializeServer(nullptr)) << broken;
        EXPECT_NE(std::string::npos, getLastFatalMessage().find("config.xml")) << getLastFatalMessage();
        // Sets this message apart from the earlier one for a missing config.xml, which names the
        // same file.
        EXPECT_NE(std::string::npos, getLastFatalMessage().find("読み込めません")) << getLastFatalMessage();
        EXPECT_EQ(nullptr, ftpServer);
        EXPECT_EQ(dataDirBefore, dataConfig.getDataDir());
    }

    // Leaves the temporary folder before it is removed.
    EXPECT_EQ(0, chdir(back.c_str()));
    removeTree(base);
}

}  // namespace
