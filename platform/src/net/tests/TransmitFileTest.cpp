// TransmitFile and the calls that do not wait: what the library's data
// connections and bounded replies rely on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <win32/file.h>
#include <win32/handle.h>
#include <win32/winsock.h>

#include "Loopback.h"

namespace {

// A file with the bytes, opened for reading; removed with the object.
struct TempFile {
    // The file is created, filled and closed for writing before the handle is opened, so the
    // handle starts at position 0 of complete contents.
    explicit TempFile(const std::string& bytes) {
        char pattern[] = "/tmp/transmit-XXXXXX";
        const int fd = mkstemp(pattern);
        path = pattern;
        ::close(fd);
        // The unnamed stream ends with this statement, which flushes and closes it; a named one
        // would still hold the bytes back when CreateFileA opens the file.
        std::ofstream(path, std::ios::binary) << bytes;
        // CreateFileA takes a Win32 path, so the Linux path gets a drive in front: /tmp/x becomes
        // C:/tmp/x.
        handle = CreateFileA(("C:" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~TempFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        ::unlink(path.c_str());
    }
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Reads until size bytes have come, since TCP keeps no send boundaries and one recv may return
// part of them. The result is shorter if the peer closes or recv fails.
std::string receiveSome(SOCKET s, int size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    int got = 0;
    while (got < size) {
        // Asks just for what is missing, so bytes of a later send stay queued for the next call.
        const int count = recv(s, &bytes[static_cast<std::size_t>(got)], size - got, 0);
        if (count <= 0) break;
        got += count;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace

TEST(TransmitFile, SendsFromThePositionMovesItAndStopsAtTheEnd) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    TempFile file("0123456789");
    ASSERT_NE(file.handle, INVALID_HANDLE_VALUE);
    // From position 2, five bytes are "23456" and leave the position at 7; the next call asks for
    // 100 and finds the three bytes "789".
    SetFilePointer(file.handle, 2, nullptr, FILE_BEGIN);
    EXPECT_TRUE(TransmitFile(pair.server, file.handle, 5, 0, nullptr, nullptr, 0));
    EXPECT_EQ(receiveSome(pair.client, 5), "23456");
    EXPECT_EQ(SetFilePointer(file.handle, 0, nullptr, FILE_CURRENT), 7u);
    // More than is left: the rest, and the end of the file is no failure.
    EXPECT_TRUE(TransmitFile(pair.server, file.handle, 100, 0, nullptr, nullptr, 0));
    EXPECT_EQ(receiveSome(pair.client, 3), "789");
    // A count of 0 asks for everything from the position on. At position 10 of 10 that is nothing,
    // which still succeeds and leaves the position alone.
    EXPECT_TRUE(TransmitFile(pair.server, file.handle, 0, 0, nullptr, nullptr, 0));
    EXPECT_EQ(SetFilePointer(file.handle, 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_FALSE(TransmitFile(pair.server, INVALID_HANDLE_VALUE, 1, 0, nullptr, nullptr, 0));
}

// Both sends through the kernel fail, and raise no SIGPIPE (whose default
// action would end the process), once the peer has gone.
TEST(TransmitFile, BothFormsFailWithoutSigpipeWhenThePeerHasGone) {
    const loopback::DefaultSigpipe standard;
    const std::function<bool(SOCKET, HANDLE)> sends[] = {
        [](SOCKET s, HANDLE f) { return TransmitFile(s, f, 0, 0, nullptr, nullptr, 0) == TRUE; },
        [](SOCKET s, HANDLE f) { return TransmitFileNow(s, f, 1 << 20) != SOCKET_ERROR; },
    };
    for (const auto& send : sends) {
        loopback::Pair pair;
        ASSERT_TRUE(pair.ok());
        closesocket(pair.client);
        // The system may give the closed number to the next file opened, here the TempFile below,
        // so the pair must not keep it.
        pair.client = INVALID_SOCKET;
        TempFile file(std::string(1 << 20, 'x'));
        bool sent = true;
        // The first sends can still succeed, because the kernel takes the data before the peer's
        // reset arrives; hence repeated tries, with a bound.
        for (int i = 0; i < 100 && sent; ++i) {
            // A send that succeeded moved the position. Without the rewind a later try would start
            // at the end of the file, have nothing to send and so not meet the broken connection.
            SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN);
            sent = send(pair.server, file.handle);
        }
        EXPECT_FALSE(sent);
    }
}

TEST(TransmitFileNow, SendsOnceFromThePositionAndAnswersWhatWent) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    TempFile file("0123456789");
    ASSERT_NE(file.handle, INVALID_HANDLE_VALUE);
    SetFilePointer(file.handle, 2, nullptr, FILE_BEGIN);
    // The answer is a byte count, not a BOOL: 5 here, then 3 of the 100 asked for, then 0 at the
    // end of the file, which is distinct from SOCKET_ERROR.
    EXPECT_EQ(TransmitFileNow(pair.server, file.handle, 5), 5);
    EXPECT_EQ(receiveSome(pair.client, 5), "23456");
    EXPECT_EQ(SetFilePointer(file.handle, 0, nullptr, FILE_CURRENT), 7u);
    EXPECT_EQ(TransmitFileNow(pair.server, file.handle, 100), 3) << "what is left";
    EXPECT_EQ(receiveSome(pair.client, 3), "789");
    EXPECT_EQ(TransmitFileNow(pair.server, file.handle, 100), 0) << "the end of the file";
    EXPECT_EQ(TransmitFileNow(pair.server, INVALID_HANDLE_VALUE, 1), SOCKET_ERROR);
}

TEST(TransmitFileNow, OnASocketThatDoesNotWaitStopsWithWouldBlockWhenNothingFits) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    // The library makes a data connection not wait this way (setWaiting).
    ASSERT_EQ(fcntl(pair.server, F_SETFL, fcntl(pair.server, F_GETFL) | O_NONBLOCK), 0);
    TempFile file(std::string(1 << 20, 'x'));
    int sent = 0;
    long long total = 0;
    // The client never reads, so the socket buffers fill up and a send finds no room. The bound
    // ends the test if that never happens.
    for (int i = 0; i < 1000 && sent != SOCKET_ERROR; ++i) {
        // Each turn offers the full 1 MiB again; a partial send has moved the position, and at the
        // end of the file the answer would be 0 instead of an error.
        SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN);
        sent = TransmitFileNow(pair.server, file.handle, 1 << 20);
        // The last answer is SOCKET_ERROR, a negative number that must not be added to the total.
        if (sent > 0) total += sent;
    }
    EXPECT_EQ(sent, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_GT(total, 0) << "what fitted went first";
}

TEST(send, WithMsgDontWaitFailsAtOnceWithWouldBlockWhenNothingFits) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    char byte = 0;
    // The client has sent nothing, so a plain recv on this socket would wait; the flag makes this
    // one call fail at once.
    EXPECT_EQ(recv(pair.server, &byte, 1, MSG_DONTWAIT), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    const std::string block(1 << 16, 'b');
    int result = 0;
    for (int i = 0; i < 100000 && result != SOCKET_ERROR; ++i) {
        // A call may take part of the block. The count does not matter here, as the loop goes on
        // until nothing at all fits.
        result = send(pair.server, block.data(), static_cast<int>(block.size()), MSG_DONTWAIT);
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}
