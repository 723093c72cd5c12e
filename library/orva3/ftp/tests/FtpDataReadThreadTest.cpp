// The RETR data thread: what reaches the client for each transfer type, and
// how the thread ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <win32/sync.h>
#include <win32/thread.h>

#include "LocalFileAt.h"
#include "../../net/tests/SocketTcpLoopback.h"
#include "orva3/ftp/FtpDataReadThread.h"

using orva3::net::FtpDataReadThread;
using orva3::net::FtpDataThread;

namespace {

class ReadFolder {
public:
    ReadFolder() {
        char pattern[] = "/tmp/orva3-read-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        posix_ = made != nullptr ? made : "";
    }
    ~ReadFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(posix_, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(posix_ + "/" + name, std::ios::binary) << bytes;
        return win(name);
    }
    std::string win(const std::string& name) const {
        std::string result = "C:" + posix_ + "/" + name;
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
        return result;
    }
    std::string posix_;
};

// The file opened for a transfer that starts at the offset; null when it
// does not open.
std::unique_ptr<orva3::storage::FileReader> openAt(const loopback::LocalFileAt& file, std::int64_t offset = 0) {
    orva3::storage::Fault fault = orva3::storage::Fault::NONE;
    return file.storage != nullptr ? file.storage->openRead(file.name, offset, fault) : nullptr;
}

// Runs the thread on the file and collects everything the client receives
// until the server side is closed.
struct ReadRun {
    int exitCode = -1;
    std::int64_t countAfterEnd = -1;
    std::string received;
};

ReadRun runRead(const std::string& path, bool binary, std::int64_t offset = 0) {
    ReadRun result;
    loopback::Connection link;
    EXPECT_TRUE(link.ok());
    if (!link.ok()) return result;
    FtpDataReadThread thread;
    thread.setSocket(link.server.get());
    const loopback::LocalFileAt file(path);
    thread.setFile(openAt(file, offset));
    thread.setBinary(binary);
    thread.setOffset(offset);
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    // Read while the thread sends, so a large file never stalls it.
    std::string chunk;
    while (!thread.isEnded() || link.client.waitReceive(0) == 1) {
        if (link.client.waitReceive(10) == 1) {
            chunk.clear();
            if (link.client.receiveText(chunk, 65536) <= 0) break;
            result.received += chunk;
        }
    }
    thread.wait(INFINITE);
    result.exitCode = static_cast<int>(thread.getExitCode());
    result.countAfterEnd = thread.getByteCount();
    thread.close();
    link.server->shutdown(3);
    for (;;) {
        chunk.clear();
        if (link.client.receiveText(chunk, 65536) <= 0) break;
        result.received += chunk;
    }
    return result;
}

}  // namespace

TEST(FtpDataReadThread, AsciiTypeSendsEveryLineEndAsCrLfAndKeepsOtherBytes) {
    ReadFolder folder;
    // receiveText stops at a zero byte, so the samples have none. An LF
    // behind a CR stays as it is, also when a block ends between them.
    const std::string block(FtpDataThread::BLOCK_SIZE - 1, 'x');
    const struct {
        std::string file;
        std::string sent;
    } cases[] = {
        {"a\nb\r\nc\x1a" "d\n", "a\r\nb\r\nc\x1a" "d\r\n"},
        {"\r\r\n\n\r", "\r\r\n\r\n\r"},
        {block + "\r\n", block + "\r\n"},
        {block + "x\n", block + "x\r\n"},
    };
    for (const auto& c : cases) {
        const ReadRun run = runRead(folder.write("a.txt", c.file), false);
        EXPECT_EQ(FtpDataThread::RESULT_DONE, run.exitCode);
        EXPECT_EQ(c.sent, run.received);
        EXPECT_EQ(0, run.countAfterEnd);
    }
}

TEST(FtpDataReadThread, BinaryTypeSendsTheFileUnchangedAcrossBlocks) {
    ReadFolder folder;
    std::string content;
    for (int index = 0; index < 2 * FtpDataThread::BLOCK_SIZE; ++index) {
        content += static_cast<char>('A' + index % 26);
    }
    content[100] = '\n';
    content[FtpDataThread::BLOCK_SIZE] = '\r';
    const ReadRun run = runRead(folder.write("two-blocks.bin", content), true);
    EXPECT_EQ(FtpDataThread::RESULT_DONE, run.exitCode);
    EXPECT_EQ(content, run.received);
}

TEST(FtpDataReadThread, RestartOffsetSendsTheFileFromThere) {
    ReadFolder folder;
    std::string content;
    for (int index = 0; index < 2 * FtpDataThread::BLOCK_SIZE + 10; ++index) {
        content += static_cast<char>('a' + index % 26);
    }
    const std::string path = folder.write("resume.bin", content);
    // More than a block left goes through the kernel's transmission, less
    // through the plain reads and sends: both start at the offset.
    for (const std::int64_t offset : {std::int64_t{3}, std::int64_t{FtpDataThread::BLOCK_SIZE + 20},
                                      static_cast<std::int64_t>(content.size())}) {
        const ReadRun run = runRead(path, true, offset);
        EXPECT_EQ(FtpDataThread::RESULT_DONE, run.exitCode) << offset;
        EXPECT_EQ(content.substr(static_cast<std::size_t>(offset)), run.received) << offset;
    }
}

TEST(FtpDataReadThread, EmptyFileSendsNothingAndEndsDone) {
    ReadFolder folder;
    const ReadRun run = runRead(folder.write("empty", ""), true);
    EXPECT_EQ(FtpDataThread::RESULT_DONE, run.exitCode);
    EXPECT_EQ("", run.received);
}

TEST(FtpDataReadThread, FileThatDoesNotOpenEndsWithoutSending) {
    ReadFolder folder;
    const struct {
        std::string path;
    } cases[] = {{folder.win("missing.txt")}, {folder.win("")}, {""}};
    for (const auto& item : cases) {
        const ReadRun run = runRead(item.path, true);
        EXPECT_EQ(FtpDataThread::RESULT_OPEN_FAILED, run.exitCode) << item.path;
        EXPECT_EQ("", run.received) << item.path;
    }
}

TEST(FtpDataReadThread, ClientThatClosesEndsTheThreadWithASendFailure) {
    ReadFolder folder;
    const std::string path = folder.write("big.bin", std::string(16 * 1024 * 1024, 'x'));
    loopback::Connection link;
    ASSERT_TRUE(link.ok());
    link.client.close();
    FtpDataReadThread thread;
    thread.setSocket(link.server.get());
    const loopback::LocalFileAt file(path);
    thread.setFile(openAt(file));
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    thread.wait(INFINITE);
    EXPECT_EQ(static_cast<DWORD>(FtpDataThread::RESULT_SOCKET_FAILED), thread.getExitCode());
}

TEST(FtpDataReadThread, AbortRequestStopsAfterTheCurrentBlock) {
    ReadFolder folder;
    const std::string path = folder.write("big.bin", std::string(8 * FtpDataThread::BLOCK_SIZE, 'y'));
    loopback::Connection link;
    ASSERT_TRUE(link.ok());
    FtpDataReadThread thread;
    thread.setSocket(link.server.get());
    const loopback::LocalFileAt file(path);
    thread.setFile(openAt(file));
    thread.requestAbort();
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    thread.wait(INFINITE);
    EXPECT_EQ(static_cast<DWORD>(FtpDataThread::RESULT_ABORTED), thread.getExitCode());
    link.server->shutdown(3);
    std::string received;
    std::string chunk;
    for (;;) {
        chunk.clear();
        if (link.client.receiveText(chunk, 65536) <= 0) break;
        received += chunk;
    }
    EXPECT_EQ(static_cast<std::size_t>(FtpDataThread::BLOCK_SIZE), received.size());
}

namespace {

// Steps a binary transfer of the file on the test's own thread, changing
// the file to `changed` bytes once the transfer has begun (the file's size
// already taken); drains the client while the transfer waits for room.
struct ChangedRun {
    int result = -1;
    std::int64_t moved = -1;
    std::string received;
};

void drain(const loopback::Connection& link, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(link.client.getConnection()), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) return;
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

ChangedRun runChanged(const std::string& posixPath, const std::string& winPath, const std::string& changed) {
    ChangedRun run;
    loopback::Connection link;
    EXPECT_TRUE(link.ok());
    if (!link.ok()) return run;
    FtpDataReadThread thread;
    thread.setSocket(link.server.get());
    const loopback::LocalFileAt file(winPath);
    thread.setFile(openAt(file));
    thread.setBinary(true);
    int ended = thread.begin();
    // Written in place (the open handle sees it): longer or cut shorter.
    EXPECT_EQ(0, ::truncate(posixPath.c_str(), 0));
    std::ofstream(posixPath, std::ios::binary | std::ios::in | std::ios::out) << changed;
    while (ended == 0) {
        ended = thread.step();
        drain(link, run.received);
        if (ended == 0 && thread.getWants() != 0) {
            pollfd both[2] = {{static_cast<int>(link.server->getConnection()), thread.getWants(), 0},
                              {static_cast<int>(link.client.getConnection()), POLLIN, 0}};
            ::poll(both, 2, -1);
        }
    }
    run.result = ended;
    run.moved = thread.getBytesMoved();
    link.server->shutdown(3);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(link.client.getConnection()), buffer, sizeof buffer, 0);
        if (got <= 0) break;
        run.received.append(buffer, static_cast<std::size_t>(got));
    }
    return run;
}

}  // namespace

TEST(FtpDataReadThread, FileThatGrowsOrShrinksWhileSentCountsWhatWasSent) {
    ReadFolder folder;
    // A small file (one read and send) and one the kernel sends; each grows
    // or is cut shorter after the transfer took its size. What arrives is
    // the file's bytes from its start, whole up to where it was cut, and
    // the count is what arrived; a file that grew sends at least what it
    // held as the transfer began.
    for (const std::size_t size : {std::size_t{1000}, std::size_t{4 * FtpDataThread::BLOCK_SIZE}}) {
        std::string original;
        for (std::size_t index = 0; index < size; ++index) original += static_cast<char>('a' + index % 26);
        const std::string longer = original + std::string(size, 'Z');
        const std::string shorter = original.substr(0, size / 3);
        for (const std::string* changed : {&longer, &shorter}) {
            const std::string path = folder.write("changing.bin", original);
            const ChangedRun run = runChanged(folder.posix_ + "/changing.bin", path, *changed);
            EXPECT_EQ(FtpDataThread::RESULT_DONE, run.result) << size;
            EXPECT_EQ(static_cast<std::int64_t>(run.received.size()), run.moved) << size;
            EXPECT_EQ(changed->substr(0, run.received.size()), run.received) << size;
            EXPECT_GE(run.received.size(), std::min(original.size(), changed->size())) << size;
        }
    }
}
