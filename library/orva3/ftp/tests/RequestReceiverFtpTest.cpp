#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <win32/sync.h>
#include <win32/thread.h>

#include "../../net/tests/SocketTcpLoopback.h"
#include "orva3/ftp/ControlWatch.h"
#include "orva3/ftp/RequestReceiverFtp.h"

using orva3::net::RequestFtp;
using orva3::net::RequestReceiverFtp;

namespace {

// One receiver on the server side of a loopback connection, run the way a
// session runs it: cleared, started suspended, resumed, waited for.
class RequestReceiverFtpTest : public ::testing::Test {
protected:
    loopback::Connection connection;
    RequestReceiverFtp receiver{connection.server.get()};

    void SetUp() override { ASSERT_TRUE(connection.ok()); }

    void TearDown() override {
        receiver.requestStop();
        receiver.close();
    }

    void startRun() {
        receiver.clearStopRequest();
        receiver.start(CREATE_SUSPENDED, 0, nullptr);
        receiver.resume();
    }

    // Exit code of one whole run.
    int runOnce() {
        startRun();
        EXPECT_EQ(receiver.wait(60000), WAIT_OBJECT_0);
        const int code = static_cast<int>(receiver.getExitCode());
        receiver.close();
        return code;
    }

    void send(const std::string& bytes) { ASSERT_EQ(connection.client.sendText(bytes), static_cast<int>(bytes.size())); }
};

}  // namespace

TEST_F(RequestReceiverFtpTest, LineInThreePiecesIsOneRequest) {
    startRun();
    send("US");
    Sleep(30);
    send("ER anonymous\r");
    Sleep(30);
    send("\n");
    ASSERT_EQ(receiver.wait(60000), WAIT_OBJECT_0);
    // Pieces may merge on the way; when the LF came alone the count is 1.
    EXPECT_GT(receiver.getExitCode(), 0u);
    receiver.close();
    EXPECT_EQ(receiver.getRequest()->getCommand(), "USER");
    EXPECT_EQ(receiver.getRequest()->getArgument(), "anonymous");
}

TEST_F(RequestReceiverFtpTest, ExitCodeIsTheCountOfTheLastReceive) {
    send("NOOP\r\n");
    EXPECT_EQ(runOnce(), 6);
}

TEST_F(RequestReceiverFtpTest, LinesThatArriveTogetherAreHandedOutOneByOneInOrder) {
    send("TYPE I\r\nPWD\r\nCWD a b\r\n");
    const char* expected[][2] = {{"TYPE", "I"}, {"PWD", ""}, {"CWD", "a b"}};
    for (const auto& line : expected) {
        EXPECT_GT(runOnce(), 0);
        EXPECT_EQ(receiver.getRequest()->getCommand(), line[0]);
        EXPECT_EQ(receiver.getRequest()->getArgument(), line[1]);
    }
}

TEST_F(RequestReceiverFtpTest, LongLineArrivesInPiecesAndIsHandedOverWhole) {
    const std::string argument(5000 - 7, 'a');
    send("STOR " + argument + "\r\n");
    EXPECT_GT(runOnce(), 0);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "STOR");
    EXPECT_EQ(receiver.getRequest()->getArgument(), argument);
}

TEST_F(RequestReceiverFtpTest, LineOverTheLimitIsDroppedUpToItsLineFeed) {
    // The longest line taken: exactly the limit, its CR LF included.
    const std::string fits(RequestReceiverFtp::MAX_LINE - 6, 'f');
    send("MKD " + fits + "\r\n");
    EXPECT_GT(runOnce(), 0);
    EXPECT_TRUE(receiver.getRequest()->getArgument() == fits);
    EXPECT_FALSE(receiver.getRequest()->isRefused());

    send("MKD " + fits + "x\r\nNOOP\r\n");
    EXPECT_GT(runOnce(), 0);
    EXPECT_TRUE(receiver.getRequest()->isRefused());
    EXPECT_EQ(receiver.getRequest()->getCommand(), "");
    EXPECT_EQ(receiver.getRequest()->getArgument(), "");

    EXPECT_GT(runOnce(), 0);
    EXPECT_FALSE(receiver.getRequest()->isRefused());
    EXPECT_EQ(receiver.getRequest()->getCommand(), "NOOP");
}

TEST_F(RequestReceiverFtpTest, HugeLineIsNotHeldAndTheNextLineStillCounts) {
    // Far more than the limit, sent while the receiver drops it piece by piece.
    startRun();
    for (int i = 0; i < 40; ++i) send(std::string(1000, 'x'));
    send("\r\nPWD\r\n");
    ASSERT_EQ(receiver.wait(60000), WAIT_OBJECT_0);
    EXPECT_GT(receiver.getExitCode(), 0u);
    receiver.close();
    EXPECT_TRUE(receiver.getRequest()->isRefused());
    EXPECT_GT(runOnce(), 0);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "PWD");
}

TEST_F(RequestReceiverFtpTest, PeerClosingInTheMiddleOfALineEndsWithZero) {
    send("USER half");
    connection.client.shutdown(orva3::net::Socket::SHUTDOWN_SEND);
    EXPECT_EQ(runOnce(), 0);
}

TEST_F(RequestReceiverFtpTest, LineWithAZeroByteIsRefusedAndTheLinesAfterItCount) {
    const char bytes[] = "NOOP\0\r\nNOOP\r\n\0PWD\r\nPWD\r\n";
    ASSERT_EQ(connection.client.sendBytes(bytes, sizeof bytes - 1), static_cast<int>(sizeof bytes - 1));
    const struct {
        bool refused;
        const char* command;
    } expected[] = {{true, ""}, {false, "NOOP"}, {true, ""}, {false, "PWD"}};
    for (const auto& line : expected) {
        EXPECT_GT(runOnce(), 0);
        EXPECT_EQ(receiver.getRequest()->isRefused(), line.refused);
        EXPECT_EQ(receiver.getRequest()->getCommand(), line.command);
    }
}

TEST_F(RequestReceiverFtpTest, StopRequestEndsAWaitingRunAndKeepsUnreadBytes) {
    send("NO");
    startRun();
    // The run has taken the half line off the connection (a fixed pause
    // is not enough on a loaded machine); the stop then finds it waiting
    // for the rest.
    int unread = 1;
    for (int pass = 0; pass < 6000 && unread > 0; ++pass) {
        if (::ioctl(connection.server->getConnection(), FIONREAD, &unread) != 0) break;
        if (unread > 0) Sleep(10);
    }
    ASSERT_EQ(unread, 0);
    receiver.requestStop();
    ASSERT_EQ(receiver.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(receiver.getExitCode(), 0u);
    receiver.close();
    // The connection is still open and the half line was not lost.
    send("OP\r\n");
    EXPECT_EQ(runOnce(), 4);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "NOOP");
}

TEST_F(RequestReceiverFtpTest, ShutDownConnectionEndsTheRun) {
    startRun();
    Sleep(30);
    connection.server->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
    ASSERT_EQ(receiver.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(receiver.getExitCode(), 0u);
    receiver.close();
}

TEST(RequestReceiverFtpNoSocketTest, RunWithoutSocketEndsWithZero) {
    RequestReceiverFtp receiver(nullptr);
    EXPECT_EQ(receiver.run(), 0);
    EXPECT_EQ(receiver.getSocket(), nullptr);
}

// requestEnd: the stop that stays. It ends a wait of receiveWithin on the
// caller's thread from another thread, and every later wait ends at once,
// also with a whole line waiting in the connection; ControlWatch's waits
// end with it as the control connection's end.
TEST_F(RequestReceiverFtpTest, RequestEndEndsTheWaitingReceiveAndEveryLaterOne) {
    receiver.clearStopRequest();  // the wake socket, as a session makes it
    int code = -1;
    std::thread waiting([this, &code] { code = receiver.receiveWithin(-1); });
    receiver.requestEnd();
    waiting.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(receiver.isEndRequested());
    send("NOOP\r\n");
    EXPECT_EQ(receiver.receiveWithin(-1), 0);
    orva3::net::ControlWatch watch(receiver);
    EXPECT_EQ(watch.wait(INVALID_SOCKET, 0, -1), orva3::net::ControlWatch::Woke::ENDED);
    EXPECT_TRUE(watch.sawEnd());
}

TEST_F(RequestReceiverFtpTest, RequestEndWakesAControlWatchThatWaits) {
    receiver.clearStopRequest();
    orva3::net::ControlWatch watch(receiver);
    orva3::net::ControlWatch::Woke woke = orva3::net::ControlWatch::Woke::READY;
    std::thread waiting([&watch, &woke] { woke = watch.wait(INVALID_SOCKET, 0, -1); });
    receiver.requestEnd();
    waiting.join();
    EXPECT_EQ(woke, orva3::net::ControlWatch::Woke::ENDED);
}

// On the caller's thread the receive carries the session's wait itself: a
// time-out keeps a half line for the next wait, lines that came together
// are handed out without a wait, and a time-out that changes between waits
// (the idle time-out, then none) holds for the wait it was given.
TEST_F(RequestReceiverFtpTest, ReceiveWithinKeepsHalfLinesOverTimeOutsAndServesWaitingLinesAtOnce) {
    using orva3::net::RequestReceiver;
    EXPECT_EQ(receiver.receiveWithin(0), RequestReceiver::TIMED_OUT);
    send("NO");
    EXPECT_EQ(receiver.receiveWithin(20), RequestReceiver::TIMED_OUT);
    EXPECT_EQ(receiver.receiveWithin(0), RequestReceiver::TIMED_OUT);
    send("OP\r\nPWD\r\nSYST\r\n");
    EXPECT_GT(receiver.receiveWithin(-1), 0);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "NOOP");
    // Already read with the first: no wait, and none is needed.
    EXPECT_GT(receiver.receiveWithin(0), 0);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "PWD");
    EXPECT_GT(receiver.receiveWithin(20), 0);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "SYST");
    EXPECT_EQ(receiver.receiveWithin(20), RequestReceiver::TIMED_OUT);
    send("QUIT\r\n");
    EXPECT_GT(receiver.receiveWithin(-1), 0);
    EXPECT_EQ(receiver.getRequest()->getCommand(), "QUIT");
}

// A shutdown from another thread (the server stopping, a forced
// disconnect) ends a receive that waits without limit, as the end.
TEST_F(RequestReceiverFtpTest, ShutdownEndsAReceiveWithinThatWaitsWithoutLimit) {
    int code = -1;
    std::thread waiting([this, &code] { code = receiver.receiveWithin(-1); });
    connection.server->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
    waiting.join();
    EXPECT_EQ(code, 0);
}

namespace {

// Waits until the thread (its kernel id) sleeps in the kernel: a wait
// that has begun, so what wakes it is really a wake, not a flag seen first.
void untilAsleep(pid_t thread) {
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    for (;;) {
        std::FILE* file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        ASSERT_TRUE(read);
        // "tid (name) S ...": the state follows the name's closing bracket.
        const char* state = std::strrchr(line, ')');
        if (state != nullptr && state[1] == ' ' && state[2] == 'S') return;
        std::this_thread::yield();
    }
}

}  // namespace

// A session holds no wake socket: requestEnd from another thread reaches
// the wait for the next line and a ControlWatch's wait (on a data socket
// too) by shutting the connection's receiving side down, in clear and
// with lines half sent.
TEST(RequestReceiverFtpEndTest, RequestEndWakesEveryWaitOfASessionWithoutAWakeSocket) {
    enum class Wait { NEXT_LINE, NEXT_LINE_HALF_SENT, CONTROL_WATCH, CONTROL_WATCH_ON_DATA };
    for (const Wait wait : {Wait::NEXT_LINE, Wait::NEXT_LINE_HALF_SENT, Wait::CONTROL_WATCH,
                            Wait::CONTROL_WATCH_ON_DATA}) {
        SCOPED_TRACE(static_cast<int>(wait));
        loopback::Connection connection;
        ASSERT_TRUE(connection.ok());
        loopback::Connection data;
        ASSERT_TRUE(data.ok());
        RequestReceiverFtp receiver(connection.server.get());
        ASSERT_EQ(receiver.getWake(), INVALID_SOCKET);
        if (wait == Wait::NEXT_LINE_HALF_SENT) {
            ASSERT_EQ(connection.client.sendText("NO"), 2);
        }
        std::atomic<pid_t> waiter{0};
        bool ended = false;
        std::thread waiting([&] {
            waiter.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            if (wait == Wait::NEXT_LINE || wait == Wait::NEXT_LINE_HALF_SENT) {
                ended = receiver.receiveWithin(-1) == 0;
            } else {
                orva3::net::ControlWatch watch(receiver);
                const SOCKET watched = wait == Wait::CONTROL_WATCH ? INVALID_SOCKET : data.server->getConnection();
                ended = watch.wait(watched, wait == Wait::CONTROL_WATCH ? 0 : POLLIN, -1) ==
                        orva3::net::ControlWatch::Woke::ENDED;
            }
        });
        while (waiter.load() == 0) std::this_thread::yield();
        untilAsleep(waiter.load());
        receiver.requestEnd();
        waiting.join();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(receiver.isEndRequested());
        // The client is still connected: the reply that says why can go.
        EXPECT_EQ(connection.server->sendText("421 bye\r\n"), 9);
    }
}
