// RETR, STOR and APPE: the bytes, the replies after the 150, aborts and
// stalls.
#include "ServerFtpThreadFixture.h"
#include "orva3/storage/LocalStorage.h"

using namespace session_test;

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
    EXPECT_EQ("held", readToEnd(data));
    EXPECT_EQ(COMPLETE, client->line());
    ::close(data);
}

TEST_F(ServerFtpThreadTest, TransfersConvertLineEndsOnlyInAsciiType) {
    root.write("text.txt", "l1\nl2\r\nl3\x1a\n");
    auto client = loggedInClient();
    int data = client->passive();
    client->send("RETR text.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for text.txt.", client->line());
    EXPECT_EQ("l1\r\nl2\r\nl3\x1a\r\n", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());

    data = client->passive();
    client->send("STOR up.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for up.txt.", client->line());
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
    EXPECT_TRUE(server.hooks.failed.empty());
}

TEST_F(ServerFtpThreadTest, RefusedTransfersAnswerWithoutOpening150) {
    root.dir("folder");
    root.write("here", "h");
    auto client = loggedInClient();
    EXPECT_EQ(CANNOT_OPEN, client->ask("RETR here"));
    EXPECT_EQ(CANNOT_OPEN, client->ask("STOR any"));
    EXPECT_FALSE(root.exists("any"));
    for (const char* line : {"RETR missing", "RETR folder", "RETR ../../etc/passwd", "RETR"}) {
        const int data = client->passive();
        EXPECT_EQ(std::vector<std::string>{NOT_TAKEN}, client->command(line)) << line;
        EXPECT_EQ("", readToEnd(data)) << line;  // never served, closed with the offer
        ::close(data);
        // The file is looked up before any data connection.
        EXPECT_EQ(NOT_TAKEN, client->ask(line)) << line;
        EXPECT_EQ(CANNOT_OPEN, client->ask("RETR here")) << line;  // the PASV is used up
    }
}

TEST_F(ServerFtpThreadTest, FailedStoreAnswers426Alone) {
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("STOR ../outside.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for ../outside.txt.", client->line());
    EXPECT_EQ(ABORTED, client->line());
    ::close(data);
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    EXPECT_FALSE(std::filesystem::exists(root.outside("outside.txt")));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"STOR ../outside.txt"}, server.hooks.failed);
    EXPECT_EQ(std::vector<std::int64_t>{0}, server.hooks.failedBytes);
}

// A client that resets its data connection in the middle of an upload has
// not sent the file: 426 and a failed transfer, never 226, however much of
// it had arrived; the part stored stays, and the session goes on.
TEST_F(ServerFtpThreadTest, AnUploadResetByTheClientIsAFailedTransferNever226) {
    server.dataTimeout = -1;
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    const int data = client->passive();
    client->send("STOR cut.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for cut.bin.", client->line());
    const std::string sent(1 << 20, 'c');
    sendAll(data, sent);
    const linger reset{1, 0};
    ::setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(data);
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ(OKAY, client->ask("NOOP"));
    const std::string stored = root.read("cut.bin");
    EXPECT_EQ(sent.substr(0, stored.size()), stored);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"STOR cut.bin"}, server.hooks.failed);
    ASSERT_EQ(1u, server.hooks.failedBytes.size());
    EXPECT_EQ(static_cast<std::int64_t>(stored.size()), server.hooks.failedBytes[0]);
    EXPECT_TRUE(server.hooks.writeErrors.empty());
}

// A write the file refuses ends the upload as the server's own failure:
// 452 when the disk (here the size a file of this process may reach, which
// the system reports as a full disk) has no room, with the part that fitted
// kept. Other write faults answer 451.
TEST_F(ServerFtpThreadTest, AnUploadTheFileHasNoRoomForAnswers452AndKeepsThePart) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved{};
    ASSERT_EQ(0, ::sigaction(SIGXFSZ, &ignore, &saved));
    rlimit before{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    rlimit limit = before;
    limit.rlim_cur = 100000;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
    auto client = loggedInClient();
    client->ask("TYPE I");
    const int data = client->passive();
    client->send("STOR full.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for full.bin.", client->line());
    sendAll(data, std::string(300000, 'f'));  // cut short when the server closes
    const std::string answer = client->line();
    ::close(data);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_EQ("452 Requested action not taken.", answer);
    EXPECT_EQ(std::string(100000, 'f'), root.read("full.bin"));
    EXPECT_EQ(OKAY, client->ask("NOOP"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<DWORD>{ERROR_DISK_FULL}, server.hooks.writeErrors);
    EXPECT_EQ(std::vector<std::string>{"STOR full.bin"}, server.hooks.failed);

    // The local disk's full-disk errors are the storage's FULL (452), its
    // others not (451).
    using orva3::storage::Fault;
    using orva3::storage::LocalStorage;
    for (const DWORD full : {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL}) {
        EXPECT_TRUE(LocalStorage::faultOf(full) == Fault::FULL) << full;
    }
    for (const DWORD other : {ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE, ERROR_INVALID_HANDLE}) {
        EXPECT_FALSE(LocalStorage::faultOf(other) == Fault::FULL) << other;
    }
}

// A client that closes its data connection in the middle of a download and
// then sends ABOR (as ftplib's abort does) is answered 426 and 226: the
// failed transfer takes the ABOR as its abort, and no line of the client's
// goes unanswered.
TEST_F(ServerFtpThreadTest, DownloadBrokenByTheClientThenAbortGets426Then226) {
    server.dataTimeout = -1;
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("RETR big.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", client->line());
    char some[4096];
    ASSERT_TRUE(waitReadable(data, CLIENT_WAIT));
    ASSERT_GT(::recv(data, some, sizeof some, 0), 0);
    ::close(data);  // unread data: the server's next send fails
    ::usleep(300 * 1000);  // most likely seen by now; either way the replies are the same
    client->send("ABOR");
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ(COMPLETE, client->line());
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
    sendAll(firstData, firstBytes.substr(0, 100000));
    for (int wait = 0; wait < 20000 && !root.exists("same.bin"); ++wait) ::usleep(1000);

    const int secondData = second->passive();
    second->send("STOR same.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for same.bin.", second->line());
    sendAll(secondData, std::string(1000, '2'));
    EXPECT_EQ(ABORTED, second->line());
    ::close(secondData);

    sendAll(firstData, firstBytes.substr(100000));
    ::close(firstData);
    EXPECT_EQ(COMPLETE, first->line());
    EXPECT_EQ(firstBytes, root.read("same.bin"));
    // Once the first upload has ended, the name is free again.
    const int again = second->passive();
    second->send("STOR same.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for same.bin.", second->line());
    sendAll(again, "2");
    ::close(again);
    EXPECT_EQ(COMPLETE, second->line());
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
            if (server.hooks.progressCount > 0) break;
        }
        ::usleep(1000);
    }
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        EXPECT_GT(server.hooks.progressCount, 0);
        const std::string suffix = "\\root\\big.bin";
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
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    ::close(data);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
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
    EXPECT_EQ(OKAY, client->ask("PORT " + listener.portArgument()));
    client->send("RETR big.bin");
    const int data = listener.accept();  // and never read
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", client->line());
    EXPECT_EQ(ABORTED, client->line());
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    ::close(data);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.timeouts);
}

// The session watches a transfer by sleeping until something happens. A
// line must still end it at once, whatever the data thread is blocked in
// and also when it came in one piece with the command.
TEST_F(ServerFtpThreadTest, LineDuringATransferIsAnsweredAtOnceWhateverTheDataThreadWaitsFor) {
    server.dataTimeout = -1;  // nothing but the line may end these transfers
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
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
        client->send(c.together ? std::string(c.command) + "\r\nNOOP" : std::string(c.command));
        EXPECT_EQ(0u, client->line().find("150 ")) << c.name;
        if (!c.together) client->send("NOOP");
        EXPECT_EQ(ABORTED, client->line()) << c.name;
        EXPECT_EQ(COMPLETE, client->line()) << c.name;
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
    EXPECT_EQ(std::vector<std::string>{"STOR stalled.bin"}, server.hooks.timeouts);
}
