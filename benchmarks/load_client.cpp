// A load client for FTP servers, cheap enough that the server and not the
// client sets the pace: N control connections, each logged in (USER, PASS,
// TYPE I) and then looping one command at a time for a fixed time, spread over as
// many client processes as asked, each process one thread with epoll.
// The commands: NOOP, SIZE of a file, a download of a small file (PASV or
// EPSV, RETR) and an upload of one (PASV or EPSV, STOR), each a request.
//
//   load_client --port PORT --user NAME --password TEXT --command noop|size|retr|stor
//               [--host 127.0.0.1] [--connections 1] [--processes 1] [--seconds 5]
//               [--file small.bin] [--size 1024] [--upload-prefix load-] [--epsv]
//               [--server-pid PID]... [--cpus 6,7] [--greeting-timeout 30]
//
// Every connection logs in before the measure; then all begin together, and
// after --seconds none begins another request; those under way are let end
// (their server CPU is spent inside the measure's window, so they count in
// the CPU per request, not in the rate). Prints one line of NAME=VALUE
// fields:
//
//   load command=NOOP connections=8 processes=1 seconds=5.000 requests=... errors=0
//        rate=... server_cpu_us=... client_shares=0.41 client_processor_share=0.41
//
// requests: those completed inside the window; rate: requests a second;
// server_cpu_us (with --server-pid): the CPU the server's processes spent
// over the window (user and system time from /proc of each PID, of every
// live process below it and of those it reaped) per request completed, the
// ended ones included; failed_logins: connections that did not log in
// (refused, lost, or no greeting within --greeting-timeout seconds: a
// server whose listen queue dropped the connection never greets it), the
// measure going on with the others; client_shares: each client process's
// CPU over the window's wall time; client_processor_share: the highest share of one
// processor, the shares of processes pinned to the same processor summed
// (a process not pinned to one processor counts alone). With --cpus the
// processes are pinned to those processors in turn.
// A RETR counts as done when its bytes (--size of them) and its 2xx reply
// have come; a STOR when its --size bytes went and its 2xx came. A reply
// other than the one expected, a transfer cut short or a connection lost is
// an error. When no connection logs in the run fails (exit status 1, the
// first reason on standard error).

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Command { Noop, Size, Retr, Stor };

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string user;
    std::string password;
    Command command = Command::Noop;
    int connections = 1;
    int processes = 1;
    double seconds = 5;
    std::string file = "small.bin";
    long size = 1024;
    std::string uploadPrefix = "load-";
    bool epsv = false;
    std::vector<pid_t> serverPids;
    std::vector<int> cpus;
    double greetingSeconds = 30;
};

const char* commandName(Command command) {
    switch (command) {
        case Command::Noop: return "NOOP";
        case Command::Size: return "SIZE";
        case Command::Retr: return "RETR";
        case Command::Stor: return "STOR";
    }
    return "?";
}

double now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double processCpu() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// --- the server's CPU, from /proc ----------------------------------------

// The fields of /proc/PID/stat after the command's name: [0] state, [1]
// parent, [11] utime, [12] stime, [13] cutime, [14] cstime (clock ticks).
bool statFields(pid_t pid, std::vector<long long>& fields) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char text[2048];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const char* after = std::strrchr(text, ')');
    if (after == nullptr) return false;
    fields.clear();
    // The state is a letter: kept as 0.
    for (const char* at = after + 1; *at != '\0' && fields.size() < 15;) {
        while (*at == ' ') ++at;
        if (*at == '\0' || *at == '\n') break;
        long long value = 0;
        const auto [end, error] = std::from_chars(at, text + length, value);
        fields.push_back(error == std::errc() ? value : 0);
        at = error == std::errc() ? end : std::strchr(at, ' ');
        if (at == nullptr) break;
    }
    return fields.size() == 15;
}

// CPU seconds of each process given, of every live process below it and of
// those they reaped (a peer's session processes are its master's children;
// one that ends moves its time into its parent's reaped children's time).
double serverCpuSeconds(const std::vector<pid_t>& pids) {
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, long long> ownTicks;
    std::vector<long long> fields;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || pid <= 0 || !statFields(static_cast<pid_t>(pid), fields)) continue;
            children.emplace(static_cast<pid_t>(fields[1]), static_cast<pid_t>(pid));
            ownTicks[static_cast<pid_t>(pid)] = fields[11] + fields[12] + fields[13] + fields[14];
        }
        closedir(proc);
    }
    long long ticks = 0;
    for (const pid_t pid : pids) {
        if (!statFields(pid, fields)) continue;
        ticks += fields[11] + fields[12] + fields[13] + fields[14];
        std::vector<pid_t> pending{pid};
        while (!pending.empty()) {
            const pid_t parent = pending.back();
            pending.pop_back();
            const auto [first, last] = children.equal_range(parent);
            for (auto child = first; child != last; ++child) {
                ticks += ownTicks[child->second];
                pending.push_back(child->second);
            }
        }
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// --- one client process's connections -----------------------------------

enum class Stage {
    Greeting,    // connected, the 220 to come
    User,        // USER sent
    Pass,        // PASS sent
    Type,        // TYPE I sent
    Idle,        // logged in, no request under way
    Reply,       // NOOP or SIZE sent
    Passive,     // PASV or EPSV sent
    Connecting,  // the data connection being made
    Transfer,    // RETR or STOR sent
    Dead,        // lost: used no more
};

struct Connection {
    int control = -1;
    int data = -1;
    Stage stage = Stage::Greeting;
    std::string received;  // the part of a reply not yet whole
    int openCode = 0;      // the code of a multi-line reply under way
    std::string uploadName;
    // The transfer under way.
    bool preliminary = false;  // its 1xx came
    bool dataDone = false;     // RETR: all bytes came; STOR: all went and the connection closed
    bool dataFailed = false;
    int finalCode = 0;
    long moved = 0;  // bytes received or sent
    double greetingDeadline = 0;
};

// What one process tells the one that started it, in one write to a pipe.
struct Message {
    char kind;  // 'R' ready, 'F' failed (text), 'D' done
    int processor;  // the one processor it is pinned to, or -1
    long requests;  // completed inside the window
    long drained;   // completed after it
    long errors;
    long failedLogins;  // connections that did not log in
    double cpuSeconds;
    double wallSeconds;
    char text[512];
};
static_assert(sizeof(Message) <= PIPE_BUF, "a message is one atomic write");

class Worker {
public:
    Worker(const Options& options, int first, int count) : options_(options) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        payload_.resize(static_cast<std::size_t>(std::max(0L, options.size)));
        for (std::size_t i = 0; i < payload_.size(); ++i) payload_[i] = static_cast<char>('a' + i % 26);
        connections_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            connections_[static_cast<std::size_t>(i)].uploadName =
                options.uploadPrefix + std::to_string(first + i) + ".bin";
        }
    }

    ~Worker() {
        for (Connection& connection : connections_) {
            closeData(connection);
            if (connection.control >= 0) close(connection.control);
        }
        if (epoll_ >= 0) close(epoll_);
    }

    // Connects and logs every connection in. A connection refused, lost or
    // not greeted in time is counted and left out; false and why when none
    // logged in.
    bool logIn(std::string& why) {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            if (!openControl(i)) {
                why = "connect: " + std::string(std::strerror(errno));
                return false;
            }
        }
        const double deadline = now() + 300;
        while (true) {
            const double at = now();
            std::size_t settled = 0, ready = 0;
            double wake = deadline;
            for (Connection& connection : connections_) {
                if (connection.stage == Stage::Greeting && at >= connection.greetingDeadline) {
                    lose(connection, "no greeting within " + std::to_string(options_.greetingSeconds) + " s");
                } else if (connection.stage != Stage::Idle && connection.stage != Stage::Dead && at >= deadline) {
                    lose(connection, "not logged in within 300 s");
                }
                if (connection.stage == Stage::Greeting) wake = std::min(wake, connection.greetingDeadline);
                if (connection.stage == Stage::Idle) ++ready;
                if (connection.stage == Stage::Idle || connection.stage == Stage::Dead) ++settled;
            }
            if (settled == connections_.size()) {
                failedLogins_ = static_cast<long>(settled - ready);
                if (ready > 0) return true;
                why = failure_.empty() ? "no connection logged in" : failure_;
                return false;
            }
            pump(static_cast<int>(std::max(0.0, wake - at) * 1000) + 1);
        }
    }

    long failedLogins() const { return failedLogins_; }

    // The measure: every connection loops its command for seconds; then
    // those under way are let end (for at most a minute).
    Message run(double seconds) {
        Message report{};
        report.kind = 'D';
        running_ = true;
        const double cpuBefore = processCpu();
        const double start = now();
        const double end = start + seconds;
        for (Connection& connection : connections_) begin(connection);
        for (double at = start; at < end; at = now()) pump(static_cast<int>((end - at) * 1000) + 1);
        report.wallSeconds = now() - start;
        report.cpuSeconds = processCpu() - cpuBefore;
        report.requests = completed_;
        running_ = false;
        completed_ = 0;
        const double drainEnd = now() + 60;
        for (double at = now(); busy() && at < drainEnd; at = now()) {
            pump(static_cast<int>((drainEnd - at) * 1000) + 1);
        }
        for (Connection& connection : connections_) {
            if (connection.stage != Stage::Idle && connection.stage != Stage::Dead) ++errors_;
        }
        report.drained = completed_;
        report.errors = errors_;
        return report;
    }

    // QUIT on every connection still there; the replies are not waited for.
    void quit() {
        for (Connection& connection : connections_) {
            if (connection.stage == Stage::Idle) sendLine(connection, "QUIT");
        }
    }

private:
    // What epoll tells of a descriptor: the connection's index, whether it
    // is the data connection, and the descriptor itself, so that an event
    // of one closed in the same round is not taken for a new one's.
    std::uint64_t tag(const Connection& connection, int socket, bool data) const {
        return (static_cast<std::uint64_t>(socket) << 32) |
               (static_cast<std::uint64_t>(&connection - connections_.data()) << 1) | (data ? 1 : 0);
    }

    bool openControl(std::size_t index) {
        Connection& connection = connections_[index];
        connection.control = connectTo(options_.port);
        if (connection.control < 0) return false;
        connection.greetingDeadline = now() + options_.greetingSeconds;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag(connection, connection.control, false);
        return epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.control, &event) == 0;
    }

    // A non-blocking connection to the server's host on port, being made.
    int connectTo(int port) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0) return -1;
        const int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1 ||
            (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
             errno != EINPROGRESS)) {
            close(socket);
            return -1;
        }
        return socket;
    }

    bool busy() const {
        return std::any_of(connections_.begin(), connections_.end(), [](const Connection& connection) {
            return connection.stage != Stage::Idle && connection.stage != Stage::Dead;
        });
    }

    void pump(int timeoutMs) {
        epoll_event events[256];
        const int count = epoll_wait(epoll_, events, 256, timeoutMs);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t told = events[i].data.u64;
            Connection& connection = connections_[(told & 0xffffffffu) >> 1];
            const int socket = static_cast<int>(told >> 32);
            if (connection.stage == Stage::Dead) continue;
            if (told & 1) {
                if (socket == connection.data) onData(connection, events[i].events);
            } else if (socket == connection.control) {
                onControl(connection);
            }
        }
    }

    // --- the control connection ---

    void onControl(Connection& connection) {
        char buffer[4096];
        const ssize_t got = recv(connection.control, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got <= 0) {
            lose(connection, got == 0 ? "the server closed the control connection"
                                      : "control connection: " + std::string(std::strerror(errno)));
            return;
        }
        connection.received.append(buffer, static_cast<std::size_t>(got));
        // Each whole reply in turn: a multi-line one ends at the line that
        // opens with its code and a space.
        std::size_t start = 0;
        for (std::size_t end; (end = connection.received.find('\n', start)) != std::string::npos;) {
            std::string_view line(connection.received.data() + start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            int code = 0;
            const bool coded = line.size() >= 3 && std::from_chars(line.data(), line.data() + 3, code).ptr ==
                                                        line.data() + 3;
            if (!coded || code < 100) continue;
            const char mark = line.size() > 3 ? line[3] : ' ';
            if (connection.openCode == 0 && mark == '-') {
                connection.openCode = code;
                continue;
            }
            if (connection.openCode != 0 && (code != connection.openCode || mark != ' ')) continue;
            connection.openCode = 0;
            onReply(connection, code, line);
            if (connection.stage == Stage::Dead) return;
        }
        connection.received.erase(0, start);
        if (connection.received.size() > 65536) lose(connection, "a reply line without end");
    }

    void onReply(Connection& connection, int code, std::string_view line) {
        switch (connection.stage) {
            case Stage::Greeting:
                if (code == 220) {
                    sendOrLose(connection, "USER " + options_.user, Stage::User);
                } else if (code / 100 != 1) {
                    lose(connection, "greeting: " + std::string(line));
                }
                return;
            case Stage::User:
                if (code == 331) {
                    sendOrLose(connection, "PASS " + options_.password, Stage::Pass);
                } else if (code == 230) {
                    loggedIn(connection);
                } else {
                    lose(connection, "USER: " + std::string(line));
                }
                return;
            case Stage::Pass:
                if (code == 230 || code == 202) {
                    loggedIn(connection);
                } else {
                    lose(connection, "login refused: " + std::string(line));
                }
                return;
            case Stage::Type:
                if (code / 100 == 2) {
                    connection.stage = Stage::Idle;
                } else {
                    lose(connection, "TYPE I: " + std::string(line));
                }
                return;
            case Stage::Reply:
                if (code / 100 != 1) {
                    finish(connection, options_.command == Command::Size ? code == 213 : code / 100 == 2);
                }
                return;
            case Stage::Passive:
                openData(connection, code, line);
                return;
            case Stage::Transfer:
                onTransferReply(connection, code);
                return;
            case Stage::Connecting:
                // Nothing sent that wants a reply: the server gave up on
                // the passive connection.
                closeData(connection);
                finish(connection, false);
                return;
            case Stage::Idle:
            case Stage::Dead:
                return;  // not asked for (a 421 as the server ends, ...)
        }
    }

    // Binary type for every command, as clients set it: some servers
    // refuse SIZE in ASCII type.
    void loggedIn(Connection& connection) { sendOrLose(connection, "TYPE I", Stage::Type); }

    // The next request, while the measure runs.
    void begin(Connection& connection) {
        if (!running_ || connection.stage != Stage::Idle) return;
        switch (options_.command) {
            case Command::Noop: sendOrLose(connection, "NOOP", Stage::Reply); return;
            case Command::Size: sendOrLose(connection, "SIZE " + options_.file, Stage::Reply); return;
            case Command::Retr:
            case Command::Stor:
                connection.preliminary = connection.dataDone = connection.dataFailed = false;
                connection.finalCode = 0;
                connection.moved = 0;
                sendOrLose(connection, options_.epsv ? "EPSV" : "PASV", Stage::Passive);
                return;
        }
    }

    // A request has ended: counted, and the next one begun.
    void finish(Connection& connection, bool done) {
        if (done) {
            ++completed_;
        } else {
            ++errors_;
        }
        connection.stage = Stage::Idle;
        begin(connection);
    }

    void sendOrLose(Connection& connection, const std::string& line, Stage next) {
        connection.stage = next;
        if (!sendLine(connection, line)) lose(connection, "send: " + std::string(std::strerror(errno)));
    }

    // A command is far smaller than an empty socket's buffer: one send.
    bool sendLine(Connection& connection, std::string line) {
        line += "\r\n";
        const ssize_t sent = send(connection.control, line.data(), line.size(), MSG_NOSIGNAL);
        return sent == static_cast<ssize_t>(line.size());
    }

    void lose(Connection& connection, const std::string& why) {
        if (running_ || connection.stage == Stage::Reply || connection.stage == Stage::Passive ||
            connection.stage == Stage::Connecting || connection.stage == Stage::Transfer) {
            ++errors_;
        }
        if (failure_.empty()) failure_ = why;
        closeData(connection);
        if (connection.control >= 0) close(connection.control);
        connection.control = -1;
        connection.stage = Stage::Dead;
    }

    // --- the data connection ---

    // The port of a 227 (h1,h2,h3,h4,p1,p2) or 229 (|||port|) reply; 0 when
    // none. The connection goes to the control connection's host, as
    // clients behind no translation do.
    static int passivePort(int code, std::string_view line) {
        int numbers[6] = {};
        if (code == 227) {
            const std::size_t open = line.find('(');
            std::size_t at = open == std::string_view::npos ? line.find_first_of("0123456789", 4) : open + 1;
            for (int& number : numbers) {
                if (at == std::string_view::npos || at >= line.size()) return 0;
                const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), number);
                if (error != std::errc()) return 0;
                at = static_cast<std::size_t>(end - line.data()) + 1;
            }
            return numbers[4] * 256 + numbers[5];
        }
        if (code == 229) {
            const std::size_t bars = line.find("|||");
            if (bars == std::string_view::npos) return 0;
            int port = 0;
            std::from_chars(line.data() + bars + 3, line.data() + line.size(), port);
            return port;
        }
        return 0;
    }

    void openData(Connection& connection, int code, std::string_view line) {
        const int port = passivePort(code, line);
        if (port <= 0 || port > 65535) {
            finish(connection, false);
            return;
        }
        connection.data = connectTo(port);
        if (connection.data < 0) {
            finish(connection, false);
            return;
        }
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.u64 = tag(connection, connection.data, true);
        epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.data, &event);
        connection.stage = Stage::Connecting;
    }

    void watchData(Connection& connection, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = tag(connection, connection.data, true);
        epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.data, &event);
    }

    void closeData(Connection& connection) {
        if (connection.data >= 0) close(connection.data);
        connection.data = -1;
    }

    void onData(Connection& connection, std::uint32_t events) {
        if (connection.stage == Stage::Connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(connection.data, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0 || (events & (EPOLLERR | EPOLLHUP))) {
                // Nothing was asked on it: no reply to wait for.
                closeData(connection);
                finish(connection, false);
                return;
            }
            // As ftplib does: the data connection first, then the command.
            const bool download = options_.command == Command::Retr;
            watchData(connection, download ? std::uint32_t{EPOLLIN} : 0u);
            sendOrLose(connection, (download ? "RETR " + options_.file : "STOR " + connection.uploadName),
                       Stage::Transfer);
            return;
        }
        if (connection.stage != Stage::Transfer) return;
        if (options_.command == Command::Retr) {
            receiveData(connection);
        } else if (events & (EPOLLERR | EPOLLHUP)) {
            dataEnds(connection, true);
        } else {
            sendData(connection);
        }
    }

    void receiveData(Connection& connection) {
        char buffer[65536];
        const ssize_t got = recv(connection.data, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got > 0) {
            connection.moved += got;
            return;
        }
        dataEnds(connection, got < 0 || connection.moved != options_.size);
    }

    // STOR's bytes, once the server has said it takes them (its 1xx).
    void sendData(Connection& connection) {
        if (!connection.preliminary || connection.data < 0) return;
        const std::size_t left = payload_.size() - static_cast<std::size_t>(connection.moved);
        if (left > 0) {
            const ssize_t sent = send(connection.data, payload_.data() + connection.moved, left, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                dataEnds(connection, true);
                return;
            }
            if (sent > 0) connection.moved += sent;
        }
        if (static_cast<std::size_t>(connection.moved) < payload_.size()) {
            watchData(connection, EPOLLOUT);
            return;
        }
        dataEnds(connection, false);
    }

    void dataEnds(Connection& connection, bool failed) {
        closeData(connection);
        connection.dataDone = true;
        connection.dataFailed = failed;
        if (connection.finalCode != 0) finish(connection, connection.finalCode / 100 == 2 && !failed);
    }

    void onTransferReply(Connection& connection, int code) {
        if (code / 100 == 1) {
            connection.preliminary = true;
            if (options_.command == Command::Stor) sendData(connection);
            return;
        }
        if (code / 100 != 2 || (options_.command == Command::Stor && !connection.dataDone)) {
            // Refused, or a STOR that ended before its bytes went.
            closeData(connection);
            finish(connection, false);
            return;
        }
        connection.finalCode = code;
        if (connection.dataDone) finish(connection, !connection.dataFailed);
    }

    const Options& options_;
    int epoll_ = -1;
    std::vector<Connection> connections_;
    std::string payload_;
    std::string failure_;
    bool running_ = false;
    long completed_ = 0;
    long errors_ = 0;
    long failedLogins_ = 0;
};

// --- the processes --------------------------------------------------------

bool writeMessage(int pipe, const Message& message) {
    return write(pipe, &message, sizeof message) == static_cast<ssize_t>(sizeof message);
}

// Waits until the other end of pipe is closed.
void awaitClose(int pipe) {
    for (char byte;;) {
        const ssize_t got = read(pipe, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
    }
}

// The one processor this process may run on, or -1.
int pinnedProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return cpu;
    }
    return -1;
}

// One client process: logs its connections in, says so, waits for go (the
// pipe closed), runs, reports, and holds its connections until the server's
// CPU has been read after the measure (end closed): a peer's session that
// ends would take its CPU out of the count.
[[noreturn]] void clientProcess(const Options& options, int index, int first, int count, int results, int go,
                                int end) {
    if (!options.cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(options.cpus[static_cast<std::size_t>(index) % options.cpus.size()], &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    int status = 0;
    {
        Worker worker(options, first, count);
        Message message{};
        message.processor = pinnedProcessor();
        std::string why;
        if (!worker.logIn(why)) {
            message.kind = 'F';
            std::snprintf(message.text, sizeof message.text, "%s", why.c_str());
            writeMessage(results, message);
            status = 1;
        } else {
            message.kind = 'R';
            writeMessage(results, message);
            awaitClose(go);
            Message report = worker.run(options.seconds);
            report.processor = message.processor;
            report.failedLogins = worker.failedLogins();
            writeMessage(results, report);
            awaitClose(end);
            worker.quit();
        }
    }
    _exit(status);
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "load_client: %s\n"
                 "usage: load_client --port PORT --user NAME --password TEXT --command noop|size|retr|stor\n"
                 "       [--host 127.0.0.1] [--connections 1] [--processes 1] [--seconds 5]\n"
                 "       [--file small.bin] [--size 1024] [--upload-prefix load-] [--epsv]\n"
                 "       [--server-pid PID]... [--cpus LIST] [--greeting-timeout SECONDS]\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--epsv") {
            options.epsv = true;
            continue;
        }
        if (i + 1 >= argc) usage("a value is missing");
        const std::string value = argv[++i];
        if (name == "--host") options.host = value;
        else if (name == "--port") options.port = std::atoi(value.c_str());
        else if (name == "--user") options.user = value;
        else if (name == "--password") options.password = value;
        else if (name == "--connections") options.connections = std::atoi(value.c_str());
        else if (name == "--processes") options.processes = std::atoi(value.c_str());
        else if (name == "--seconds") options.seconds = std::atof(value.c_str());
        else if (name == "--file") options.file = value;
        else if (name == "--size") options.size = std::atol(value.c_str());
        else if (name == "--upload-prefix") options.uploadPrefix = value;
        else if (name == "--greeting-timeout") options.greetingSeconds = std::atof(value.c_str());
        else if (name == "--server-pid") options.serverPids.push_back(static_cast<pid_t>(std::atoi(value.c_str())));
        else if (name == "--cpus") {
            for (const char* at = value.c_str(); *at != '\0';) {
                char* end = nullptr;
                options.cpus.push_back(static_cast<int>(std::strtol(at, &end, 10)));
                if (end == at) usage("--cpus takes numbers separated by commas");
                at = *end == ',' ? end + 1 : end;
            }
        } else if (name == "--command") {
            named = true;
            if (value == "noop") options.command = Command::Noop;
            else if (value == "size") options.command = Command::Size;
            else if (value == "retr") options.command = Command::Retr;
            else if (value == "stor") options.command = Command::Stor;
            else usage("unknown command");
        } else {
            usage("unknown option");
        }
    }
    if (options.port <= 0 || options.user.empty() || !named) usage("--port, --user and --command are needed");
    if (options.connections < 1 || options.processes < 1 || options.seconds <= 0 || options.greetingSeconds <= 0) {
        usage("--connections, --processes, --seconds and --greeting-timeout must be above 0");
    }
    options.processes = std::min(options.processes, options.connections);
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    int results[2], go[2], end[2];
    if (pipe2(results, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0 || pipe2(end, O_CLOEXEC) != 0) {
        std::perror("load_client: pipe");
        return 1;
    }
    std::vector<pid_t> children;
    for (int index = 0, first = 0; index < options.processes; ++index) {
        const int count =
            options.connections / options.processes + (index < options.connections % options.processes ? 1 : 0);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("load_client: fork");
            for (const pid_t started : children) kill(started, SIGTERM);
            return 1;
        }
        if (child == 0) {
            close(results[0]);
            close(go[1]);
            close(end[1]);
            clientProcess(options, index, first, count, results[1], go[0], end[0]);
        }
        children.push_back(child);
        first += count;
    }
    close(results[1]);
    close(go[0]);
    close(end[0]);

    // Every process must log its connections in before any begins.
    auto receive = [&](Message& message) {
        return read(results[0], &message, sizeof message) == static_cast<ssize_t>(sizeof message);
    };
    Message message{};
    std::string failure;
    for (std::size_t ready = 0; ready < children.size() && failure.empty();) {
        if (!receive(message)) failure = "a client process ended before it logged in";
        else if (message.kind == 'F') failure = message.text;
        else ++ready;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "load_client: %s\n", failure.c_str());
        for (const pid_t child : children) kill(child, SIGTERM);
        for (const pid_t child : children) waitpid(child, nullptr, 0);
        return 1;
    }

    const double serverBefore = serverCpuSeconds(options.serverPids);
    close(go[1]);
    long requests = 0, drained = 0, errors = 0, failedLogins = 0;
    double wall = 0;
    std::vector<Message> reports;
    while (reports.size() < children.size() && receive(message)) {
        reports.push_back(message);
        requests += message.requests;
        drained += message.drained;
        errors += message.errors;
        failedLogins += message.failedLogins;
        wall = std::max(wall, message.wallSeconds);
    }
    const double serverUsed = serverCpuSeconds(options.serverPids) - serverBefore;
    close(end[1]);
    bool clean = reports.size() == children.size();
    for (const pid_t child : children) {
        int status = 0;
        clean = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && clean;
    }
    if (!clean) {
        std::fprintf(stderr, "load_client: a client process failed during the measure\n");
        return 1;
    }

    // Each processor's share: the shares of the processes pinned to it summed.
    std::string shares;
    std::map<int, double> perProcessor;
    double highest = 0;
    for (const Message& report : reports) {
        const double share = report.wallSeconds > 0 ? report.cpuSeconds / report.wallSeconds : 0;
        char text[32];
        std::snprintf(text, sizeof text, "%s%.3f", shares.empty() ? "" : ",", share);
        shares += text;
        highest = std::max(highest, report.processor >= 0 ? (perProcessor[report.processor] += share) : share);
    }
    std::printf("load command=%s connections=%d processes=%d seconds=%.3f requests=%ld errors=%ld rate=%.1f",
                commandName(options.command), options.connections, options.processes, wall, requests, errors,
                wall > 0 ? requests / wall : 0.0);
    if (!options.serverPids.empty()) {
        const long counted = requests + drained;
        std::printf(" server_cpu_us=%.2f", counted > 0 ? serverUsed * 1e6 / counted : 0.0);
    }
    std::printf(" failed_logins=%ld client_shares=%s client_processor_share=%.3f\n", failedLogins, shares.c_str(),
                highest);
    return 0;
}
