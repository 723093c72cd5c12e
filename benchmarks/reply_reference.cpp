// The least a server can do for a command: read its line and send a fixed
// reply, nothing else (no parsing beyond the verb's first letters, no file,
// no record). The benchmark's round trips against it show what the client
// and the loopback cost alone, the bound no FTP server's NOOP or SIZE rate
// can pass with the same client.
//
//   reply_reference PORT
//
// Listens on 127.0.0.1:PORT (0: any free port, printed on stdout as the
// first line), serves one connection at a time, until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void serve(int connection) {
    const int on = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!sendAll(connection, "220 Ready.\r\n")) return;
    char buffer[4096];
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = recv(connection, buffer + held, sizeof buffer - held, 0);
        if (got <= 0) return;
        held += static_cast<std::size_t>(got);
        // Each whole line gets its reply; a part line waits for the rest.
        std::size_t start = 0;
        for (std::size_t end; (end = std::string_view(buffer + start, held - start).find('\n')) !=
                              std::string_view::npos;) {
            const std::string_view line(buffer + start, end);
            const std::string_view reply = replyTo(line);
            if (!sendAll(connection, reply) || line.starts_with("QUIT")) return;
            start += end + 1;
        }
        std::memmove(buffer, buffer + start, held - start);
        held -= start;
        if (held == sizeof buffer) return;  // a line longer than any command
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reply_reference PORT\n");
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
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("reply_reference");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        serve(connection);
        close(connection);
    }
}
