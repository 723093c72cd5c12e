// The FTP session as a client sees it: a real ServerFtp on a loopback port,
// a small client speaking the control protocol over a socket, and real
// data connections in both modes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <win32/file.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/ServerFtp.h"
#include "orva3/net/ServerFtpThread.h"

using orva3::net::ServerFtp;
using orva3::net::ServerFtpThread;
using orva3::net::SocketServerThread;
using orva3::net::SocketTcp;

namespace {

// ---- the server side -------------------------------------------------------

struct Hooks {
    // Every hook of RecordingSession takes this lock before it touches the records, and the tests
    // take it before reading them, because the sessions run beside the test's own thread. A test
    // that held it while waiting for a reply could block the very session it waits for, so the
    // tests take it for short blocks or after their last exchange.
    std::mutex lock;
    std::vector<std::string> timeouts;  // "command argument" of each data time-out
    std::vector<std::string> failed;    // "command argument" of each transfer ended by 426
    // Runs parallel to failed: processTransferFailed pushes to both under one lock, so
    // failedBytes[0] belongs to failed[0]. For an upload that could not open its file the entry is
    // 0.
    std::vector<std::int64_t> failedBytes;
    std::vector<DWORD> writeErrors;     // the file's error of each upload a write ended
    std::string progressPath;           // the last RETR progress report
    // Holds the latest report and not a sum, since each processRetrProgress call overwrites it. A
    // value above 0 tells a test that bytes have begun to move.
    std::int64_t progressCount = 0;
    std::vector<std::string> received;  // commands as the client sent them
    // A code is recorded before processSend decides about it, so a reply that is kept back still
    // appears here although the client never sees it.
    std::vector<int> sent;              // codes offered to processSend
    bool holdOkay = false;              // processSend keeps back every 200
    std::vector<std::string> restarts;  // "command argument offset" of each restart
    std::string extraFeature;           // what addFeatures adds, when not empty
    int responseTimeouts = 0;           // replies that could not be sent in time
};

// The session under test, with its virtual hooks turned into records. It changes behaviour in only
// three ways: a dropped command, the BYE command and the held-back "Command okay." reply. The
// records live in the server object, so they can still be read after the session has ended.
class RecordingSession : public ServerFtpThread {
public:
    // In hooks(hooks) the outer name is the member and the inner one the parameter. The pointer is
    // not owned: the Hooks object has to outlive the session, which TearDown sees to by stopping
    // the server first.
    RecordingSession(SocketTcp* connection, std::string root, Hooks* hooks)
        : ServerFtpThread(connection, root), hooks(hooks) {}
    void processDataConnectTimeout(std::string command, std::string argument,
                                   std::int64_t) override {
        // The byte count is left out on purpose of the record: tests compare timeouts with exact
        // strings such as "RETR big.bin", and how much had moved before a stall differs from run
        // to run.
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->timeouts.push_back(command + " " + argument);
    }
    void processTransferFailed(std::string command, std::string argument,
                               std::int64_t byteCount) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->failed.push_back(command + " " + argument);
        hooks->failedBytes.push_back(byteCount);
    }
    // Records the error and then lets the base class act, so that the replies under test are still
    // the session's own. Leaving out the base call would replace the behaviour that the 452 test
    // looks at.
    void processTransferWriteFailed(std::string command, std::string argument,
                                    std::int64_t byteCount, DWORD error) override {
        {
            // The inner braces end the lock before the base call. The mutex is not recursive and
            // processTransferFailed takes it as well, so if the base reached that hook with the
            // lock still held, the session would block on itself.
            std::lock_guard<std::mutex> guard(hooks->lock);
            hooks->writeErrors.push_back(error);
        }
        ServerFtpThread::processTransferWriteFailed(command, argument, byteCount, error);
    }
    // "x drop" is dropped without a reply, "BYE" ends the session.
    int processReceive(std::string command, std::string argument) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->received.push_back(command);
        // The results steer the session: 1 drops the command without a reply, -1 ends the session
        // and 0 lets it run as usual. The command is already recorded at this point, and the
        // argument is looked at first, so "BYE drop" would be dropped and would not end the
        // session.
        if (argument == "drop") return 1;
        if (command == "BYE") return -1;
        return 0;
    }
    int processSend(int code, std::string text) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->sent.push_back(code);
        // A result of 1 keeps the reply back and 0 lets it out. The match is on the text and not
        // on the code, so a 200 with other words would still be sent while holdOkay is set.
        return text == "Command okay." && hooks->holdOkay ? 1 : 0;
    }
    void processResponseTimeout(int) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        ++hooks->responseTimeouts;
    }
    void processRetrProgress(std::string realPath, std::int64_t count) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->progressPath = realPath;
        hooks->progressCount = count;
    }
    void processRestart(std::string command, std::string argument, std::int64_t offset) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        // The offset is joined to the text, so a restart at byte 4 is recorded as "RETR down.bin
        // 4" and one string comparison checks command, name and offset together.
        hooks->restarts.push_back(command + " " + argument + " " + std::to_string(offset));
    }
    void addFeatures(std::vector<std::string>& features) const override {
        // The method is const, yet it can lock the mutex, because hooks is a pointer and constness
        // does not reach the object it points to.
        std::lock_guard<std::mutex> guard(hooks->lock);
        if (!hooks->extraFeature.empty()) features.push_back(hooks->extraFeature);
    }
    Hooks* hooks;
};

// A real ServerFtp that differs only in handing out RecordingSession objects and in letting the
// tests see its port and its session list. It owns the settings and records which the sessions
// share.
class TestServer : public ServerFtp {
public:
    SocketServerThread* createSession(SocketTcp* connection) override {
        auto* session = new RecordingSession(connection, getRootDir(), &hooks);
        // The time-out is copied into the session when the session is made. A test therefore has
        // to set dataTimeout before its client connects; a later change would reach only the
        // sessions after it.
        session->setDataTimeout(dataTimeout);
        return session;
    }
    int boundPort() const {
        std::string address;
        // Starts at 0 so that a failed lookup leaves a value which SetUp's check for a port above
        // 0 catches. The port has to be asked from the listening socket, because the server is
        // started with port 0 and the system picks a free one.
        int port = 0;
        orva3::lib::WinSock::getLocalAddress(listener->getListener(), address, port);
        return port;
    }
    // True once the session list is empty (within the client's patience),
    // with no new connection and no count (a count would prune it): only
    // the server itself can have let the ended sessions go.
    bool sessionsLeaveByThemselves() {
        // 2000 passes with a pause of 10 ms each give about 20 seconds, the same patience as
        // CLIENT_WAIT. The wait ends as soon as the list is seen empty, so a good run takes far
        // less.
        for (int pass = 0; pass < 2000; ++pass) {
            // The list is locked just for the look and released before the pause. Holding it
            // across the pause would keep the server from removing the sessions this loop is
            // waiting for.
            lockSessions();
            const bool empty = getSessions().empty();
            unlockSessions();
            if (empty) return true;
            ::usleep(10 * 1000);
        }
        return false;
    }
    // Atomic because a test changes it while the server is already running and createSession reads
    // it. In these tests -1 stands for no limit, 0 for no waiting at all, and other values are
    // milliseconds.
    std::atomic<int> dataTimeout{5000};
    // Kept in the server and handed to each session by address, so the records of several sessions
    // land in one place and stay after the sessions have gone.
    Hooks hooks;
};

// ---- a scratch root --------------------------------------------------------

class Root {
public:
    Root() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/orva3-ftp-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        base_ = made != nullptr ? made : "";
        // The served root is one level below the scratch directory. That leaves a place beside it,
        // reached through outside(), where tests put files a session must not reach and look for
        // files it must not create.
        std::filesystem::create_directory(base_ + "/root");
    }
    ~Root() {
        // The error_code form does not report a failed removal by throwing, which in a destructor
        // would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    // Linux path below the root ("" the root itself).
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? base_ + "/root" : base_ + "/root/" + relative;
    }
    std::string outside(const std::string& name) const { return base_ + "/" + name; }
    // Gives the root as the server expects it, with a drive letter and backslashes: a root at
    // /tmp/orva3-ftp-ab12cd/root becomes C:\tmp\orva3-ftp-ab12cd\root. The tests themselves reach
    // the same files through path().
    std::string win() const {
        std::string result = "C:" + path();
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
        return result;
    }
    void write(const std::string& relative, const std::string& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are there before the client asks for them. An existing file is replaced.
        // Binary mode keeps line ends as given, which the ASCII and size tests count on.
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const {
        // A missing file reads as an empty string, the same as an empty one. Where the difference
        // matters, the tests ask exists() as well.
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void dir(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }

private:
    std::string base_;
};

// ---- the client side -------------------------------------------------------

constexpr int CLIENT_WAIT = 20000;  // a safety net only: no test waits this long

// Makes a blocking connection to the given port on loopback and returns the descriptor, which the
// caller has to close, or -1 on failure. With fromAddress the socket is first bound to that source
// address, so a test can appear as another peer, for example 127.0.0.2.
int connectTo(int port, const char* fromAddress = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (fromAddress != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::inet_addr(fromAddress);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), static_cast<socklen_t>(sizeof local)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool waitReadable(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    // True also when the peer has closed or reset the connection, since poll reports those
    // conditions too; the recv that follows tells which it was. A time-out and a failed poll both
    // give false.
    return ::poll(&entry, 1, milliseconds) == 1;
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count =
            ::send(fd, bytes.data() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        // A failure ends the sending quietly, and the caller is not told. Tests in which the
        // server closes in mid-upload depend on this and judge the result by the reply on the
        // control connection.
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

// Everything until the peer closes (or the safety net).
std::string readToEnd(int fd) {
    std::string result;
    char buffer[65536];
    while (waitReadable(fd, CLIENT_WAIT)) {
        const ssize_t count = ::recv(fd, buffer, static_cast<std::size_t>(sizeof buffer), 0);
        // A close gives 0 and a reset gives -1, and both end the reading with the bytes received
        // so far. An empty result is therefore what a refused transfer shows when the server
        // closes the data connection unused.
        if (count <= 0) break;
        result.append(buffer, static_cast<std::size_t>(count));
    }
    return result;
}

// A small blocking FTP client. Bytes read from the control connection collect in buffer_ and are
// cut into replies by reply(), so each reply has to be read in order: one left unread would be
// taken for the answer to the next command.
class Client {
public:
    explicit Client(int port) : fd_(connectTo(port)) {}
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // One whole reply, its lines without their CR LF; empty when none came.
    std::vector<std::string> reply() {
        std::vector<std::string> lines;
        for (;;) {
            // Looks in the buffer before reading from the socket, because one recv can bring
            // several replies, for example a 426 together with its 226. Only when no complete line
            // is left does fill() wait for more.
            const std::string::size_type end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                if (!fill()) return lines;
                continue;
            }
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            lines.push_back(line);
            // A blank after the three digits marks the last line of a reply, while "220-" marks
            // one that goes on. The lines between need no code: in " type=file;" or " EPRT" the
            // fourth character is a letter, so they are collected and the loop continues.
            if (line.size() >= 4 && line[3] == ' ') return lines;
        }
    }
    // The last line of the next reply.
    std::string line() {
        const std::vector<std::string> lines = reply();
        // A reply that did not come becomes a visible text, so a failing comparison shows
        // "(nothing)" and not an empty string, and back() is not called on an empty vector.
        return lines.empty() ? std::string("(nothing)") : lines.back();
    }
    // The line end is added here, so the caller passes the command without it. A line end inside
    // the text makes two commands that leave in one piece, which one of the abort tests uses.
    void send(const std::string& commandLine) { sendAll(fd_, commandLine + "\r\n"); }
    std::vector<std::string> command(const std::string& commandLine) {
        send(commandLine);
        return reply();
    }
    std::string ask(const std::string& commandLine) {
        send(commandLine);
        return line();
    }
    // True when the server has closed the control connection.
    bool closedByServer() {
        // Bytes already received but not yet read mean that the server said more than the test
        // expected, so the answer is false. A test has to read the replies it expects before it
        // asks this.
        if (!buffer_.empty()) return false;
        return !fill();
    }
    void login() {
        // Both replies are read and thrown away. The greeting has to be read before this call,
        // otherwise each answer would be matched with the command after its own.
        ask("USER anonymous");
        ask("PASS guest@example");
    }
    // PASV, then a connection to the announced port; -1 when none.
    int passive() {
        const std::string answer = ask("PASV");
        int numbers[6];
        // Six converted numbers are required, so a refusal such as a 530 is reported as a failure
        // together with its text. The last two are the high and low byte of the port: 4,1 means 4
        // * 256 + 1 = 1025.
        if (std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &numbers[0],
                        &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5]) != 6) {
            ADD_FAILURE() << answer;
            return -1;
        }
        // The connection is made before the transfer command goes out. The system completes it in
        // the listener's queue, so it succeeds although the session has not yet accepted it, and
        // the caller has to close the descriptor returned.
        return connectTo(numbers[4] * 256 + numbers[5]);
    }

private:
    // Adds whatever one recv delivers, which may be part of a line or several replies. False means
    // that no more bytes came, because the peer closed, the connection failed or the wait ran out.
    bool fill() {
        if (!waitReadable(fd_, CLIENT_WAIT)) return false;
        char chunk[4096];
        const ssize_t count = ::recv(fd_, chunk, static_cast<std::size_t>(sizeof chunk), 0);
        if (count <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }
    int fd_;
    // Received text that no reply() has used yet. It carries the start of the next reply over from
    // one call to the next.
    std::string buffer_;
};

// A client-side listener for PORT: 127.0.0.1 and a free port.
class ActiveListener {
public:
    ActiveListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof address));
        ::listen(fd_, 4);
        // The socket was bound with port 0, so the port the system chose has to be read back here
        // before it can be announced in a PORT or EPRT command.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ActiveListener() { ::close(fd_); }
    std::string portArgument() const {
        // Splits the port into the two bytes PORT wants: 4000 becomes 15,160, since 15 * 256 =
        // 3840 and 160 remain. It is the reverse of the sum in Client::passive().
        return "127,0,0,1," + std::to_string(port_ / 256) + "," + std::to_string(port_ % 256);
    }
    int port() const { return port_; }
    int accept() {
        // Waiting with a limit first means that a server which does not connect makes the test
        // fail with -1, where a bare accept would hang.
        if (!waitReadable(fd_, CLIENT_WAIT)) return -1;
        return ::accept(fd_, nullptr, nullptr);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// These constants hold the whole reply line, code and wording, and the tests compare them for
// equality. A change of wording in the server therefore shows up as a failure here even when the
// code stays the same.
const std::string NOT_LOGGED_IN = "530 Not logged in.";
const std::string OKAY = "200 Command okay.";
const std::string NOT_TAKEN = "550 Requested action not taken.";
const std::string COMPLETE = "226 Transfer complete.";
const std::string ABORTED = "426 Connection closed; transfer aborted.";
const std::string CANNOT_OPEN = "425 Can't open data connection.";
const std::string SYNTAX = "501 Syntax error in parameters or arguments.";

// ---- the fixture -----------------------------------------------------------

class ServerFtpThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own server on its own scratch root. The root is set before the start
        // because createSession hands it to every new session, and port 0 lets tests run side by
        // side without competing for one fixed port.
        server.setRootDir(root.win());
        server.setPort(0);
        ASSERT_EQ(1, server.start());
        port = server.boundPort();
        ASSERT_GT(port, 0);
    }
    // The sessions have to end here, while the fixture is still whole. They write into
    // TestServer's hooks, a member of the derived class, which would be destroyed before the
    // ServerFtp part gets its turn to clean up.
    void TearDown() override { server.stop(-1); }

    // A logged-in client that has read its greeting.
    std::unique_ptr<Client> loggedInClient() {
        auto client = std::make_unique<Client>(port);
        // The greeting comes without being asked for, so it is taken out of the way first. Without
        // this, login() would read it as the answer to USER, and each later reply would be one
        // behind.
        client->reply();
        client->login();
        return client;
    }

    // Declared before the server, so it is destroyed after it, and the directory is removed only
    // when no server object uses it any more.
    Root root;
    TestServer server;
    int port = 0;
};

// Fills a banner line with blanks up to 70 columns. The text may be at most 70 characters long, as
// the unsigned difference would wrap for more; the frame of 2 + 68 characters is exactly 70 and
// gets none.
std::string padded(const std::string& text) { return text + std::string(70 - text.size(), ' '); }

}  // namespace

TEST_F(ServerFtpThreadTest, GreetingIsTheBannerBoxAsAMultiLine220) {
    Client client(port);
    ASSERT_TRUE(client.ok());
    const std::string frame = "//" + std::string(68, '-');
    const std::vector<std::string> expected = {
        "220-" + padded(frame),
        "220-" + padded("/**"),
        "220-" + padded(" *    Ftp Server created by Tessaly."),
        "220-" + padded(" *"),
        "220-" + padded(" */"),
        "220-" + padded(frame),
        "220 Service ready for new user.",
    };
    EXPECT_EQ(expected, client.reply());
}

TEST_F(ServerFtpThreadTest, SessionOverTheLimitIsGreetedWith421AndClosed) {
    // With a limit of 0 the very first client is already one too many, so no other connections are
    // needed to reach the refusal.
    server.setMaxSessions(0);
    Client client(port);
    EXPECT_EQ(std::vector<std::string>{"421 Service not available, closing control connection."},
              client.reply());
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerFtpThreadTest, LoginAcceptsOnlyTheAnonymousUserAndUserLogsOut) {
    Client client(port);
    client.reply();
    // Walks the login states in order. PASS is judged by the name given last: no name is refused,
    // "AnonYmous" is taken in any case with any password or none, and each new USER takes an
    // existing login away at once.
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("PASS nobody"));  // no USER yet
    EXPECT_EQ("331 User name okay, need password.", client.ask("USER AnonYmous"));
    EXPECT_EQ("230 User logged in, proceed.", client.ask("PASS"));
    EXPECT_EQ(OKAY, client.ask("NOOP"));
    // A new name ends the login at once, before any PASS.
    EXPECT_EQ("331 User name okay, need password.", client.ask("USER someone"));
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("NOOP"));
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("PASS secret"));
    // The argument is taken as sent: a second blank becomes part of the name.
    client.ask("USER  anonymous");
    // Only the first blank separates command and argument, so the name received was " anonymous"
    // with a blank in front, which is not the accepted one.
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("PASS x"));
    client.ask("user anonymous");
    EXPECT_EQ("230 User logged in, proceed.", client.ask("pass x@y"));
    EXPECT_EQ(OKAY, client.ask("NoOp"));
}

TEST_F(ServerFtpThreadTest, QuitSaysGoodbyeOnThreeLinesAndEndsTheSession) {
    Client client(port);
    client.reply();
    const std::vector<std::string> expected = {
        "221-Thank you, used ORVA Ftp Server.",
        "221-So long, Good-by!.",
        "221 Service closing control connection.",
    };
    EXPECT_EQ(expected, client.command("QUIT"));
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerFtpThreadTest, InformationCommandsAnswerTheirFixedTexts) {
    Client client(port);
    client.reply();
    // SYST, HELP and TYPE are asked here by a client that has not logged in, which shows that
    // these three do not need it.
    EXPECT_EQ(std::vector<std::string>{"215 Orva Ftp Server.."}, client.command("SYST"));
    const std::vector<std::string> help = {
        "214-The following commands are recognized (* =>'s unimplemented).",
        "214-    USER    PORT    STOR    MSAM*   RNTO    NLST    MKD     CDUP  ",
        "214-    PASS    PASV    APPE    MRSQ*   ABOR    SITE*   XMKD    XCUP  ",
        "214-    ACCT*   TYPE    MLFL*   MRCP*   DELE    SYST    RMD     STOU* ",
        "214-    SMNT*   STRU*   MAIL*   ALLO*   CWD     STAT    XRMD    SIZE  ",
        "214-    REIN*   MODE    MSND*   REST*   XCWD    HELP    PWD     MDTM  ",
        "214-    QUIT    RETR    MSOM*   RNFR    LIST    NOOP    XPWD          ",
        "214 Help message.",
    };
    EXPECT_EQ(help, client.command("HELP"));
    // HELP with a command name gives the same list as without one: the argument makes no
    // difference.
    EXPECT_EQ(help, client.command("HELP LIST"));
    const struct {
        const char* line;
        const std::string& reply;
    } types[] = {
        {"TYPE A", OKAY},   {"TYPE I", OKAY},     {"TYPE B", OKAY},   {"TYPE a", SYNTAX},
        {"TYPE i", SYNTAX}, {"TYPE A N", SYNTAX}, {"TYPE L 8", SYNTAX}, {"TYPE", SYNTAX},
        {"TYPE I ", SYNTAX},
    };
    for (const auto& item : types) EXPECT_EQ(item.reply, client.ask(item.line)) << item.line;
}

TEST_F(ServerFtpThreadTest, UnknownCommandsGet500AndAnyAborIsIgnored) {
    Client client(port);
    client.reply();
    // The client is not logged in, and still the answer is 500 and not 530: the session settles
    // whether it knows the command before it asks for a login.
    for (const char* line : {"STOU x", "MODE S", "SITE CHMOD", "ALLO 10", "XYZZY"}) {
        EXPECT_EQ("500 Syntax error, command unrecognized.", client.ask(line)) << line;
    }
    // No reply at all for these: the next reply belongs to NOOP.
    client.send("ABOR");
    client.send("abort");
    client.send("XABORX now");
    // The whole reply is compared, and it has to be the single 530 for this NOOP. Had one of the
    // three lines before it been answered, that answer would have come first and the comparison
    // would fail.
    EXPECT_EQ(std::vector<std::string>{NOT_LOGGED_IN}, client.command("noop"));
}

TEST_F(ServerFtpThreadTest, EveryCommandThatNeedsALoginAnswers530First) {
    root.write("a", "content");
    Client client(port);
    client.reply();
    // The commands carry valid arguments, and "RETR a" and "DELE a" name a file that exists, so
    // nothing except the missing login can be the reason for the refusal. The checks on the root
    // afterwards show that the refused commands had no effect either.
    for (const char* line :
         {"PWD", "XPWD", "CWD /", "XCWD /", "CDUP", "MKD m", "XMKD m", "RMD a", "XRMD a", "DELE a",
          "RNFR a", "RNTO b", "PORT 127,0,0,1,4,1", "PASV", "LIST", "NLST", "RETR a", "STOR s",
          "APPE s", "SIZE a", "MDTM a", "NOOP", "REST 1", "MLSD", "MLST a", "EPSV", "EPSV ALL",
          "EPRT |1|127.0.0.1|4000|"}) {
        EXPECT_EQ(std::vector<std::string>{NOT_LOGGED_IN}, client.command(line)) << line;
    }
    EXPECT_TRUE(root.exists("a"));
    EXPECT_FALSE(root.exists("m"));
    EXPECT_FALSE(root.exists("s"));
}

TEST_F(ServerFtpThreadTest, DirectoryCommandsMoveWithinTheRootOnly) {
    root.dir("pub");
    root.write("file.txt", "x");
    auto client = loggedInClient();
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    // The created path stands between double quotes, a quote in it doubled.
    EXPECT_EQ("257 \"/sub\" created.", client->ask("MKD sub"));
    // Traces the quoting: the directory is called say "hi", and the reply puts the path in quotes
    // and doubles the two inside it. The check on the disk shows that the doubling is for the
    // reply alone.
    EXPECT_EQ("257 \"/say \"\"hi\"\"\" created.", client->ask("MKD say \"hi\""));
    EXPECT_TRUE(root.exists("say \"hi\""));
    EXPECT_EQ(NOT_TAKEN, client->ask("MKD sub"));
    EXPECT_EQ(OKAY, client->ask("CWD pub"));
    EXPECT_EQ("257 \"/pub\" is current directory.", client->ask("XPWD"));
    EXPECT_EQ("257 \"/pub/x\" created.", client->ask("XMKD x"));
    EXPECT_TRUE(root.exists("pub/x"));
    // From /pub the path x/../x goes down, up and down again, and ends in /pub/x. A ".." inside
    // the path is fine as long as the walk stays below the root.
    EXPECT_EQ(OKAY, client->ask("CWD x/../x"));
    EXPECT_EQ("257 \"/pub/x\" is current directory.", client->ask("PWD"));
    EXPECT_EQ(OKAY, client->ask("CDUP"));
    EXPECT_EQ(OKAY, client->ask("XCWD /"));
    EXPECT_EQ(OKAY, client->ask("CWD \\pub"));
    EXPECT_EQ(OKAY, client->ask("CWD /"));
    // Each of these is tried from the root, and PWD after each one proves that a refused change
    // leaves the current directory as it was. An empty or blank argument, a file, a missing folder
    // and any step above the root get the same 550.
    for (const char* refused : {"CWD ..", "CDUP", "CWD", "CWD    ", "CWD missing", "CWD file.txt",
                                "CWD ../..", "CWD /../.."}) {
        EXPECT_EQ(NOT_TAKEN, client->ask(refused)) << refused;
        EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD")) << refused;
    }
    // The directory would land beside the root, inside the scratch directory, so its absence can
    // be checked there.
    EXPECT_EQ(NOT_TAKEN, client->ask("MKD ../escape"));
    EXPECT_FALSE(std::filesystem::exists(root.outside("escape")));
}

TEST_F(ServerFtpThreadTest, RemovalAndRenameFollowTheirRules) {
    root.write("a", "A");
    root.write("keep", "K");
    root.write("taken", "T");
    root.dir("empty");
    root.dir("full/inner");
    auto client = loggedInClient();
    // RMD refuses a file, and DELE removes an empty directory but not one with something in it.
    // The folder "full" can go only after "full/inner" has been removed, which fixes the order of
    // the next requests.
    EXPECT_EQ(NOT_TAKEN, client->ask("RMD keep"));
    EXPECT_EQ(NOT_TAKEN, client->ask("DELE full"));
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("DELE empty"));
    EXPECT_EQ(NOT_TAKEN, client->ask("DELE missing"));
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("XRMD full/inner"));
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("RMD full"));

    const std::string pending = "350 Requested file action pending further information.";
    EXPECT_EQ(pending, client->ask("RNFR a"));
    EXPECT_EQ(OKAY, client->ask("RNTO b"));
    EXPECT_EQ("A", root.read("b"));
    // The RNFR was used up: a second RNTO has no source.
    root.write("a", "new a");
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO c"));
    EXPECT_FALSE(root.exists("c"));
    EXPECT_EQ("new a", root.read("a"));
    // An existing target is never replaced.
    EXPECT_EQ(pending, client->ask("RNFR keep"));
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO taken"));
    EXPECT_EQ("K", root.read("keep"));
    EXPECT_EQ("T", root.read("taken"));
    // RNFR is accepted without a look at the name, so a missing source shows up only as the 550 of
    // the RNTO that follows.
    EXPECT_EQ(pending, client->ask("RNFR missing"));
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO other"));
    EXPECT_EQ(pending, client->ask("RNFR keep"));
    // The source is good here, so the refusal comes from the target outside the root. The file has
    // to be still in place afterwards.
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO ../../out"));
    EXPECT_TRUE(root.exists("keep"));
}

TEST_F(ServerFtpThreadTest, PortTakesOnlySixBytesNamingTheClientItself) {
    root.write("f.txt", "payload");
    auto client = loggedInClient();
    ActiveListener listener;
    EXPECT_EQ("225 Data connection open; no transfer in progress.",
              client->ask("PORT " + listener.portArgument()));
    // The wrong forms are a foreign host, bytes above 255 or below 0, too few or too many numbers,
    // letters and dots for commas. The last four name the client's own address but a port below
    // 1024, the highest of them 3 * 256 + 255 = 1023.
    for (const char* bad :
         {"PORT 10,0,0,5,4,1", "PORT 300,1,1,1,0,21", "PORT 127,0,0,1,4", "PORT 127,0,0,1,4,1,9",
          "PORT 127,0,0,1,256,1", "PORT 127,0,0,1,-1,1", "PORT", "PORT a,b,c,d,e,f",
          "PORT 127.0.0.1.4.1",
          // the client's own privileged ports: 1, 21, 25, 1023
          "PORT 127,0,0,1,0,1", "PORT 127,0,0,1,0,21", "PORT 127,0,0,1,0,25", "PORT 127,0,0,1,3,255"}) {
        EXPECT_EQ(SYNTAX, client->ask(bad)) << bad;
    }
    // The refused PORTs left the good one in force, for any number of
    // transfers.
    client->ask("TYPE I");
    // The address from PORT serves both rounds without being sent again, unlike PASV, whose
    // listener is good for one transfer.
    for (int round = 0; round < 2; ++round) {
        client->send("RETR f.txt");
        // In active mode the server makes the connection, so the listener has to accept after the
        // RETR has been sent. The descriptor is new in each round.
        const int data = listener.accept();
        ASSERT_GE(data, 0);
        EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
        EXPECT_EQ("payload", readToEnd(data));
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line());
    }
    // 1024 is the first port a client may name.
    EXPECT_EQ("225 Data connection open; no transfer in progress.", client->ask("PORT 127,0,0,1,4,0"));
}

TEST_F(ServerFtpThreadTest, PasvAnnouncesTheControlAddressAndServesOneTransfer) {
    root.write("a.txt", "1");
    root.dir("sub");
    auto client = loggedInClient();
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));  // neither PORT nor PASV yet
    // The reply is taken apart here and not through passive(), because the announced address and
    // port are themselves under test.
    const std::string answer = client->ask("PASV");
    int numbers[6];
    ASSERT_EQ(6, std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).",
                             &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                             &numbers[5]))
        << answer;
    EXPECT_EQ(127, numbers[0]);
    EXPECT_EQ(0, numbers[1]);
    EXPECT_EQ(0, numbers[2]);
    EXPECT_EQ(1, numbers[3]);
    const int dataPort = numbers[4] * 256 + numbers[5];
    EXPECT_GE(dataPort, ServerFtpThread::PASSIVE_PORT_BASE);
    // An announced port is the base plus a whole number of steps, so the remainder of the distance
    // from the base has to be 0.
    EXPECT_EQ(0, (dataPort - ServerFtpThread::PASSIVE_PORT_BASE) % ServerFtpThread::PASSIVE_PORT_STEP);
    const int data = connectTo(dataPort);
    ASSERT_GE(data, 0);
    client->send("NLST");
    const std::string opening = client->line();
    const std::string listing = readToEnd(data);
    ::close(data);
    // The 150 names the size of the listing in bytes before the data is sent, so the listing has
    // to be read first and its length put into the expected text. NLST announces itself as LIST
    // here.
    EXPECT_EQ("150 Opening ASCII mode data connection for LIST (" + std::to_string(listing.size()) +
                  " bytes).",
              opening);
    EXPECT_NE(std::string::npos, listing.find("a.txt\r\n"));
    EXPECT_NE(std::string::npos, listing.find("sub\r\n"));
    EXPECT_EQ(COMPLETE, client->line());
    // The PASV was used up.
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));
}

TEST_F(ServerFtpThreadTest, PassiveConnectionIsTakenOnlyFromTheControlPeer) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    const std::string answer = client->ask("PASV");
    int numbers[6];
    ASSERT_EQ(6, std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).",
                             &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                             &numbers[5]));
    const int dataPort = numbers[4] * 256 + numbers[5];
    // The stranger connects first and so stands ahead of the real client in the listener's queue.
    // The session has to pass it over, close it without a byte and go on to the next connection,
    // which comes from the address of the control connection.
    const int stranger = connectTo(dataPort, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    client->send("NLST a.txt");
    const int data = connectTo(dataPort);
    ASSERT_GE(data, 0);
    // The 7 bytes are the five characters of "a.txt" plus CR LF.
    EXPECT_EQ("150 Opening ASCII mode data connection for LIST (7 bytes).", client->line());
    EXPECT_EQ("a.txt\r\n", readToEnd(data));
    EXPECT_EQ("", readToEnd(stranger));
    ::close(data);
    ::close(stranger);
    EXPECT_EQ(COMPLETE, client->line());
}

TEST_F(ServerFtpThreadTest, DataTimeoutZeroStillTakesAWaitingPassiveConnection) {
    // The settings take any number; with 0 the accept does not wait, but a
    // client that connected before its command is served.
    server.dataTimeout = 0;
    root.write("a.txt", "1");
    auto client = loggedInClient();
    const int data = client->passive();
    ASSERT_GE(data, 0);
    client->send("NLST a.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for LIST (7 bytes).", client->line());
    EXPECT_EQ("a.txt\r\n", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    // The listener was used up by the first NLST. With a time-out of 0 a session that waited here
    // by mistake would not stand out, so the 425 itself is what counts.
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));  // nobody waiting: no wait either
}

TEST_F(ServerFtpThreadTest, ListingLinesFollowTheFixedColumns) {
    // The size is chosen to show the column: 1234 stands right-aligned in the expected line. The
    // modes are then set outright, because the umask of the process would otherwise decide them.
    root.write("old.txt", std::string(1234, 'o'));
    root.dir("docs");
    ::chmod(root.path("old.txt").c_str(), 0644);
    ::chmod(root.path("docs").c_str(), 0755);
    std::tm old{};
    old.tm_year = 2019 - 1900;
    old.tm_mon = 11;
    old.tm_mday = 31;
    old.tm_hour = 12;
    // With -1 mktime works out for itself whether summer time applies, so the local hour stays the
    // one written here. The same is done for the second date.
    old.tm_isdst = -1;
    const std::time_t now = std::time(nullptr);
    std::tm recent{};
    ::localtime_r(&now, &recent);
    // Keeps the current year from localtime_r and sets 5 March, 9:07. The two dates bring out both
    // forms of the last column: a file from 2019 shows its year, and one from the current year
    // shows the time.
    recent.tm_mon = 2;
    recent.tm_mday = 5;
    recent.tm_hour = 9;
    recent.tm_min = 7;
    recent.tm_sec = 0;
    recent.tm_isdst = -1;
    // utimes takes two times, the access time first and the write time second. Both are set alike,
    // and the listing is expected to show them in local time, which is why mktime and not timegm
    // makes them.
    const timeval oldTimes[2] = {{std::mktime(&old), 0}, {std::mktime(&old), 0}};
    const timeval recentTimes[2] = {{std::mktime(&recent), 0}, {std::mktime(&recent), 0}};
    ::utimes(root.path("old.txt").c_str(), oldTimes);
    ::utimes(root.path("docs").c_str(), recentTimes);

    auto client = loggedInClient();
    // Runs one listing over a fresh passive connection, as each PASV serves a single transfer, and
    // returns the text. It checks the opening and closing replies on the way, so the lines below
    // can look at the content alone.
    const auto list = [&](const std::string& line) {
        const int data = client->passive();
        client->send(line);
        const std::string opening = client->line();
        std::string listing = readToEnd(data);
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line()) << line;
        EXPECT_EQ("150 Opening ASCII mode data connection for LIST (" +
                      std::to_string(listing.size()) + " bytes).",
                  opening)
            << line;
        return listing;
    };
    const std::string listing = list("LIST");
    // The mode was set to 0644, and the line still shows rw-rw-rw-: the three groups are written
    // alike and do not copy the bits on disk. Owner and group are fixed words as well.
    EXPECT_NE(std::string::npos,
              listing.find("-rw-rw-rw-   1 owner    group             1234 Dec 31 2019 old.txt\r\n"))
        << listing;
    const std::string::size_type docs = listing.find(" Mar  5  9:07 docs\r\n");
    ASSERT_NE(std::string::npos, docs) << listing;
    // The docs line is found by its end, and its start is the position after the CR LF before it,
    // or 0 when it is the first line. The 29 characters taken from there are the mode, the link
    // count, the owner and the group; the size column is left out.
    const std::string::size_type start = listing.rfind("\r\n", docs);
    const std::string docsStart = listing.substr(start == std::string::npos ? 0 : start + 2, 29);
    EXPECT_EQ("drwxrwxrwx   1 owner    group", docsStart);

    // The option also works after the name and as a capital letter, and the line is then the same
    // as LIST gives.
    EXPECT_EQ("-rw-rw-rw-   1 owner    group             1234 Dec 31 2019 old.txt\r\n",
              list("NLST old.txt -L"));
    EXPECT_EQ(list("LIST"), list("NLST -all"));
    EXPECT_EQ("old.txt\r\n", list("NLST old.txt"));
    // A path above the root, or one that does not exist, is not refused: the transfer runs with 0
    // bytes and ends with its 226, which the helper has checked.
    EXPECT_EQ("", list("LIST ../.."));
    EXPECT_EQ("", list("NLST missing"));
}

// The argument forms clients send: leading words that begin with "-" are
// options (lftp's "ls -la" sends "LIST -la"), the rest of LIST's argument
// is the path, blanks and all; NLST's path is its first word, and only -l
// or -all asks it for the long form.
TEST_F(ServerFtpThreadTest, ListAndNlstTakeLeadingDashWordsAsOptions) {
    root.dir("docs");
    root.write("docs/inner.txt", "i");
    root.write("my file.txt", "m");
    root.write("top.txt", "t");
    const std::set<std::string> top = {"docs", "my file.txt", "top.txt"};
    const std::set<std::string> docs = {"inner.txt"};
    const std::set<std::string> blank = {"my file.txt"};
    // One row for each form: the line as sent, whether the long form is expected and which names
    // have to appear. The sets are referred to and not copied, so they have to be declared before
    // the table.
    struct Form {
        const char* line;
        bool longForm;
        const std::set<std::string>& names;
    };
    const Form forms[] = {
        {"LIST", true, top},           {"LIST -la", true, top},
        {"LIST -a", true, top},        {"LIST  -l  -a ", true, top},
        {"LIST docs", true, docs},     {"LIST -la docs", true, docs},
        {"LIST my file.txt", true, blank}, {"LIST -l my file.txt", true, blank},
        {"NLST", false, top},          {"NLST -a", false, top},
        {"NLST -l", true, top},        {"NLST -ALL docs", true, docs},
        {"NLST docs -L", true, docs},  {"NLST -a docs", false, docs},
    };
    auto client = loggedInClient();
    for (const Form& form : forms) {
        const int data = client->passive();
        client->send(form.line);
        client->line();  // 150
        const std::string listing = readToEnd(data);
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line()) << form.line;
        std::set<std::string> names;
        bool allLong = true;
        bool anyLong = false;
        std::string::size_type start = 0;
        for (std::string::size_type end; (end = listing.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string name = listing.substr(start, end - start);
            // A long line begins with ten mode characters, the first of them "-" or "d", followed
            // by a blank in position 10. A short "my file.txt" has its blank in position 2 and
            // starts with "m", so it is not mistaken for one.
            const bool isLong = name.size() > 10 && (name[0] == '-' || name[0] == 'd') && name[10] == ' ';
            if (isLong) {
                // The name follows the eight fixed columns.
                std::size_t at = 0;
                // Steps over eight columns, each time skipping the blanks and then the word. The
                // name is the rest of the line after one blank, so blanks inside it survive: "my
                // file.txt" stays whole, which splitting at every blank would break.
                for (int field = 0; field < 8; ++field) {
                    at = name.find_first_not_of(' ', at);
                    at = name.find(' ', at);
                }
                name = name.substr(at + 1);
            }
            allLong = allLong && isLong;
            anyLong = anyLong || isLong;
            // Entries for the folder itself and its parent are left out, so the expected sets hold
            // just what the test created.
            if (name != "." && name != "..") names.insert(name);
        }
        EXPECT_EQ(form.names, names) << form.line;
        // allLong starts as true and would stay so for an empty listing; anyLong makes sure that
        // at least one line was really in the long form.
        EXPECT_EQ(form.longForm, allLong && anyLong) << form.line << "\n" << listing;
    }
}

TEST_F(ServerFtpThreadTest, RetrAnswers226WhileTheClientStillHoldsItsDataConnection) {
    // Some clients close their data connection only after the 226; the
    // reply must not wait for that close (the data time-out is far longer
    // than the client's patience here).
    server.dataTimeout = 3 * CLIENT_WAIT;
    root.write("held.txt", "held");
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("RETR held.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for held.txt.", client->line());
    // readToEnd returns when the server ends its side of the connection, while the client's
    // descriptor is still open. The 226 has to arrive in this state, before the close further
    // down.
    EXPECT_EQ("held", readToEnd(data));
    EXPECT_EQ(COMPLETE, client->line());
    ::close(data);
}

TEST_F(ServerFtpThreadTest, TransfersConvertLineEndsOnlyInAsciiType) {
    // Holds the three cases of interest: a bare LF, an LF that already has its CR, and the byte
    // 0x1a, which has to pass as ordinary data and not end the file.
    root.write("text.txt", "l1\nl2\r\nl3\x1a\n");
    auto client = loggedInClient();
    int data = client->passive();
    client->send("RETR text.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for text.txt.", client->line());
    // Each LF is sent as CR LF whatever stands before it, so the second line, stored with CR LF,
    // arrives as CR CR LF.
    EXPECT_EQ("l1\r\nl2\r\r\nl3\x1a\r\n", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());

    data = client->passive();
    client->send("STOR up.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for up.txt.", client->line());
    // In the other direction CR LF becomes LF, while the lone CR in "b\rc" stays, giving
    // "a\nb\rc\n" on disk. Closing the data connection is what marks the end of an upload, so the
    // 226 can be expected only after it.
    sendAll(data, "a\r\nb\rc\r\n");
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ("a\nb\rc\n", root.read("up.txt"));

    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    const std::string binary = "x\r\ny\n\x1a\x01\xff";
    data = client->passive();
    client->send("STOR up.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
    sendAll(data, binary);
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ(binary, root.read("up.bin"));

    data = client->passive();
    client->send("APPE up.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
    sendAll(data, "more");
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ(binary + "more", root.read("up.bin"));

    data = client->passive();
    client->send("RETR up.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
    EXPECT_EQ(binary + "more", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // Every transfer above ended in order, so the failure hook must not have run; a normal close
    // by the client does not count as one.
    EXPECT_TRUE(server.hooks.failed.empty());
}

TEST_F(ServerFtpThreadTest, RefusedTransfersAnswerWithoutOpening150) {
    root.dir("folder");
    auto client = loggedInClient();
    EXPECT_EQ(CANNOT_OPEN, client->ask("RETR any"));
    EXPECT_EQ(CANNOT_OPEN, client->ask("STOR any"));
    // The missing data connection is noticed before the file is touched, so the refused STOR
    // leaves no empty file behind.
    EXPECT_FALSE(root.exists("any"));
    for (const char* line : {"RETR missing", "RETR folder", "RETR ../../etc/passwd", "RETR"}) {
        const int data = client->passive();
        // The whole reply is compared: a single 550, with no 150 before it. RETR looks at the file
        // before it announces the transfer, while a STOR that cannot open its file has already
        // sent the 150.
        EXPECT_EQ(std::vector<std::string>{NOT_TAKEN}, client->command(line)) << line;
        EXPECT_EQ("", readToEnd(data)) << line;  // accepted, then closed
        ::close(data);
        EXPECT_EQ(CANNOT_OPEN, client->ask(line)) << line;  // the PASV is used up
    }
}

TEST_F(ServerFtpThreadTest, FailedStoreAnswers426Alone) {
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("STOR ../outside.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for ../outside.txt.", client->line());
    // The failure shows only after the 150. It is one 426 without a 226, which the PWD that
    // follows confirms: its answer is the very next line.
    EXPECT_EQ(ABORTED, client->line());
    ::close(data);
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    EXPECT_FALSE(std::filesystem::exists(root.outside("outside.txt")));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // The hook is given the argument as the client typed it, not a resolved path, and 0 bytes
    // because no file was opened.
    EXPECT_EQ(std::vector<std::string>{"STOR ../outside.txt"}, server.hooks.failed);
    EXPECT_EQ(std::vector<std::int64_t>{0}, server.hooks.failedBytes);
}

// A client that resets its data connection in the middle of an upload has
// not sent the file: 426 and a failed transfer, never 226, however much of
// it had arrived; the part stored stays, and the session goes on.
TEST_F(ServerFtpThreadTest, AnUploadResetByTheClientIsAFailedTransferNever226) {
    // Without a data time-out nothing but the reset can end this upload, so the 426 cannot come
    // from a stall.
    server.dataTimeout = -1;
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    const int data = client->passive();
    client->send("STOR cut.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for cut.bin.", client->line());
    const std::string sent(1 << 20, 'c');
    sendAll(data, sent);
    // Lingering switched on with a time of 0 makes close send a reset in place of the normal end
    // of data. An ordinary close would be a complete upload to the server and earn a 226.
    const linger reset{1, 0};
    ::setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(data);
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ(OKAY, client->ask("NOOP"));
    const std::string stored = root.read("cut.bin");
    // How much arrived before the reset depends on timing, so no fixed length is expected. What
    // was stored has to be a prefix of what was sent, and its length has to agree with the count
    // given to the hook.
    EXPECT_EQ(sent.substr(0, stored.size()), stored);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"STOR cut.bin"}, server.hooks.failed);
    ASSERT_EQ(1u, server.hooks.failedBytes.size());
    EXPECT_EQ(static_cast<std::int64_t>(stored.size()), server.hooks.failedBytes[0]);
    // The network failed here and not the file, so the hook for write errors has to stay silent.
    EXPECT_TRUE(server.hooks.writeErrors.empty());
}

// A write the file refuses ends the upload as the server's own failure:
// 452 when the disk (here the size a file of this process may reach, which
// the system reports as a full disk) has no room, with the part that fitted
// kept. Other write faults answer 451.
TEST_F(ServerFtpThreadTest, AnUploadTheFileHasNoRoomForAnswers452AndKeepsThePart) {
    struct sigaction ignore{};
    // A write beyond the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error, and that is the path this test needs.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved{};
    ASSERT_EQ(0, ::sigaction(SIGXFSZ, &ignore, &saved));
    rlimit before{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    rlimit limit = before;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights. The limit holds for the whole process and so reaches the server's
    // threads, which run in it.
    limit.rlim_cur = 100000;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
    auto client = loggedInClient();
    client->ask("TYPE I");
    const int data = client->passive();
    client->send("STOR full.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for full.bin.", client->line());
    sendAll(data, std::string(300000, 'f'));  // cut short when the server closes
    // The answer has to be read before the limit and the signal handling are put back, because
    // until it arrives the server may still be writing. The checks wait until after that, so a
    // failing one does not leave the limit in force.
    const std::string answer = client->line();
    ::close(data);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_EQ("452 Requested action not taken.", answer);
    // The limit cuts the 300000 bytes at 100000. The part that fitted is kept and not removed, and
    // the session still answers NOOP.
    EXPECT_EQ(std::string(100000, 'f'), root.read("full.bin"));
    EXPECT_EQ(OKAY, client->ask("NOOP"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<DWORD>{ERROR_DISK_FULL}, server.hooks.writeErrors);
    EXPECT_EQ(std::vector<std::string>{"STOR full.bin"}, server.hooks.failed);

    // Asks the classification directly, since the upload above brings about just one of the two
    // codes that count as a full disk. The other errors must not be taken for one.
    for (const DWORD full : {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL}) {
        EXPECT_TRUE(ServerFtpThread::isStorageFull(full)) << full;
    }
    for (const DWORD other : {ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE, ERROR_INVALID_HANDLE}) {
        EXPECT_FALSE(ServerFtpThread::isStorageFull(other)) << other;
    }
}

// A client that closes its data connection in the middle of a download and
// then sends ABOR (as ftplib's abort does) is answered 426 and 226: the
// failed transfer takes the ABOR as its abort, and no line of the client's
// goes unanswered.
TEST_F(ServerFtpThreadTest, DownloadBrokenByTheClientThenAbortGets426Then226) {
    server.dataTimeout = -1;
    // 32 MiB is meant to be far more than the socket buffers take, so the server is still in the
    // middle of sending when the client goes away.
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("RETR big.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", client->line());
    char some[4096];
    ASSERT_TRUE(waitReadable(data, CLIENT_WAIT));
    // Reading a little first proves that the transfer has started, so the count given to the hook
    // is above 0.
    ASSERT_GT(::recv(data, some, sizeof some, 0), 0);
    ::close(data);  // unread data: the server's next send fails
    ::usleep(300 * 1000);  // most likely seen by now; either way the replies are the same
    client->send("ABOR");
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ(COMPLETE, client->line());
    // The answer to PWD has to be the next line: the ABOR was used up by the two replies before it
    // and brings no third one.
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    ASSERT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.failed);
    EXPECT_GT(server.hooks.failedBytes[0], 0);
}

// Two uploads of one name at once: the second does not open (the first
// shares reading only) and fails with 426; the file is the first upload's,
// whole.
TEST_F(ServerFtpThreadTest, SecondUploadOfANameInUseFailsAndTheFirstStaysWhole) {
    server.dataTimeout = -1;
    auto first = loggedInClient();
    auto second = loggedInClient();
    EXPECT_EQ(OKAY, first->ask("TYPE I"));
    EXPECT_EQ(OKAY, second->ask("TYPE I"));
    const int firstData = first->passive();
    first->send("STOR same.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for same.bin.", first->line());
    const std::string firstBytes(300000, '1');
    // Sends a third of the file and keeps the connection open, so the first upload goes on holding
    // its file while the second one tries the same name.
    sendAll(firstData, firstBytes.substr(0, 100000));
    // The 150 goes out before the file is opened, so it does not prove that the first upload has
    // the name yet. Without this wait, of at most about 20 seconds, the second session might open
    // the file first.
    for (int wait = 0; wait < 20000 && !root.exists("same.bin"); ++wait) ::usleep(1000);

    const int secondData = second->passive();
    second->send("STOR same.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for same.bin.", second->line());
    sendAll(secondData, std::string(1000, '2'));
    EXPECT_EQ(ABORTED, second->line());
    ::close(secondData);

    sendAll(firstData, firstBytes.substr(100000));
    ::close(firstData);
    // The first upload goes on as if nothing had happened. Its file has to hold all 300000 bytes,
    // with none of the second client's "2" characters in it.
    EXPECT_EQ(COMPLETE, first->line());
    EXPECT_EQ(firstBytes, root.read("same.bin"));
    // Once the first upload has ended, the name is free again.
    const int again = second->passive();
    second->send("STOR same.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for same.bin.", second->line());
    sendAll(again, "2");
    ::close(again);
    EXPECT_EQ(COMPLETE, second->line());
    // The new upload replaces the old content, so one byte remains of a file that held 300000.
    EXPECT_EQ("2", root.read("same.bin"));
}

TEST_F(ServerFtpThreadTest, CommandDuringATransferAbortsItWith426Then226) {
    server.dataTimeout = -1;  // only the command may end it
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("RETR big.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", client->line());
    // The watch reports the bytes moved so far, with the file's real path.
    for (int pass = 0; pass < 20000; ++pass) {
        {
            std::lock_guard<std::mutex> guard(server.hooks.lock);
            // Leaves the loop while the guard is held, and leaving the block releases it. The lock
            // is not held during the pause, so the hook can get in and store its count.
            if (server.hooks.progressCount > 0) break;
        }
        ::usleep(1000);
    }
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        EXPECT_GT(server.hooks.progressCount, 0);
        const std::string suffix = "\\root\\big.bin";
        // Compares just the end of the path, because the scratch directory has a new name in each
        // run. Taking the smaller of the two lengths keeps the start position from wrapping when
        // the path is shorter than the suffix, for instance still empty.
        EXPECT_EQ(suffix, server.hooks.progressPath.substr(server.hooks.progressPath.size() -
                                                           std::min(suffix.size(), server.hooks.progressPath.size())));
    }
    client->send("NOOP");  // the data is never read
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ(COMPLETE, client->line());
    // The NOOP itself was taken by the transfer: the next reply is PWD's.
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    ::close(data);
    // Cut short, it ended incomplete.
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.failed);
}

TEST_F(ServerFtpThreadTest, StalledTransferIsCutAfterTheDataTimeoutWith426Alone) {
    server.dataTimeout = 200;
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("RETR big.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", client->line());
    // A stall gives the 426 alone, with no 226 after it: the next line read is the answer to PWD.
    // An abort by a command gives both.
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    ::close(data);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // The stall is reported twice, to the time-out hook and to the failure hook. The bytes that
    // fitted into the socket buffers before sending stopped make the count greater than 0.
    EXPECT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.timeouts);
    // Reported as failed too, with the bytes that did move.
    ASSERT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.failed);
    EXPECT_GT(server.hooks.failedBytes[0], 0);
}

TEST_F(ServerFtpThreadTest, StalledActiveTransferIsCutByTheDataTimeoutToo) {
    // The active connect's own time limit must not linger on the data
    // connection and turn the stall into a failed send: the time-out hook
    // runs in both modes.
    server.dataTimeout = 200;
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto client = loggedInClient();
    ActiveListener listener;
    // A result of 0 from find means that the reply starts with this code. A miss gives npos, so
    // the comparison fails for any other reply.
    EXPECT_EQ(0, client->ask("PORT " + listener.portArgument()).find("225 "));
    client->send("RETR big.bin");
    const int data = listener.accept();  // and never read
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", client->line());
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    ::close(data);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.timeouts);
}

TEST_F(ServerFtpThreadTest, SizeAndMdtmDescribeFilesInsideTheRoot) {
    root.write("five.txt", "12345");
    root.write("empty", "");
    root.dir("folder");
    // The file outside the root really exists, so the refusals below come from the root rule and
    // not from a missing file.
    std::ofstream(root.outside("secret.txt")) << "secret";
    std::tm stamp{};
    stamp.tm_year = 2024 - 1900;
    stamp.tm_mon = 2;
    stamp.tm_mday = 5;
    stamp.tm_hour = 9;
    stamp.tm_min = 7;
    stamp.tm_sec = 3;
    // timegm reads the fields as UTC, and MDTM has to answer in UTC, so the result does not depend
    // on the time zone of the machine: month 2 is March, giving 20240305090703.
    const timeval times[2] = {{::timegm(&stamp), 0}, {::timegm(&stamp), 0}};
    ::utimes(root.path("five.txt").c_str(), times);

    auto client = loggedInClient();
    EXPECT_EQ("213 5", client->ask("SIZE five.txt"));
    EXPECT_EQ("213 0", client->ask("SIZE /empty"));
    EXPECT_EQ("213 20240305090703", client->ask("MDTM five.txt"));
    // The empty entry sends the command with a blank and nothing after it. SIZE and MDTM refuse a
    // folder, a missing name and a path out of the root with the same 550, so the reply does not
    // tell them apart.
    for (const char* path : {"folder", "missing", "", "../secret.txt", "/../secret.txt"}) {
        EXPECT_EQ(NOT_TAKEN, client->ask(std::string("SIZE ") + path)) << path;
        EXPECT_EQ(NOT_TAKEN, client->ask(std::string("MDTM ") + path)) << path;
    }
}

TEST_F(ServerFtpThreadTest, ServerStopEndsSessionsBlockedOnTheirDataConnections) {
    server.dataTimeout = -1;  // nothing but the stop may end these waits
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto sending = loggedInClient();
    const int data = sending->passive();
    sending->send("RETR big.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", sending->line());
    // A second session waits for a passive connection that never comes.
    auto waiting = loggedInClient();
    EXPECT_EQ(0, waiting->ask("PASV").find("227 "));
    waiting->send("NLST");
    // Stopping shuts both sessions' sockets down: the blocked send and the
    // pending accept return, and both threads end.
    server.stop(-1);
    // The count has to be 0 as soon as stop returns, so stop itself waits for the sessions.
    // TearDown stops the server once more afterwards, which has to be harmless.
    EXPECT_EQ(0, server.getSessionCount());
    EXPECT_TRUE(waiting->closedByServer());
    ::close(data);
}

TEST_F(ServerFtpThreadTest, HooksSeeEveryCommandAndReplyAndMayDropOrEnd) {
    Client client(port);
    client.reply();
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("NoOp"));
    client.send("QUIT drop");  // dropped: no reply, and the session goes on
    EXPECT_EQ("215 Orva Ftp Server..", client.ask("syst"));
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.holdOkay = true;
    }
    client.send("TYPE I");  // its 200 is kept back by the hook
    // The next line that arrives has to be the 501 of this command. If the 200 of the TYPE before
    // it had got through, it would be read here in its place.
    EXPECT_EQ(SYNTAX, client.ask("TYPE x"));
    client.send("BYE");
    EXPECT_TRUE(client.closedByServer());
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // Commands are recorded in the spelling the client used, and the dropped QUIT and the final
    // BYE are among them.
    EXPECT_EQ((std::vector<std::string>{"NoOp", "QUIT", "syst", "TYPE", "TYPE", "BYE"}),
              server.hooks.received);
    // The greeting passes through the hook as one 220 although it has seven lines. The dropped
    // QUIT and the BYE have no code, and the 200 is listed although it was kept back.
    EXPECT_EQ((std::vector<int>{220, 530, 215, 200, 501}), server.hooks.sent);
}

// The session watches a transfer by sleeping until something happens. A
// line must still end it at once, whatever the data thread is blocked in
// and also when it came in one piece with the command.
TEST_F(ServerFtpThreadTest, LineDuringATransferIsAnsweredAtOnceWhateverTheDataThreadWaitsFor) {
    server.dataTimeout = -1;  // nothing but the line may end these transfers
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    // Each case leaves the data thread in another state: blocked because the client does not read,
    // blocked because nothing arrives, and with the ending line already received together with the
    // command.
    struct Case {
        const char* name;
        const char* command;
        bool together;  // the line comes in the same piece as the command
    };
    for (const Case& c : {Case{"download blocked in its send", "RETR big.bin", false},
                          Case{"upload waiting for data", "STOR up.bin", false},
                          Case{"line sent with the command", "RETR big.bin", true}}) {
        auto client = loggedInClient();
        const int data = client->passive();
        // send() adds the last line end, so for the third case both lines leave in one write. The
        // session may then have the NOOP in its own buffer, where waiting on the socket alone
        // would not notice it.
        client->send(c.together ? std::string(c.command) + "\r\nNOOP" : std::string(c.command));
        EXPECT_EQ(0u, client->line().find("150 ")) << c.name;
        if (!c.together) client->send("NOOP");
        EXPECT_EQ(ABORTED, client->line()) << c.name;
        EXPECT_EQ(COMPLETE, client->line()) << c.name;
        // The NOOP was used up in ending the transfer, so PWD is answered directly after the 426
        // and the 226.
        EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD")) << c.name;
        ::close(data);
    }
}

TEST_F(ServerFtpThreadTest, StalledUploadIsCutAfterTheDataTimeout) {
    server.dataTimeout = 200;
    auto client = loggedInClient();
    const int data = client->passive();  // connected, and never sends
    client->send("STOR stalled.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for stalled.bin.", client->line());
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    ::close(data);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // An upload in which nothing arrives runs into the same limit as a download that is not read,
    // and the time-out hook names it in the same way.
    EXPECT_EQ(std::vector<std::string>{"STOR stalled.bin"}, server.hooks.timeouts);
}

// A client that sends commands and never reads the replies fills the
// connection; the session must not wait on it longer than its time-out.
TEST_F(ServerFtpThreadTest, ClientThatNeverReadsItsRepliesIsCutAtTheControlTimeout) {
    // Set before the connection is made, so that the new session starts with the short limit.
    server.setSessionTimeout(300);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // A small receive buffer, asked for before connect, fills after a few replies. HELP helps as
    // well: six bytes sent bring back eight lines, so the server's sending blocks soon.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Commands until the server stops taking them (its replies fill both
    // buffers) or the connection fails (it gave up on the client).
    const std::string help = "HELP\r\n";
    for (;;) {
        // Until the connection fails: the server gave up on the client (the
        // safety net aside, nothing else ends this).
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, CLIENT_WAIT) != 1 || (entry.revents & (POLLERR | POLLHUP)) != 0) break;
        // The send must not block, or this loop would hang once the server stops reading. A full
        // buffer is no reason to stop: poll then waits until there is room again or the connection
        // fails.
        if (::send(fd, help.data(), help.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
    }
    // The session ends by itself.
    EXPECT_TRUE(server.sessionsLeaveByThemselves());
    ::close(fd);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // Exactly one reply timed out. The session has to give up after the first and not try the
    // replies to the commands still waiting.
    EXPECT_EQ(1, server.hooks.responseTimeouts);
}

TEST_F(ServerFtpThreadTest, PassivePortsSpreadOverTheRangeAndNeverRepeatOneStillListening) {
    // Gives the announced port, or -1 for any other reply. As -1 lies below the base, the range
    // check further down reports it.
    const auto portOf = [](const std::string& answer) {
        int n[6];
        if (std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &n[0],
                        &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) {
            return -1;
        }
        return n[4] * 256 + n[5];
    };
    // Many sessions, each holding its listener.
    std::vector<std::unique_ptr<Client>> clients;
    // The clients stay in their vector until the end of the test, so each session keeps its
    // listener open and none of these ports becomes free for another one.
    std::vector<int> held;
    for (int index = 0; index < 40; ++index) {
        clients.push_back(loggedInClient());
        held.push_back(portOf(clients.back()->ask("PASV")));
    }
    for (int port : held) {
        EXPECT_GE(port, ServerFtpThread::PASSIVE_PORT_BASE);
        EXPECT_LT(port, ServerFtpThread::PASSIVE_PORT_LIMIT);
        EXPECT_EQ(0, (port - ServerFtpThread::PASSIVE_PORT_BASE) % ServerFtpThread::PASSIVE_PORT_STEP);
    }
    std::vector<int> distinct = held;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Sorting brings equal ports together and unique drops the repeats. If the count is still the
    // same, no two open listeners share a port.
    EXPECT_EQ(held.size(), distinct.size());
    // Random starts: forty of them all within a quarter of the range would
    // mean a fixed start (the odds otherwise are nil).
    const int range = ServerFtpThread::PASSIVE_PORT_LIMIT - ServerFtpThread::PASSIVE_PORT_BASE;
    // Looks at the spread between the lowest and the highest port. Listeners taken one after
    // another from a fixed start would lie close together and stay below a quarter of the range.
    EXPECT_GT(distinct.back() - distinct.front(), range / 4);
    // One session asking again and again (each PASV closes the last one's
    // listener) is not sent back to one port either.
    std::vector<int> again;
    for (int round = 0; round < 20; ++round) again.push_back(portOf(clients.front()->ask("PASV")));
    std::sort(again.begin(), again.end());
    // unique returns the end of the distinct values, so the difference is their number. More than
    // one port in twenty rounds is enough here, as the earlier listener is closed each time and
    // its port may come again.
    EXPECT_GT(std::unique(again.begin(), again.end()) - again.begin(), 1);
}

TEST_F(ServerFtpThreadTest, EndedSessionsAreReleasedWithoutANewConnection) {
    root.write("a.txt", "1");
    for (int index = 0; index < 5; ++index) {
        auto client = loggedInClient();
        const int data = client->passive();
        client->send("RETR a.txt");
        // The data is read before the 150 this time. The two connections are independent, so the
        // reply waits in the control connection until it is asked for.
        EXPECT_EQ("1", readToEnd(data));
        ::close(data);
        EXPECT_EQ("150 Opening ASCII mode data connection for a.txt.", client->line());
        EXPECT_EQ(COMPLETE, client->line());
        client->ask("QUIT");
        EXPECT_TRUE(client->closedByServer());
    }
    // Asked only after all five clients have left, with no sixth connection that could set off the
    // clearing. An unreleased session keeps the list from becoming empty and makes this false.
    EXPECT_TRUE(server.sessionsLeaveByThemselves());
}

// ---- the commands beyond the original set ----------------------------------

namespace {

const std::string UNSUPPORTED = "522 Network protocol not supported, use (1)";
const std::string INVALID_RESTART = "554 Requested action not taken: invalid REST parameter.";
const std::string EPSV_ONLY = "503 Only EPSV is accepted after EPSV ALL.";

std::string restarting(std::int64_t offset) {
    return "350 Restarting at " + std::to_string(offset) + ". Send STOR or RETR to start the transfer.";
}

// The port an EPSV reply announces; -1 when it is no such reply.
int extendedPassivePort(const std::string& answer) {
    // The closing bracket is read into a variable because sscanf does not report whether text
    // after the last conversion matched. Two conversions and a ")" together prove that the reply
    // had its full form, for example port 4000 from "(|||4000|)".
    int port = -1;
    char close = 0;
    if (std::sscanf(answer.c_str(), "229 Entering Extended Passive Mode (|||%d|%c", &port, &close) != 2 ||
        close != ')') {
        return -1;
    }
    return port;
}

// Facts of each MLSD line by name.
std::map<std::string, std::string> factsByName(const std::string& listing) {
    std::map<std::string, std::string> facts;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = listing.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::string line = listing.substr(start, end - start);
        // The first blank ends the facts, and all that follows is the name, so a name with blanks
        // stays whole. "type=file;size=5; my file.txt" gives the key "my file.txt" with the value
        // "type=file;size=5;".
        const std::string::size_type blank = line.find(' ');
        if (blank != std::string::npos) facts[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return facts;
}

// NLST of a.txt over a data connection the client has made.
void expectOneNameListed(Client& client, int data) {
    // Takes over the descriptor and closes it, so the caller must not. A failed connection ends
    // this helper alone: the assertion returns from here, and the calling test goes on.
    ASSERT_GE(data, 0);
    client.send("NLST a.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for LIST (7 bytes).", client.line());
    EXPECT_EQ("a.txt\r\n", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client.line());
}

void setWriteTime(const std::string& path) {
    std::tm stamp{};
    stamp.tm_year = 2024 - 1900;
    stamp.tm_mon = 2;
    stamp.tm_mday = 5;
    stamp.tm_hour = 9;
    stamp.tm_min = 7;
    stamp.tm_sec = 3;
    // Sets a fixed UTC time, so the modify fact has to read 20240305090703 in any time zone. It
    // has to run after the file is written, as a later write would move the time again.
    const timeval times[2] = {{::timegm(&stamp), 0}, {::timegm(&stamp), 0}};
    ::utimes(path.c_str(), times);
}

}  // namespace

TEST_F(ServerFtpThreadTest, RestartOffsetsAgainstRetrAndStor) {
    const std::string content = "0123456789";
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    // From the start, the middle, the end, past the end.
    for (const std::int64_t offset : {0, 4, 10, 11}) {
        // Only an offset beyond the ten bytes is refused; one equal to the size is allowed and
        // moves no old bytes. Offset 4 downloads "456789", offset 10 downloads nothing, and 11
        // gets the 554.
        const bool refused = offset > static_cast<std::int64_t>(content.size());
        const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(offset, 10));
        root.write("down.bin", content);
        int data = client->passive();
        // The PASV has to come before the REST, because the offset holds just for the next command
        // and anything in between would clear it.
        EXPECT_EQ(restarting(offset), client->ask("REST " + std::to_string(offset)));
        client->send("RETR down.bin");
        if (refused) {
            EXPECT_EQ(INVALID_RESTART, client->line());
            EXPECT_EQ("", readToEnd(data));
        } else {
            EXPECT_EQ("150 Opening BINARY mode data connection for down.bin.", client->line());
            EXPECT_EQ(content.substr(kept), readToEnd(data)) << offset;
            EXPECT_EQ(COMPLETE, client->line());
        }
        ::close(data);

        // Written anew in every round, since the upload changes the file. With offset 4 the result
        // is "0123ab": the first four bytes are kept, and the old bytes after the new ones are cut
        // off.
        root.write("up.bin", content);
        data = client->passive();
        client->ask("REST " + std::to_string(offset));
        client->send("STOR up.bin");
        if (refused) {
            EXPECT_EQ(INVALID_RESTART, client->line());
            ::close(data);
            // The refusal must come before the file is opened for writing, so the old content is
            // still complete.
            EXPECT_EQ(content, root.read("up.bin"));
        } else {
            EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
            sendAll(data, "ab");
            ::close(data);
            EXPECT_EQ(COMPLETE, client->line());
            EXPECT_EQ(content.substr(0, kept) + "ab", root.read("up.bin")) << offset;
        }
    }
    // A missing file has no bytes to keep: only offset 0 stores it.
    int data = client->passive();
    client->ask("REST 1");
    EXPECT_EQ(INVALID_RESTART, client->ask("STOR new.bin"));
    ::close(data);
    EXPECT_FALSE(root.exists("new.bin"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // Offset 0 is an ordinary transfer and is not reported as a restart. The refused ones, offset
    // 11 and the missing file, do not reach the hook either.
    EXPECT_EQ((std::vector<std::string>{"RETR down.bin 4", "STOR up.bin 4", "RETR down.bin 10",
                                        "STOR up.bin 10"}),
              server.hooks.restarts);
}

TEST_F(ServerFtpThreadTest, RestartHoldsForTheNextCommandOnly) {
    root.write("f.bin", "abcdef");
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    // Any command between REST and RETR clears the offset: PASV, NOOP, and
    // a command that the session drops unanswered.
    for (const std::string between : {"PASV", "NOOP", "NOOP drop"}) {
        // For the PASV case the connection cannot be made yet, as the PASV itself is the command
        // that has to come between REST and RETR.
        int data = between == "PASV" ? -1 : client->passive();
        client->ask("REST 3");
        if (between == "PASV") {
            data = client->passive();
        } else if (between == "NOOP drop") {
            // The hook drops this line without a reply, so it is sent without waiting for one. The
            // offset has to be cleared all the same, and the whole file is expected.
            client->send(between);
        } else {
            EXPECT_EQ(OKAY, client->ask(between));
        }
        client->send("RETR f.bin");
        EXPECT_EQ("150 Opening BINARY mode data connection for f.bin.", client->line());
        EXPECT_EQ("abcdef", readToEnd(data)) << between;
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line());
    }
    // APPE adds at the end, whatever REST said.
    int data = client->passive();
    client->ask("REST 2");
    client->send("APPE f.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for f.bin.", client->line());
    sendAll(data, "XY");
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ("abcdefXY", root.read("f.bin"));
    // In ASCII type a client counts CR LF where the file holds LF: only a
    // restart from the start is taken.
    ASSERT_EQ(OKAY, client->ask("TYPE A"));
    data = client->passive();
    // The file holds eight bytes, so the offset 2 lies well inside it, and the type alone is the
    // reason for this 554. Its text differs from the one for an offset beyond the end.
    client->ask("REST 2");
    EXPECT_EQ("554 Requested action not taken: restart is offered in binary type only.",
              client->ask("RETR f.bin"));
    ::close(data);
    data = client->passive();
    client->ask("REST 0");
    client->send("RETR f.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for f.bin.", client->line());
    EXPECT_EQ("abcdefXY", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    // Arguments that are no offset.
    for (const char* bad : {"REST", "REST -1", "REST 1x", "REST 0x10", "REST 9223372036854775808"}) {
        EXPECT_EQ(SYNTAX, client->ask(bad)) << bad;
    }
    EXPECT_EQ(restarting(9223372036854775807), client->ask("REST 9223372036854775807"));
}

TEST_F(ServerFtpThreadTest, FeatListsTheExtensionsOneAfterABlankEachBeforeTheLogin) {
    Client client(port);
    client.reply();
    std::vector<std::string> expected = {"211-Extensions supported:",
                                         " EPRT",
                                         " EPSV",
                                         " MDTM",
                                         " MLST type*;size*;modify*;perm*;",
                                         " REST STREAM",
                                         " SIZE",
                                         "211 End"};
    // The client has not logged in, so FEAT has to work without it. The lines between the first
    // and the last carry one blank in place of a code, which lets reply() collect them as one
    // answer.
    EXPECT_EQ(expected, client.command("FEAT"));
    // What a layer above adds comes after them.
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.extraFeature = "AUTH TLS";
    }
    // The added line belongs directly before "211 End", hence the insert one position before the
    // end. It shows that the session asks addFeatures anew for each FEAT.
    expected.insert(expected.end() - 1, " AUTH TLS");
    EXPECT_EQ(expected, client.command("feat"));
}

TEST_F(ServerFtpThreadTest, MlsdGivesFactsOfEveryEntryAsTheSessionMayUseIt) {
    root.write("five.txt", "12345");
    ::chmod(root.path("five.txt").c_str(), 0644);
    setWriteTime(root.path("five.txt"));
    root.write("locked.txt", "x");
    ::chmod(root.path("locked.txt").c_str(), 0444);
    root.dir("docs");
    root.write("docs/inner.txt", "inner");
    ::chmod(root.path("docs").c_str(), 0755);
    root.write("\xe8\xa1\xa8.txt", "sjis");  // 表.txt on disk
    std::filesystem::create_directory(root.outside("elsewhere"));
    // The link lies inside the root and leads to a directory beside it. It is listed by name, but
    // the session must not be allowed to enter it.
    std::filesystem::create_directory_symlink(root.outside("elsewhere"), root.path("out"));
    ::chmod(root.path().c_str(), 0755);

    auto client = loggedInClient();
    int data = client->passive();
    client->send("MLSD");
    const std::string opening = client->line();
    const std::string listing = readToEnd(data);
    ::close(data);
    EXPECT_EQ("150 Opening ASCII mode data connection for MLSD (" + std::to_string(listing.size()) +
                  " bytes).",
              opening);
    EXPECT_EQ(COMPLETE, client->line());
    const std::map<std::string, std::string> facts = factsByName(listing);
    // The names arrive in the encoding of the connection: the three bytes on disk come back as
    // two, the second of which has the value of a backslash and must not be taken for a separator.
    // The parent entry ".." is not expected.
    EXPECT_EQ((std::set<std::string>{".", "five.txt", "locked.txt", "docs", "\x95\x5c.txt", "out"}),
              [&] {
                  std::set<std::string> names;
                  for (const auto& [name, line] : facts) names.insert(name);
                  return names;
              }())
        << listing;
    EXPECT_EQ("type=file;size=5;modify=20240305090703;perm=adfrw;", facts.at("five.txt"));
    // The listed root: entered, listed, added to, never removed or renamed.
    EXPECT_EQ(0u, facts.at(".").rfind("type=cdir;modify=", 0));
    // Cuts out the last fact. The search for ";" starts two characters before the end and so
    // passes over the closing one; what follows the semicolon it finds is "perm=celm;".
    EXPECT_EQ("perm=celm;", facts.at(".").substr(facts.at(".").rfind(';', facts.at(".").size() - 2) + 1));
    EXPECT_EQ(0u, facts.at("docs").rfind("type=dir;modify=", 0));
    EXPECT_NE(std::string::npos, facts.at("docs").find(";perm=cdeflm;"));
    // Read-only: read and renamed only, as no one writes or deletes it.
    EXPECT_NE(std::string::npos, facts.at("locked.txt").find("type=file;size=1;"));
    EXPECT_NE(std::string::npos, facts.at("locked.txt").find(";perm=fr;"));
    // A link that leads out of the root: the session may do nothing with it.
    EXPECT_NE(std::string::npos, facts.at("out").find(";perm=;"));

    // A folder below: its own entry may be removed and renamed.
    data = client->passive();
    // The slash at the end does not matter. Here "." may also be deleted and renamed, perm=cdeflm,
    // which the entry of the served root does not allow with its perm=celm.
    client->send("MLSD /docs/");
    client->line();
    const std::map<std::string, std::string> inner = factsByName(readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    ASSERT_EQ(2u, inner.size());
    EXPECT_NE(std::string::npos, inner.at(".").find(";perm=cdeflm;"));
    EXPECT_EQ(0u, inner.at("inner.txt").rfind("type=file;size=5;", 0));

    // Nothing to list: a file, a missing folder, a path out of the root, a
    // link out of it. The data connection offered goes with the refusal.
    for (const char* line : {"MLSD five.txt", "MLSD missing", "MLSD ..", "MLSD out"}) {
        data = client->passive();
        EXPECT_EQ(NOT_TAKEN, client->ask(line)) << line;
        EXPECT_EQ("", readToEnd(data)) << line;
        ::close(data);
        EXPECT_EQ(CANNOT_OPEN, client->ask("MLSD")) << line;
    }
}

TEST_F(ServerFtpThreadTest, MlstGivesOneEntryOnTheControlConnection) {
    root.write("five.txt", "12345");
    ::chmod(root.path("five.txt").c_str(), 0644);
    setWriteTime(root.path("five.txt"));
    root.dir("docs");
    ::chmod(root.path().c_str(), 0755);
    std::ofstream(root.outside("secret.txt")) << "secret";
    auto client = loggedInClient();
    // The entry repeats the path in the form the client used: here without a slash, further down
    // as "/five.txt". No data connection is involved.
    EXPECT_EQ((std::vector<std::string>{"250-Listing five.txt",
                                        " type=file;size=5;modify=20240305090703;perm=adfrw; five.txt",
                                        "250 End"}),
              client->command("MLST five.txt"));
    // Without an argument MLST describes the current directory, which is still the root. Its type
    // is dir here, whereas MLSD calls the listed folder itself cdir.
    const std::vector<std::string> current = client->command("MLST");
    ASSERT_EQ(3u, current.size());
    EXPECT_EQ("250-Listing /", current[0]);
    EXPECT_EQ(0u, current[1].rfind(" type=dir;modify=", 0)) << current[1];
    EXPECT_NE(std::string::npos, current[1].find(";perm=celm; /")) << current[1];
    client->ask("CWD docs");
    const std::vector<std::string> docs = client->command("MLST /docs");
    ASSERT_EQ(3u, docs.size());
    EXPECT_NE(std::string::npos, docs[1].find(";perm=cdeflm; /docs")) << docs[1];
    for (const char* line : {"MLST missing", "MLST ../secret.txt", "MLST /../secret.txt", "MLST ../*"}) {
        EXPECT_EQ(std::vector<std::string>{NOT_TAKEN}, client->command(line)) << line;
    }
    // OPTS MLST chooses the facts shown, in their own order; FEAT marks them.
    EXPECT_EQ("200 MLST OPTS type;size;", client->ask("OPTS mlst Size;TYPE;unique;"));
    EXPECT_EQ(" type=file;size=5; /five.txt", client->command("MLST /five.txt").at(1));
    // Position 4 is the MLST line, after the heading, EPRT, EPSV and MDTM. The star marks the
    // facts now switched on, so modify and perm have lost theirs.
    EXPECT_EQ(" MLST type*;size*;modify;perm;", client->command("FEAT").at(4));
    EXPECT_EQ("200 MLST OPTS", client->ask("OPTS MLST"));
    // With no facts chosen the list is empty, and two blanks remain: the one that begins the line
    // and the one that separates facts and name.
    EXPECT_EQ("  /five.txt", client->command("MLST /five.txt").at(1));
    EXPECT_EQ(SYNTAX, client->ask("OPTS UTF8 ON"));
}

TEST_F(ServerFtpThreadTest, EpsvListensLikePasvForTheControlPeerOnly) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    for (const char* line : {"EPSV", "EPSV 1", "epsv"}) {
        const int dataPort = extendedPassivePort(client->ask(line));
        ASSERT_GE(dataPort, ServerFtpThread::PASSIVE_PORT_BASE) << line;
        // PASV's own listener: a stranger's connection is passed over.
        const int stranger = connectTo(dataPort, "127.0.0.2");
        // The argument is evaluated first, so the real client connects after the stranger and
        // stands behind it in the queue, as in the PASV test. The helper closes this connection;
        // the stranger's is closed here.
        expectOneNameListed(*client, connectTo(dataPort));
        EXPECT_EQ("", readToEnd(stranger));
        ::close(stranger);
    }
    // EPSV with a number asks for a protocol. 1 is the one supported and 2 is refused with the
    // 522, while a word that is no number and not ALL is a syntax error.
    EXPECT_EQ(UNSUPPORTED, client->ask("EPSV 2"));
    EXPECT_EQ(SYNTAX, client->ask("EPSV x"));
}

TEST_F(ServerFtpThreadTest, EprtTakesOnlyTheClientItselfAndKeepsTheLastGoodAddress) {
    root.write("f.txt", "payload");
    auto client = loggedInClient();
    ActiveListener listener;
    const std::string port = std::to_string(listener.port());
    EXPECT_EQ(OKAY, client->ask("EPRT |1|127.0.0.1|4000|"));
    // Any printable delimiter that is no digit.
    EXPECT_EQ(OKAY, client->ask("EPRT !1!127.0.0.1!" + port + "!"));
    // Next to foreign addresses and ports outside 1024 to 65535, the forms refused are a missing
    // or doubled last delimiter, a digit used as delimiter, the short address 127.1 and a host
    // name. A protocol other than 1 gets the 522, even with an address that would be good.
    const struct {
        const char* argument;
        const std::string& reply;
    } refusals[] = {
        {"|1|10.0.0.5|4000|", SYNTAX},     {"|1|127.0.0.2|4000|", SYNTAX},
        {"|1|127.0.0.1|1023|", SYNTAX},    {"|1|127.0.0.1|21|", SYNTAX},
        {"|1|127.0.0.1|65536|", SYNTAX},   {"|1|127.0.0.1|0|", SYNTAX},
        {"|1|127.0.0.1|x|", SYNTAX},       {"|1|127.0.0.1|4000", SYNTAX},
        {"|1|127.0.0.1|", SYNTAX},         {"|1|127.1|4000|", SYNTAX},
        {"|1|localhost|4000|", SYNTAX},    {"1127.0.0.114000|", SYNTAX},
        {"|1|127.0.0.1|4000||", SYNTAX},   {"", SYNTAX},
        {"|2|::1|4000|", UNSUPPORTED},     {"|3|127.0.0.1|4000|", UNSUPPORTED},
    };
    for (const auto& item : refusals) {
        EXPECT_EQ(item.reply, client->ask(std::string("EPRT ") + item.argument)) << item.argument;
    }
    // The refusals left the good address in force.
    client->ask("TYPE I");
    client->send("RETR f.txt");
    const int data = listener.accept();
    ASSERT_GE(data, 0);
    EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
    EXPECT_EQ("payload", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
}

TEST_F(ServerFtpThreadTest, EpsvAllLeavesEpsvTheOnlyWayToADataConnection) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    ActiveListener listener;
    EXPECT_EQ("200 EPSV ALL accepted: only EPSV opens data connections now.",
              client->ask("EPSV ALL"));
    // The arguments are valid, so the 503 comes from the EPSV ALL alone. The NLST afterwards finds
    // no data connection, which shows that none of the refused commands left an address or a
    // listener behind.
    for (const std::string& line : {"PORT " + listener.portArgument(), std::string("PASV"),
                                    "EPRT |1|127.0.0.1|" + std::to_string(listener.port()) + "|"}) {
        EXPECT_EQ(EPSV_ONLY, client->ask(line)) << line;
    }
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));  // nothing was set up
    // From the inside out: EPSV is asked, its port is read and connected to, and one name is
    // listed over that connection. EPSV ALL lets this way through.
    expectOneNameListed(*client, connectTo(extendedPassivePort(client->ask("EPSV"))));
}
