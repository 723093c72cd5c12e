#pragma once
// A plain FTP client over BSD sockets for the server's end-to-end tests: it
// sends raw command lines and reads whole replies, line by line as they
// arrive. Every receive is bounded so a broken server fails a test instead of
// hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class FtpTestClient {
public:
    FtpTestClient() = default;
    ~FtpTestClient() { close(); }
    FtpTestClient(const FtpTestClient&) = delete;
    FtpTestClient& operator=(const FtpTestClient&) = delete;

    static int connectTo(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        timeval limit{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    bool open(int port)
    {
        fd = connectTo(port);
        return fd >= 0;
    }

    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        buffer.clear();
    }

    bool send(const std::string& line)
    {
        const std::string wire = line + "\r\n";
        return ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(wire.size());
    }

    // One line without its LF (a CR stays); false at the end of the stream.
    bool readLine(std::string& line)
    {
        for (;;) {
            const std::size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Every line of one reply; empty when the connection ended first.
    std::vector<std::string> readReply()
    {
        std::vector<std::string> lines;
        std::string line;
        while (readLine(line)) {
            lines.push_back(line);
            if (line.size() >= 4 && line[3] == ' ' && isCode(line)) break;
        }
        return lines;
    }

    // The code of the next reply, 0 when none came; its last line in text.
    int command(const std::string& line, std::string* last = nullptr)
    {
        if (!send(line)) return 0;
        return reply(last);
    }

    int reply(std::string* last = nullptr)
    {
        const std::vector<std::string> lines = readReply();
        if (lines.empty()) return 0;
        if (last != nullptr) *last = lines.back();
        return std::atoi(lines.back().substr(0, 3).c_str());
    }

    // True when the server closed the connection (nothing more to read).
    bool atEnd()
    {
        std::string line;
        return buffer.empty() && !readLine(line);
    }

    // Opens a passive data connection: PASV, then connect to its port.
    int passive()
    {
        std::string last;
        if (command("PASV", &last) != 227) return -1;
        const std::size_t open = last.find('(');
        int p[6] = {};
        if (open == std::string::npos ||
            std::sscanf(last.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &p[0], &p[1], &p[2], &p[3],
                        &p[4], &p[5]) != 6)
            return -1;
        return connectTo(p[4] * 256 + p[5]);
    }

    static std::string readAll(int dataFd)
    {
        std::string data;
        char chunk[4096];
        ssize_t got;
        while ((got = ::recv(dataFd, chunk, sizeof chunk, 0)) > 0)
            data.append(chunk, static_cast<std::size_t>(got));
        ::close(dataFd);
        return data;
    }

    static bool writeAll(int dataFd, const std::string& data)
    {
        const bool ok = ::send(dataFd, data.data(), data.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(data.size());
        ::close(dataFd);
        return ok;
    }

private:
    static bool isCode(const std::string& line)
    {
        return line[0] >= '0' && line[0] <= '9' && line[1] >= '0' && line[1] <= '9' &&
               line[2] >= '0' && line[2] <= '9';
    }

    int fd = -1;
    std::string buffer;
};
