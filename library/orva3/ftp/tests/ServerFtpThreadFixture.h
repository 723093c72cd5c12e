#pragma once
// The FTP session as a client sees it, shared by the session tests (one
// file per command group, as the session's sources are): a real ServerFtp
// on a loopback port, a small client speaking the control protocol over a
// socket, and real data connections in both modes.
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
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <win32/file.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/ftp/ServerFtp.h"
#include "orva3/ftp/ServerFtpThread.h"
#include "orva3/net/SessionNetwork.h"
#include "orva3/net/TlsContext.h"
#include "orva3/storage/LocalStorage.h"
#include "LimitedStorage.h"
#include "orva3/storage/MountedStorage.h"

using orva3::net::ServerFtp;
using orva3::net::ServerFtpThread;
using orva3::net::SocketServerThread;
using orva3::net::SocketTcp;

namespace session_test {

// ---- the server side -------------------------------------------------------

struct Hooks {
    std::mutex lock;
    std::vector<std::string> timeouts;  // "command argument" of each data time-out
    std::vector<std::string> failed;    // "command argument" of each transfer ended by 426
    std::vector<std::int64_t> failedBytes;
    std::vector<DWORD> writeErrors;     // the file's error of each upload a write ended
    std::string progressPath;           // the last RETR progress report
    std::int64_t progressCount = 0;
    std::vector<std::string> received;  // commands as the client sent them
    std::vector<int> sent;              // codes offered to processSend
    bool holdOkay = false;              // processSend keeps back every 200
    std::vector<std::string> restarts;  // "command argument offset" of each restart
    std::string extraFeature;           // what addFeatures adds, when not empty
    int responseTimeouts = 0;           // replies that could not be sent in time
    std::vector<std::string> refusedNames;  // "command argument problem" of each 553 for a name
    std::vector<std::string> tlsFailures;  // "command" of each failed handshake
    int implicitTlsBegun = 0;           // implicit FTPS handshakes completed
    int closedOverLimit = 0;            // implicit FTPS connections closed over the limit
    // Called (under the lock) with each code offered to processSend, in the
    // session's thread as it replies, when set.
    std::function<void(int code)> onSend;
    // A login's storage can do only these (tests/support's LimitedStorage
    // over the root), when set; limited is the last one made, for its count
    // of refused calls while its session lives.
    bool limitStorage = false;
    orva3::storage::Capabilities limitedTo;
    orvatest::LimitedStorage* limited = nullptr;
    // When set (a folder of the root, "/mounted"), the limited storage is
    // that folder, mounted there in a home of the whole root.
    std::string limitedMount;
    // A login's account keeps these counts against its quota, when set.
    std::shared_ptr<orva3::session::AccountUsage> usage;
};

class RecordingSession : public ServerFtpThread {
public:
    RecordingSession(SocketTcp* connection, std::string root, Hooks* hooks)
        : ServerFtpThread(connection, root), hooks(hooks), root(root) {}
    // The login's storage, as a server's login hands the account's over.
    int responsePass(std::string user, std::string password) override {
        {
            std::lock_guard<std::mutex> guard(hooks->lock);
            if (hooks->limitStorage && hooks->limitedMount.empty()) {
                auto limited = std::make_unique<orvatest::LimitedStorage>(
                    std::make_unique<orva3::storage::LocalStorage>(root), hooks->limitedTo);
                hooks->limited = limited.get();
                setStorage(std::move(limited));
            } else if (hooks->limitStorage) {
                std::string folder = root + hooks->limitedMount;
                std::replace(folder.begin(), folder.end(), '/', '\\');
                auto limited = std::make_unique<orvatest::LimitedStorage>(
                    std::make_unique<orva3::storage::LocalStorage>(folder), hooks->limitedTo);
                hooks->limited = limited.get();
                std::vector<orva3::storage::MountedStorage::Mount> mounts;
                mounts.push_back({hooks->limitedMount, std::move(limited)});
                setStorage(std::make_unique<orva3::storage::MountedStorage>(
                    std::make_unique<orva3::storage::LocalStorage>(root), std::move(mounts)));
            }
            if (hooks->usage != nullptr) {
                orva3::session::SessionPolicy policy;
                policy.usage = hooks->usage;
                setPolicy(std::move(policy));
            }
        }
        return ServerFtpThread::responsePass(user, password);
    }
    void processDataConnectTimeout(std::string command, std::string argument,
                                   std::int64_t) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->timeouts.push_back(command + " " + argument);
    }
    void processTransferFailed(std::string command, std::string argument,
                               std::int64_t byteCount) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->failed.push_back(command + " " + argument);
        hooks->failedBytes.push_back(byteCount);
    }
    void processTransferWriteFailed(std::string command, std::string argument, std::int64_t byteCount,
                                    orva3::storage::Fault fault, DWORD error) override {
        {
            std::lock_guard<std::mutex> guard(hooks->lock);
            hooks->writeErrors.push_back(error);
        }
        ServerFtpThread::processTransferWriteFailed(command, argument, byteCount, fault, error);
    }
    // "x drop" is dropped without a reply, "BYE" ends the session.
    int processReceive(std::string command, std::string argument) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->received.push_back(command);
        if (argument == "drop") return 1;
        if (command == "BYE") return -1;
        return 0;
    }
    int processSend(int code, const std::string& text) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->sent.push_back(code);
        if (hooks->onSend) hooks->onSend(code);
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
        hooks->restarts.push_back(command + " " + argument + " " + std::to_string(offset));
    }
    void processNameRefused(std::string command, std::string argument, int problem) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->refusedNames.push_back(command + " " + argument + " " + std::to_string(problem));
    }
    void processTlsFailed(std::string command, std::string) override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        hooks->tlsFailures.push_back(command);
    }
    void processImplicitTls() override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        ++hooks->implicitTlsBegun;
    }
    void processClosedOverLimit() override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        ++hooks->closedOverLimit;
    }
    void addFeatures(std::vector<std::string>& features) const override {
        std::lock_guard<std::mutex> guard(hooks->lock);
        if (!hooks->extraFeature.empty()) features.push_back(hooks->extraFeature);
    }
    Hooks* hooks;
    const std::string root;
};

class TestServer : public ServerFtp {
public:
    // The implicit port's sessions begin with TLS.
    static constexpr const char* IMPLICIT = "ftps-implicit";
    TestServer() { addListener(IMPLICIT, [this](SocketTcp* connection) { return makeSession(connection, true); }); }
    SocketServerThread* createSession(SocketTcp* connection) override { return makeSession(connection, false); }
    SocketServerThread* makeSession(SocketTcp* connection, bool implicitTls) {
        auto* session = new RecordingSession(connection, getRootDir(), &hooks);
        session->setDataTimeout(dataTimeout);
        if (listingPart > 0) session->setListingPart(listingPart);
        std::lock_guard<std::mutex> guard(settingsLock);
        orva3::net::SessionNetwork given = network;
        given.implicitTls = implicitTls;
        given.utf8Names = utf8Names;
        session->setNetwork(given);
        if (tls != nullptr) session->setTls(tls, false, false);
        return session;
    }
    // For sessions made from now on.
    void setNetwork(const orva3::net::SessionNetwork& value) {
        std::lock_guard<std::mutex> guard(settingsLock);
        network = value;
    }
    // The speed limits of sessions made from now on.
    void setSpeedLimit(std::shared_ptr<orva3::net::SpeedLimit> value) {
        std::lock_guard<std::mutex> guard(settingsLock);
        network.speedLimit = std::move(value);
    }
    void setTls(std::shared_ptr<const orva3::net::TlsContext> value) {
        std::lock_guard<std::mutex> guard(settingsLock);
        tls = std::move(value);
    }
    int boundPort() const {
        std::string address;
        int port = 0;
        orva3::lib::WinSock::getLocalAddress(listener->getListener(), address, port);
        return port;
    }
    // True once the session list is empty (within the client's patience),
    // with no new connection and no count (a count would prune it): only
    // the server itself can have let the ended sessions go.
    bool sessionsLeaveByThemselves() {
        for (int pass = 0; pass < 2000; ++pass) {
            lockSessions();
            const bool empty = getSessions().empty();
            unlockSessions();
            if (empty) return true;
            ::usleep(10 * 1000);
        }
        return false;
    }
    std::atomic<int> dataTimeout{5000};
    // The listing part size of new sessions; 0: the session's own.
    std::atomic<std::size_t> listingPart{0};
    // New sessions' names: UTF-8, or Shift_JIS as the library's default.
    std::atomic<bool> utf8Names{false};
    Hooks hooks;

private:
    std::mutex settingsLock;
    orva3::net::SessionNetwork network;
    std::shared_ptr<const orva3::net::TlsContext> tls;
};

// ---- a scratch root --------------------------------------------------------

class Root {
public:
    Root() {
        char pattern[] = "/tmp/orva3-ftp-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        base_ = made != nullptr ? made : "";
        std::filesystem::create_directory(base_ + "/root");
    }
    ~Root() {
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    // Linux path below the root ("" the root itself).
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? base_ + "/root" : base_ + "/root/" + relative;
    }
    std::string outside(const std::string& name) const { return base_ + "/" + name; }
    std::string win() const {
        std::string result = "C:" + path();
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
        return result;
    }
    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const {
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

// A connection to the port on IPv6's loopback, ::1; -1 when none.
inline int connectTo6(int port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int connectTo(int port, const char* fromAddress = nullptr) {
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

// count free ports in a row below the system's ephemeral ports (which
// other programs' client sockets take at any moment); the first of them.
inline int freePortRun(int count) {
    for (int base = 21000; base + count < 32000; base += 97) {
        bool free = true;
        for (int port = base; free && port < base + count; ++port) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof address)) == 0;
            ::close(fd);
        }
        if (free) return base;
    }
    return -1;
}

inline bool waitReadable(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, milliseconds) == 1;
}

inline void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count =
            ::send(fd, bytes.data() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

// Everything until the peer closes (or the safety net).
inline std::string readToEnd(int fd) {
    std::string result;
    char buffer[65536];
    while (waitReadable(fd, CLIENT_WAIT)) {
        const ssize_t count = ::recv(fd, buffer, static_cast<std::size_t>(sizeof buffer), 0);
        if (count <= 0) break;
        result.append(buffer, static_cast<std::size_t>(count));
    }
    return result;
}

class Client {
public:
    explicit Client(int port) : fd_(connectTo(port)) {}
    // Takes over a connected descriptor (an IPv6 one, say).
    static std::unique_ptr<Client> on(int fd) { return std::unique_ptr<Client>(new Client(fd, true)); }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // One whole reply, its lines without their CR LF; empty when none came.
    std::vector<std::string> reply() {
        std::vector<std::string> lines;
        for (;;) {
            const std::string::size_type end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                if (!fill()) return lines;
                continue;
            }
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            lines.push_back(line);
            if (line.size() >= 4 && line[3] == ' ') return lines;
        }
    }
    // The last line of the next reply.
    std::string line() {
        const std::vector<std::string> lines = reply();
        return lines.empty() ? std::string("(nothing)") : lines.back();
    }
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
        if (!buffer_.empty()) return false;
        return !fill();
    }
    void login() {
        ask("USER anonymous");
        ask("PASS guest@example");
    }
    // PASV, then a connection to the announced port; -1 when none.
    int passive() {
        const std::string answer = ask("PASV");
        int numbers[6];
        if (std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &numbers[0],
                        &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5]) != 6) {
            ADD_FAILURE() << answer;
            return -1;
        }
        return connectTo(numbers[4] * 256 + numbers[5]);
    }

private:
    Client(int fd, bool) : fd_(fd) {}
    bool fill() {
        if (!waitReadable(fd_, CLIENT_WAIT)) return false;
        char chunk[4096];
        const ssize_t count = ::recv(fd_, chunk, static_cast<std::size_t>(sizeof chunk), 0);
        if (count <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }
    int fd_;
    std::string buffer_;
};

// A client-side listener for PORT and EPRT: the loopback address of the
// family (127.0.0.1 or ::1) and a free port.
class ActiveListener {
public:
    explicit ActiveListener(int family = AF_INET) {
        fd_ = ::socket(family, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length = sizeof(sockaddr_in);
        if (family == AF_INET6) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&address);
            six->sin6_family = AF_INET6;
            six->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&address);
            four->sin_family = AF_INET;
            four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~ActiveListener() { ::close(fd_); }
    std::string portArgument() const {
        return "127,0,0,1," + std::to_string(port_ / 256) + "," + std::to_string(port_ % 256);
    }
    int port() const { return port_; }
    int accept() {
        if (!waitReadable(fd_, CLIENT_WAIT)) return -1;
        return ::accept(fd_, nullptr, nullptr);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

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
        server.setRootDir(root.win());
        server.setPort(0);
        ASSERT_EQ(1, server.start());
        port = server.boundPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override { server.stop(-1); }

    // A logged-in client that has read its greeting.
    std::unique_ptr<Client> loggedInClient() {
        auto client = std::make_unique<Client>(port);
        client->reply();
        client->login();
        return client;
    }

    Root root;
    TestServer server;
    int port = 0;
};

inline std::string padded(const std::string& text) { return text + std::string(70 - text.size(), ' '); }


// ---- the commands beyond the original set ----------------------------------

const std::string UNSUPPORTED = "522 Network protocol not supported, use (1)";
const std::string INVALID_RESTART = "554 Requested action not taken: invalid REST parameter.";
const std::string EPSV_ONLY = "503 Only EPSV is accepted after EPSV ALL.";

inline std::string restarting(std::int64_t offset) {
    return "350 Restarting at " + std::to_string(offset) + ". Send STOR or RETR to start the transfer.";
}

// The port an EPSV reply announces; -1 when it is no such reply.
inline int extendedPassivePort(const std::string& answer) {
    int port = -1;
    char close = 0;
    if (std::sscanf(answer.c_str(), "229 Entering Extended Passive Mode (|||%d|%c", &port, &close) != 2 ||
        close != ')') {
        return -1;
    }
    return port;
}

// Facts of each MLSD line by name.
inline std::map<std::string, std::string> factsByName(const std::string& listing) {
    std::map<std::string, std::string> facts;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = listing.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::string line = listing.substr(start, end - start);
        const std::string::size_type blank = line.find(' ');
        if (blank != std::string::npos) facts[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return facts;
}

// NLST of a.txt over a data connection the client has made.
inline void expectOneNameListed(Client& client, int data) {
    ASSERT_GE(data, 0);
    client.send("NLST a.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for NLST (7 bytes).", client.line());
    EXPECT_EQ("a.txt\r\n", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client.line());
}

inline void setWriteTime(const std::string& path) {
    std::tm stamp{};
    stamp.tm_year = 2024 - 1900;
    stamp.tm_mon = 2;
    stamp.tm_mday = 5;
    stamp.tm_hour = 9;
    stamp.tm_min = 7;
    stamp.tm_sec = 3;
    const timeval times[2] = {{::timegm(&stamp), 0}, {::timegm(&stamp), 0}};
    ::utimes(path.c_str(), times);
}

}  // namespace session_test
