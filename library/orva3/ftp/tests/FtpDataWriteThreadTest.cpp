// The STOR and APPE data thread: what is stored for each transfer type and
// mode, and how the thread ends.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>

#include <win32/sync.h>
#include <win32/thread.h>

#include "LocalFileAt.h"
#include "../../net/tests/SocketTcpLoopback.h"
#include "orva3/ftp/FtpDataWriteThread.h"

using orva3::net::FtpDataThread;
using orva3::net::FtpDataWriteThread;

namespace {

class WriteFolder {
public:
    WriteFolder() {
        char pattern[] = "/tmp/orva3-write-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        posix_ = made != nullptr ? made : "";
    }
    ~WriteFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(posix_, ignored);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(posix_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(posix_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(posix_ + "/" + name); }
    std::string win(const std::string& name) const {
        std::string result = "C:" + posix_ + "/" + name;
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
        return result;
    }
    std::string posix_;
};

// Sends the chunks one after another (each waits until the thread has
// stored the one before, so a CR LF can be split between two receives),
// closes, and answers the thread's exit code.
// limit: the transfer's byte limit (negative: none); error and stored, when
// given, receive the file error and the bytes stored.
int runWrite(const std::string& path, bool binary, bool append,
             const std::vector<std::string>& chunks, std::int64_t offset = 0, std::int64_t limit = -1,
             DWORD* error = nullptr, std::int64_t* stored = nullptr) {
    loopback::Connection link;
    EXPECT_TRUE(link.ok());
    if (!link.ok()) return -1;
    FtpDataWriteThread thread;
    thread.setSocket(link.server.get());
    const loopback::LocalFileAt file(path);
    if (file.storage != nullptr) thread.setTarget(*file.storage, file.name);
    thread.setBinary(binary);
    thread.setAppend(append);
    thread.setOffset(offset);
    thread.setByteLimit(limit);
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    std::int64_t total = 0;
    for (const std::string& chunk : chunks) {
        EXPECT_EQ(static_cast<int>(chunk.size()), link.client.sendText(chunk));
        total += static_cast<std::int64_t>(chunk.size());
        while (!thread.isEnded() && thread.getByteCount() < total) Sleep(1);
    }
    link.client.shutdown(1);
    thread.wait(INFINITE);
    const int exitCode = static_cast<int>(thread.getExitCode());
    if (error != nullptr) *error = thread.getFileError();
    if (stored != nullptr) *stored = thread.getBytesStored();
    EXPECT_EQ(0, thread.getByteCount());
    thread.close();
    return exitCode;
}

}  // namespace

TEST(FtpDataWriteThread, AsciiTypeStoresCrLfAsLfEvenWhenSplitBetweenReceives) {
    WriteFolder folder;
    EXPECT_EQ(FtpDataThread::RESULT_DONE,
              runWrite(folder.win("a.txt"), false, false, {"a\r", "\nb\r\n", "c\rd\x1a" "e\r"}));
    EXPECT_EQ("a\nb\nc\rd\x1a" "e\r", folder.read("a.txt"));
}

TEST(FtpDataWriteThread, BinaryTypeStoresTheBytesUnchanged) {
    WriteFolder folder;
    const std::string content = "x\r\ny\n\x1az\r";
    EXPECT_EQ(FtpDataThread::RESULT_DONE, runWrite(folder.win("b.bin"), true, false, {content}));
    EXPECT_EQ(content, folder.read("b.bin"));
}

TEST(FtpDataWriteThread, StorReplacesAnExistingFileEvenWithNothingReceived) {
    WriteFolder folder;
    folder.write("old.txt", "old content");
    EXPECT_EQ(FtpDataThread::RESULT_DONE, runWrite(folder.win("old.txt"), true, false, {}));
    EXPECT_TRUE(folder.exists("old.txt"));
    EXPECT_EQ("", folder.read("old.txt"));
}

TEST(FtpDataWriteThread, AppeAddsAtTheEndOrCreatesTheFile) {
    WriteFolder folder;
    folder.write("log.txt", "first\n");
    EXPECT_EQ(FtpDataThread::RESULT_DONE, runWrite(folder.win("log.txt"), true, true, {"second\n"}));
    EXPECT_EQ("first\nsecond\n", folder.read("log.txt"));
    EXPECT_EQ(FtpDataThread::RESULT_DONE, runWrite(folder.win("new.txt"), true, true, {"new"}));
    EXPECT_EQ("new", folder.read("new.txt"));
}

TEST(FtpDataWriteThread, TargetThatDoesNotOpenEndsWithoutReceiving) {
    WriteFolder folder;
    std::filesystem::create_directory(folder.posix_ + "/sub");
    for (const std::string& path : {folder.win("sub"), folder.win("missing/x.txt"), std::string()}) {
        EXPECT_EQ(FtpDataThread::RESULT_OPEN_FAILED, runWrite(path, true, false, {})) << path;
    }
    EXPECT_FALSE(folder.exists("missing"));
}

// A client that resets the connection has not sent the whole file, even
// when the reset comes right behind the last bytes it sent: the thread ends
// as a failed receive, never as the client's orderly close, and keeps the
// part it stored.
TEST(FtpDataWriteThread, AResetByTheClientEndsAsAFailedReceiveNeverAsDone) {
    WriteFolder folder;
    loopback::Connection link;
    ASSERT_TRUE(link.ok());
    ASSERT_EQ(7, link.client.sendText("partial"));
    link.client.resetOnClose();
    link.client.close();
    // The reset has arrived once the connection reports its hang-up.
    pollfd entry{link.server->getConnection(), 0, 0};
    ASSERT_EQ(1, ::poll(&entry, 1, 20000));
    FtpDataWriteThread thread;
    thread.setSocket(link.server.get());
    const loopback::LocalFileAt file(folder.win("cut.bin"));
    thread.setTarget(*file.storage, file.name);
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    thread.wait(INFINITE);
    EXPECT_EQ(static_cast<DWORD>(FtpDataThread::RESULT_SOCKET_FAILED), thread.getExitCode());
    thread.close();
    EXPECT_EQ(FtpDataThread::RESULT_SOCKET_FAILED, thread.getResult());
    EXPECT_EQ(0u, thread.getFileError());
    EXPECT_EQ(7, thread.getBytesMoved());
    EXPECT_EQ("partial", folder.read("cut.bin"));
}

TEST(FtpDataWriteThread, RestartKeepsTheBytesBeforeTheOffsetAndReplacesTheRest) {
    WriteFolder folder;
    folder.write("part.bin", "0123456789");
    EXPECT_EQ(FtpDataThread::RESULT_DONE, runWrite(folder.win("part.bin"), true, false, {"ab"}, 4));
    EXPECT_EQ("0123ab", folder.read("part.bin"));
    // A file that shrank below the offset since the STOR was accepted is
    // left alone rather than padded, and a missing one is not created.
    EXPECT_EQ(FtpDataThread::RESULT_OPEN_FAILED,
              runWrite(folder.win("part.bin"), true, false, {"zz"}, 7));
    EXPECT_EQ("0123ab", folder.read("part.bin"));
    EXPECT_EQ(FtpDataThread::RESULT_OPEN_FAILED,
              runWrite(folder.win("gone.bin"), true, false, {"zz"}, 1));
    EXPECT_FALSE(folder.exists("gone.bin"));
    // APPE adds at the end whatever the offset.
    EXPECT_EQ(FtpDataThread::RESULT_DONE, runWrite(folder.win("part.bin"), true, true, {"!"}, 2));
    EXPECT_EQ("0123ab!", folder.read("part.bin"));
}

TEST(FtpDataWriteThread, AByteLimitStoresThePartThatFitsAndEndsAsAFailedWrite) {
    WriteFolder folder;
    folder.write("kept.txt", "abc");
    DWORD error = 0;
    std::int64_t stored = 0;
    // The chunk that passes the limit is cut: what fits of it is stored.
    EXPECT_EQ(FtpDataThread::RESULT_FILE_FAILED,
              runWrite(folder.win("kept.txt"), true, true, {"1234", "5678", "9"}, 0, 6, &error, &stored));
    EXPECT_EQ(FtpDataWriteThread::BYTE_LIMIT_REACHED, error);
    EXPECT_EQ(6, stored);
    EXPECT_EQ("abc123456", folder.read("kept.txt"));
    // ASCII type counts the bytes it stores, after its line ends.
    EXPECT_EQ(FtpDataThread::RESULT_DONE,
              runWrite(folder.win("lines.txt"), false, false, {"a\r\nb\r\n"}, 0, 4, &error, &stored));
    EXPECT_EQ("a\nb\n", folder.read("lines.txt"));
    EXPECT_EQ(4, stored);
}
