// The least a server can do for a command: read its line and send a fixed
// reply, nothing else (no parsing beyond the verb's first letters, no file,
// no record). The benchmark's round trips against it show what the client
// and the loopback cost alone, the bound no FTP server's NOOP or SIZE rate
// can pass with the same client.
//
//   reply_reference PORT [--many]
//
// Listens on 127.0.0.1:PORT (0: any free port, printed on stdout as the
// first line) until killed. It serves one connection at a time, a blocking
// receive and a send a line; with --many, any number at once from one
// thread with epoll (the load client's many connections), a wait that
// covers every connection with a line and a receive and a send each.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

// A reply each verb is content with: the login's two steps, SIZE's size, a
// plain 200 for the rest (TYPE, NOOP), 221 for QUIT.
std::string_view replyTo(std::string_view line) {
    if (line.starts_with("USER")) return "331 Password.\r\n";
    if (line.starts_with("PASS")) return "230 In.\r\n";
    if (line.starts_with("SIZE")) return "213 1024\r\n";
    if (line.starts_with("QUIT")) return "221 Bye.\r\n";
    return "200 OK.\r\n";
}

bool sendAll(int connection, std::string_view text) {
    while (!text.empty()) {
        const ssize_t sent = send(connection, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Replies to each whole line of held; a part line is kept for the rest.
// false when the connection is to end (QUIT, a failed send, a line longer
// than any command).
bool answer(int connection, std::string& held) {
    std::size_t start = 0;
    for (std::size_t end; (end = held.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(held.data() + start, end - start);
        if (!sendAll(connection, replyTo(line)) || line.starts_with("QUIT")) return false;
    }
    held.erase(0, start);
    return held.size() < 4096;
}

bool greet(int connection) {
    const int on = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return sendAll(connection, "220 Ready.\r\n");
}

void serve(int connection) {
    if (!greet(connection)) return;
    std::string held;
    for (char buffer[4096];;) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        held.append(buffer, static_cast<std::size_t>(got));
        if (!answer(connection, held)) return;
    }
}

// Every connection at once, from this thread. A reply is a few bytes into
// an empty socket buffer: its send does not block.
[[noreturn]] void serveMany(int listener) {
    const int poller = epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    std::map<int, std::string> held;
    for (epoll_event events[256];;) {
        const int count = epoll_wait(poller, events, 256, -1);
        for (int i = 0; i < count; ++i) {
            const int connection = events[i].data.fd;
            if (connection == listener) {
                const int accepted = accept(listener, nullptr, nullptr);
                if (accepted < 0) continue;
                event.data.fd = accepted;
                if (!greet(accepted) || epoll_ctl(poller, EPOLL_CTL_ADD, accepted, &event) != 0) {
                    close(accepted);
                    continue;
                }
                held[accepted].clear();
                continue;
            }
            char buffer[4096];
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got > 0) held[connection].append(buffer, static_cast<std::size_t>(got));
            if (got <= 0 || !answer(connection, held[connection])) {
                held.erase(connection);
                close(connection);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool many = argc == 3 && std::string_view(argv[2]) == "--many";
    if (argc != 2 && !many) {
        std::fprintf(stderr, "usage: reply_reference PORT [--many]\n");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("reply_reference");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    if (many) serveMany(listener);
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        serve(connection);
        close(connection);
    }
}
