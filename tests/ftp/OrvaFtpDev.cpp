// OrvaFtpDev: runs the library's FTP engine alone, for the whole-system tests
// and the benchmark. Not part of the product and never installed.
//
//   OrvaFtpDev --root DIR --port N [--control-timeout MS] [--data-timeout MS]
//              [--max N]
//
// Serves DIR (a Linux path) to anonymous logins until SIGINT, SIGTERM or SIGHUP, or
// until standard input is closed when it is a pipe or a terminal (so a test
// that dies takes its server with it). --port 0 takes a free port. Once
// listening it prints exactly one line:
//
//   OrvaFtpDev listening on 127.0.0.1 port N
//
// Only loopback clients are served: the engine listens on every address, so
// a connection from anywhere else is shut down before its session greets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <win32/path.h>

#include "orva3/ftp/ServerFtp.h"
#include "orva3/ftp/ServerFtpThread.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/type/Password.h"

namespace {

struct Options {
    std::string root;
    int port = -1;
    int controlTimeout = 30000;
    int dataTimeout = orva3::net::ServerFtpThread::DEFAULT_DATA_TIMEOUT;
    int maxSessions = 50;
};

// The engine with the data time-out handed to every session and the
// loopback-only rule.
class DevServer : public orva3::net::ServerFtp {
public:
    explicit DevServer(int dataTimeout) : dataTimeout(dataTimeout) {}
    ~DevServer() override { shutdown(); }

    orva3::net::SocketServerThread* createSession(orva3::net::SocketTcp* connection) override {
        if (!isLoopback(connection->getPeerAddress())) {
            // The session still runs, greets into a dead connection and ends.
            connection->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        }
        auto* session = static_cast<orva3::net::ServerFtpThread*>(ServerFtp::createSession(connection));
        session->setDataTimeout(dataTimeout);
        return session;
    }

    // The port really bound (what --port 0 got).
    int boundPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        SOCKET handle = listener != nullptr ? listener->getListener() : INVALID_SOCKET;
        if (handle == INVALID_SOCKET ||
            getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return -1;
        }
        return ntohs(address.sin_port);
    }

private:
    static bool isLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

    int dataTimeout;
};

[[noreturn]] void usage(const char* message) {
    if (message != nullptr) std::fprintf(stderr, "OrvaFtpDev: %s\n", message);
    std::fprintf(stderr,
                 "usage: OrvaFtpDev --root DIR --port N [--control-timeout MS] "
                 "[--data-timeout MS] [--max N]\n");
    std::exit(2);
}

// A whole decimal number in [low, high]; anything else ends the program.
int parseNumber(const char* name, const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "OrvaFtpDev: %s wants a number from %ld to %ld, not \"%s\"\n", name,
                     low, high, text);
        std::exit(2);
    }
    return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") usage(nullptr);
        if (i + 1 >= argc) usage(("missing value after " + name).c_str());
        const char* value = argv[++i];
        if (name == "--root") {
            options.root = value;
        } else if (name == "--port") {
            options.port = parseNumber("--port", value, 0, 65535);
        } else if (name == "--control-timeout") {
            options.controlTimeout = parseNumber("--control-timeout", value, -1, INT_MAX);
        } else if (name == "--data-timeout") {
            options.dataTimeout = parseNumber("--data-timeout", value, -1, INT_MAX);
        } else if (name == "--max") {
            options.maxSessions = parseNumber("--max", value, -1, INT_MAX);
        } else {
            usage(("unknown option " + name).c_str());
        }
    }
    if (options.root.empty()) usage("--root is required");
    if (options.port < 0) usage("--port is required");
    return options;
}

// The root in the program's own "C:\..." form; the folder must exist.
std::string win32Root(const std::string& linuxRoot) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (realpath(linuxRoot.c_str(), resolved) == nullptr || stat(resolved, &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "OrvaFtpDev: %s is not a folder\n", linuxRoot.c_str());
        std::exit(2);
    }
    std::string root;
    if (!win32::fromLinuxPath(resolved, root)) {
        std::fprintf(stderr, "OrvaFtpDev: %s has no Win32 form\n", resolved);
        std::exit(2);
    }
    return root;
}

// Standard input is watched only when closing it means something: a pipe,
// a socket or a terminal (not /dev/null, not a file).
bool stdinIsWatched() {
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(STDIN_FILENO);
}

// Blocks until a stop signal arrives or standard input reaches its end.
void waitForStop(int signals) {
    bool watchStdin = stdinIsWatched();
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int count = poll(fds, watchStdin ? 2 : 1, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        if (watchStdin && fds[1].revents != 0) {
            char buffer[256];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 && !(n < 0 && errno == EINTR)) return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);

    // Before any thread exists, so that every engine thread inherits the mask
    // and the signals reach only the descriptor below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("OrvaFtpDev: signalfd");
        return 1;
    }

    // An anonymous login stores its password, which needs the key file.
    if (std::getenv("ORVA_KEY_FILE") == nullptr) {
        std::string keyFile;
        if (win32::fromLinuxPath(ORVA_DEFAULT_KEY_FILE, keyFile)) {
            orva3::type::Password::setKeyFile(keyFile);
        }
    }

    std::string root = win32Root(options.root);
    int status = 0;
    {
        DevServer server(options.dataTimeout);
        server.setRootDir(root);
        server.setPort(options.port);
        server.setMaxSessions(options.maxSessions);
        server.setSessionTimeout(options.controlTimeout);
        if (server.start() != 1) {
            std::fprintf(stderr, "OrvaFtpDev: cannot listen on port %d\n", options.port);
            status = 1;
        } else {
            std::printf("OrvaFtpDev listening on 127.0.0.1 port %d\n", server.boundPort());
            std::fflush(stdout);
            waitForStop(signals);
            server.stop(-1);
        }
    }
    close(signals);
    return status;
}
