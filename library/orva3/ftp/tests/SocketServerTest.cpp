/*
 * Runs the socket server framework over real loopback connections with a tiny echo protocol in
 * place of a full FTP session. A server accepts a connection, makes a session for it and lets that
 * session's own thread read lines and reply until QUIT, a time-out, a closed connection or a stop.
 * The sessions report to the test through atomic counters held by the server, so the server has to
 * outlive them. Because sessions end on their own threads, the tests poll for a falling session
 * count or an end counter instead of reading it once. The last group of tests drives a session
 * directly on the test thread, without a server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <win32/sync.h>
#include <win32/thread.h>
#include <win32/time.h>

#include "../../net/tests/SocketTcpLoopback.h"
#include "orva3/ftp/RequestReceiverFtp.h"
#include "orva3/ftp/ResponseFtp.h"
#include "orva3/ftp/ResponseSenderFtp.h"
#include "orva3/net/SocketServer.h"
#include "orva3/net/SocketServerThread.h"

using orva3::net::RequestFtp;
using orva3::net::RequestReceiverFtp;
using orva3::net::ResponseFtp;
using orva3::net::ResponseSenderFtp;
using orva3::net::SocketServer;
using orva3::net::SocketServerThread;
using orva3::net::SocketTcp;

namespace {

// Written on the session threads and read by the test thread, hence atomic. Sessions keep a bare
// pointer to it, so it must outlive them.
struct Stats {
    std::atomic<int> sendTimeouts{0};
    std::atomic<int> lastTimeout{0};
    std::atomic<int> ended{0};
};

// A small line protocol on the framework: "421 over" for a session over the
// limit, "200 <command>" for every line, "500" for a line over the limit,
// and QUIT ends the session.
class EchoSession : public SocketServerThread {
public:
    EchoSession(SocketTcp* connection, Stats* stats)
        : SocketServerThread(connection), receiver(connection), sender(connection), stats(stats) {}
    // The call belongs here and not in the base: receiver and sender are members of this class and
    // are already destroyed when the base destructor runs.
    ~EchoSession() override { stopIoThreads(); }

    orva3::net::RequestReceiver* getRequestReceiver() override { return &receiver; }
    orva3::net::ResponseSender* getResponseSender() override { return &sender; }
    // Only records the call and sends nothing, so a client that times out sees a bare close with
    // no reply line before it.
    void processSendTimeout(int timeout) override {
        stats->sendTimeouts++;
        stats->lastTimeout = timeout;
    }

    int run() override {
        // The prune test makes sessions without a connection. They count as ended and return
        // before anything touches the socket.
        if (socket == nullptr) {
            stats->ended++;
            return 0;
        }
        // A surplus session answers once without reading a request, then takes the same way out as
        // a normal one.
        if (overLimit) {
            reply(421, "over");
        } else {
            for (;;) {
                // Null means that no further request will come, for example after a time-out or a
                // closed connection, and it ends the session. The cast holds because
                // getRequestReceiver hands out an FTP receiver.
                auto* request = static_cast<RequestFtp*>(receiveRequest());
                if (request == nullptr) break;
                // A refused line costs the client only that line: the loop goes on and the next
                // command is served as usual.
                if (request->isRefused()) reply(500, "too long");
                else reply(200, request->getCommand());
                if (request->getCommand() == "QUIT") break;
            }
        }
        socket->shutdown(1);
        socket->shutdown(3);
        // Counted after the shutdowns, so a client can see the close a moment before the counter
        // moves. A test that has seen the close must still wait for this value.
        stats->ended++;
        return 0;
    }

private:
    // The result of the send is not looked at. After a reply that could not be written, the next
    // receiveRequest returns null and that ends the loop in run.
    void reply(int code, const std::string& text) {
        ResponseFtp response;
        response.setCode(code);
        response.setText(text);
        sendResponse(&response);
    }

    RequestReceiverFtp receiver;
    ResponseSenderFtp sender;
    Stats* stats;
};

class EchoServer : public SocketServer {
public:
    // The base receives the address of a member that is not constructed yet, so its constructor
    // may keep the pointer but not use the socket. Port 0 lets the system choose a free port,
    // which boundPort reads back after the start.
    EchoServer() : SocketServer(&listenSocket) { setPort(0); }
    // Has to happen while stats and listenSocket still exist, since sessions write to the one and
    // the server listens on the other.
    ~EchoServer() override { shutdown(); }

    SocketServerThread* createSession(SocketTcp* connection) override { return new EchoSession(connection, &stats); }
    int boundPort() const { return loopback::listenerPort(listenSocket); }
    // Puts a session into the list without a connection or an accept. List and counter change
    // under the one lock so that they never disagree.
    void append(SocketServerThread* session) {
        lockSessions();
        sessions.push_back(session);
        ++sessionCount;
        unlockSessions();
    }

    Stats stats;

private:
    SocketTcp listenSocket;
};

// A client of the echo protocol.
struct Client {
    SocketTcp socket;
    // Bytes received but not yet returned by line, which may hold further replies or the start of
    // one.
    std::string buffer;

    bool connect(int port) { return socket.connect("127.0.0.1", port); }
    // One reply line without its CR LF; empty when the server closed or
    // nothing came within 60 s (far above any machine's pace).
    std::string line() {
        // Looks in the buffer before it reads. If "200 TYPE" and "200 PWD" arrive together, the
        // first call finds the line end at 8, returns those 8 characters and erases 10; the second
        // call returns "200 PWD" without touching the socket.
        for (;;) {
            const auto lf = buffer.find("\r\n");
            if (lf != std::string::npos) {
                std::string one = buffer.substr(0, lf);
                buffer.erase(0, lf + 2);
                return one;
            }
            if (socket.waitReceive(60000) != 1 || socket.receiveText(buffer, 2048) <= 0) return std::string();
        }
    }
    // True when the server closes the connection (waited for up to 60 s).
    bool closedByServer() {
        std::string rest;
        // Only a receive of 0 bytes counts as a close. A reply still unread on the socket makes
        // this false, so take all expected lines first.
        return socket.waitReceive(60000) == 1 && socket.receiveText(rest, 2048) == 0;
    }
    std::string ask(const std::string& command) {
        socket.sendText(command + "\r\n");
        return line();
    }
};

// Polls a condition for at most 60 s; sessions end on their own threads.
template <class F>
bool eventually(F condition) {
    // 6000 rounds of 10 ms make the 60 s; the condition is tried once more after the last sleep.
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

}  // namespace

TEST(SocketServerTest, ServesEachLineInOrderAndEndsOnQuit) {
    EchoServer server;
    ASSERT_EQ(server.start(), 1);
    EXPECT_EQ(server.getState(), SocketServer::STATE_RUNNING);
    Client client;
    ASSERT_TRUE(client.connect(server.boundPort()));
    EXPECT_EQ(client.ask("NOOP"), "200 NOOP");
    // Two commands in one send must give two replies in order. The reply holds the command word
    // alone, so "TYPE I" comes back as "TYPE".
    client.socket.sendText("TYPE I\r\nPWD\r\n");
    EXPECT_EQ(client.line(), "200 TYPE");
    EXPECT_EQ(client.line(), "200 PWD");
    // Ten characters over the limit: the whole line gives a single refusal, and its remainder must
    // not be taken for a command or swallow the NOOP behind it.
    client.socket.sendText(std::string(RequestReceiverFtp::MAX_LINE + 10, 'x') + "\r\nNOOP\r\n");
    EXPECT_EQ(client.line(), "500 too long");
    EXPECT_EQ(client.line(), "200 NOOP");
    EXPECT_EQ(client.ask("QUIT"), "200 QUIT");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_TRUE(eventually([&] { return server.getSessionCount() == 0; }));
    server.stop(-1);
    EXPECT_EQ(server.getState(), SocketServer::STATE_STOPPED);
}

TEST(SocketServerTest, SessionLimitMarksTheSurplusConnection) {
    struct Case {
        int maxSessions;
        const char* firstReply;
    };
    // A limit of 0 makes even the first connection surplus, while -1 means no limit.
    for (const Case& c : {Case{0, "421 over"}, Case{-1, "200 NOOP"}}) {
        EchoServer server;
        server.setMaxSessions(c.maxSessions);
        ASSERT_EQ(server.start(), 1);
        Client client;
        ASSERT_TRUE(client.connect(server.boundPort()));
        client.socket.sendText("NOOP\r\n");
        EXPECT_EQ(client.line(), c.firstReply) << c.maxSessions;
        server.stop(-1);
    }
}

TEST(SocketServerTest, EndedSessionLeavesRoomForTheNextConnection) {
    EchoServer server;
    server.setMaxSessions(2);
    ASSERT_EQ(server.start(), 1);
    Client first, second, third, fourth;
    ASSERT_TRUE(first.connect(server.boundPort()));
    // The reply proves that this session is already in the list before the next client connects.
    // Without it, which connection becomes the surplus one would depend on timing.
    EXPECT_EQ(first.ask("NOOP"), "200 NOOP");
    ASSERT_TRUE(second.connect(server.boundPort()));
    EXPECT_EQ(second.ask("NOOP"), "200 NOOP");
    ASSERT_TRUE(third.connect(server.boundPort()));
    EXPECT_EQ(third.line(), "421 over");
    EXPECT_TRUE(third.closedByServer());

    EXPECT_EQ(first.ask("QUIT"), "200 QUIT");
    EXPECT_TRUE(first.closedByServer());
    // Both the first and the surplus third session have to be gone before the count is 1.
    // Connecting the fourth client earlier could still meet a full server.
    EXPECT_TRUE(eventually([&] { return server.getSessionCount() == 1; }));
    ASSERT_TRUE(fourth.connect(server.boundPort()));
    EXPECT_EQ(fourth.ask("NOOP"), "200 NOOP");
    EXPECT_EQ(server.getSessionCount(), 2);
    server.stop(-1);
    EXPECT_EQ(server.getSessionCount(), 0);
}

TEST(SocketServerTest, SilentClientIsDisconnectedAfterTheTimeoutAndTheHookRunsOnce) {
    EchoServer server;
    server.setSessionTimeout(200);
    ASSERT_EQ(server.start(), 1);
    Client client;
    ASSERT_TRUE(client.connect(server.boundPort()));
    EXPECT_TRUE(client.closedByServer());
    EXPECT_TRUE(eventually([&] { return server.stats.ended.load() == 1; }));
    EXPECT_EQ(server.stats.sendTimeouts.load(), 1);
    EXPECT_EQ(server.stats.lastTimeout.load(), 200);
    server.stop(-1);
}

TEST(SocketServerTest, StopWakesTheBlockedAcceptAndEndsLiveSessions) {
    EchoServer server;
    // Ten minutes, so that a quick end of the idle session can only come from the stop.
    server.setSessionTimeout(600000);
    ASSERT_EQ(server.start(), 1);
    // Read while the server listens, because the late client needs the number after the stop.
    const int port = server.boundPort();
    Client idle;
    ASSERT_TRUE(idle.connect(port));
    EXPECT_EQ(idle.ask("NOOP"), "200 NOOP");
    Sleep(20);  // most likely back in accept; the stop holds either way

    const ULONGLONG before = GetTickCount64();
    server.stop(-1);
    const ULONGLONG took = GetTickCount64() - before;
    // Shutting the sockets down ends everything at once, not at the
    // session time-out (ten minutes here): the bound is far above any
    // machine's pace and far below the time-out.
    EXPECT_LT(took, 60000u);
    EXPECT_EQ(server.getState(), SocketServer::STATE_STOPPED);
    EXPECT_EQ(server.getSessionCount(), 0);
    EXPECT_TRUE(idle.closedByServer());
    Client late;
    EXPECT_FALSE(late.connect(port));
}

TEST(SocketServerTest, StartAndStopFollowTheState) {
    EchoServer server;
    server.stop(-1);  // stopped: nothing happens
    EXPECT_EQ(server.getState(), SocketServer::STATE_STOPPED);
    ASSERT_EQ(server.start(), 1);
    const int port = server.boundPort();
    EXPECT_EQ(server.start(), 0);  // already running
    server.stop(-1);

    // A fixed port this time: the second start must be able to bind the number that the first run
    // has just given up.
    server.setPort(port);
    ASSERT_EQ(server.start(), 1);  // the same port again
    Client client;
    ASSERT_TRUE(client.connect(port));
    EXPECT_EQ(client.ask("NOOP"), "200 NOOP");
    server.stop(-1);
}

TEST(SocketServerTest, StartOnABusyPortFailsAndStaysStopped) {
    SocketTcp holder;
    ASSERT_TRUE(holder.listen(0, 1));
    EchoServer server;
    server.setPort(loopback::listenerPort(holder));
    EXPECT_EQ(server.start(), 0);
    EXPECT_EQ(server.getState(), SocketServer::STATE_STOPPED);
    // The reason stays for the start box: another listener, not privileges.
    EXPECT_EQ(server.getStartError(), WSAEADDRINUSE);
    holder.close();
    ASSERT_EQ(server.start(), 1);
    EXPECT_EQ(server.getStartError(), 0);
    server.stop(-1);
}

// Listeners beside the main one: each makes its own sessions with its own
// maker and listens on its own address, all join the one list and limit;
// they stop with the server; a busy one leaves the others serving and says
// why.
class ListenersServer : public EchoServer {
public:
    ListenersServer()
    {
        // The loop variable is captured by value because the makers run long after the loop has
        // ended. Each maker counts its call and then builds the same echo session as the main
        // listener.
        for (int which = 0; which < 2; ++which)
            addListener(which == 0 ? "second" : "third", [this, which](SocketTcp* connection) {
                ++made[which];
                return createSession(connection);
            });
    }
    // Sessions made by the second and the third listener.
    std::atomic<int> made[2] = {0, 0};
};

TEST(SocketServerTest, ListenersServeBesideTheMainOneInTheOneListUntilTheStop) {
    int free[2] = {0, 0};
    {
        // Both probes are open at the same time, so the two ports differ. Leaving the block closes
        // them and frees the ports for the server.
        SocketTcp probes[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(probes[i].listen(0, 1));
            free[i] = loopback::listenerPort(probes[i]);
        }
    }
    ListenersServer server;
    EXPECT_FALSE(server.addListener("second", [](SocketTcp*) { return nullptr; })) << "one listener a name";
    server.setMaxSessions(2);
    ASSERT_TRUE(server.setListenerPort("second", free[0]));
    ASSERT_TRUE(server.setListenerPort("third", free[1], "127.0.0.1"));
    EXPECT_FALSE(server.setListenerPort("fourth", 1)) << "a name never added";
    ASSERT_EQ(server.start(), 1);
    EXPECT_FALSE(server.addListener("late", [](SocketTcp*) { return nullptr; })) << "added while it runs";
    ASSERT_TRUE(server.isListening("second")) << server.getListenerStartError("second");
    ASSERT_TRUE(server.isListening("third")) << server.getListenerStartError("third");
    Client main;
    Client second;
    Client third;
    ASSERT_TRUE(main.connect(server.boundPort()));
    ASSERT_TRUE(second.connect(free[0]));
    EXPECT_EQ(main.ask("NOOP"), "200 NOOP");
    EXPECT_EQ(second.ask("NOOP"), "200 NOOP");
    EXPECT_EQ(server.getSessionCount(), 2);  // one list for every port
    ASSERT_TRUE(third.connect(free[1]));
    EXPECT_EQ(third.line(), "421 over") << "every port counts towards the one limit";
    EXPECT_EQ(server.made[0].load(), 1);
    // The third listener's maker ran although its connection was over the limit: a surplus
    // connection gets a session too, which is what sends the 421.
    EXPECT_EQ(server.made[1].load(), 1);
    server.stop(-1);
    EXPECT_FALSE(server.isListening("second"));
    EXPECT_FALSE(server.isListening("third"));
    EXPECT_TRUE(second.closedByServer());
    Client late;
    EXPECT_FALSE(late.connect(free[1]));
}

TEST(SocketServerTest, BusyListenerLeavesTheOthersServingAndSaysWhy) {
    SocketTcp holder;
    ASSERT_TRUE(holder.listen(0, 1));
    ListenersServer server;
    // Only the third listener gets a port, and a busy one. The start as a whole still returns 1,
    // so a caller has to ask each listener for its own error.
    server.setListenerPort("third", loopback::listenerPort(holder));
    ASSERT_EQ(server.start(), 1);
    EXPECT_FALSE(server.isListening("third"));
    EXPECT_EQ(server.getListenerStartError("third"), WSAEADDRINUSE);
    EXPECT_EQ(server.getListenerStartError("second"), 0) << "no port asked of it";
    Client client;
    ASSERT_TRUE(client.connect(server.boundPort()));
    EXPECT_EQ(client.ask("NOOP"), "200 NOOP");
    server.stop(-1);
}

TEST(SocketServerTest, DefaultPortOfTheBareServerIsMinusOne) {
    EchoServer server;
    EXPECT_EQ(server.getDefaultPort(), -1);
    EXPECT_EQ(server.getMaxSessions(), 50);
    EXPECT_EQ(server.getSessionTimeout(), 30000);
}

TEST(SocketServerTest, PruneRemovesEveryEndedSessionAndKeepsOneNotYetResumed) {
    EchoServer server;
    // Creates the thread suspended. With resume it runs to its end before the function returns, so
    // the session is surely over when it joins the list; without it the session is listed but has
    // not run yet.
    auto makeSession = [&](bool resume) {
        auto* session = new EchoSession(nullptr, &server.stats);
        session->start(CREATE_SUSPENDED, 0, nullptr);
        if (resume) {
            session->resume();
            session->wait(INFINITE);
        }
        return session;
    };
    server.append(makeSession(true));
    server.append(makeSession(true));
    EchoSession* waiting = makeSession(false);
    server.append(waiting);
    server.append(makeSession(true));
    // Of four sessions three have ended, two side by side at the front and one at the back. The
    // result is the number that remain, here the suspended one, not the number removed.
    EXPECT_EQ(server.pruneSessions(), 1);
    waiting->resume();
    waiting->wait(INFINITE);
    // No further explicit prune is needed: once its thread has ended, the last session no longer
    // counts.
    EXPECT_EQ(server.getSessionCount(), 0);
}

TEST(SocketServerThreadTest, TimeoutBelowMinusOneMeansNoLimit) {
    Stats stats;
    EchoSession session(nullptr, &stats);
    EXPECT_EQ(session.getTimeout(), 30000);
    // Values below -1 are stored as -1, while 0 is kept as a real limit. The setter returns the
    // session, which allows the chained call.
    EXPECT_EQ(session.setTimeout(-7)->getTimeout(), -1);
    EXPECT_EQ(session.setTimeout(0)->getTimeout(), 0);
    EXPECT_FALSE(session.isOverLimit());
    EXPECT_TRUE(session.setOverLimit(true)->isOverLimit());
}

TEST(SocketServerThreadTest, ZeroTimeoutTimesOutAReceiveThatIsNotDone) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    Stats stats;
    EchoSession session(c.server.release(), &stats);
    session.setTimeout(0);
    // Zero means no waiting at all, unlike -1. With nothing sent yet the receive gives up and
    // calls the hook once with the value 0.
    EXPECT_EQ(session.receiveRequest(), nullptr);
    EXPECT_EQ(stats.sendTimeouts.load(), 1);
    EXPECT_EQ(stats.lastTimeout.load(), 0);
    // The receiver was stopped, not the connection: a later line still comes.
    session.setTimeout(5000);
    c.client.sendText("NOOP\r\n");
    auto* request = static_cast<RequestFtp*>(session.receiveRequest());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getCommand(), "NOOP");
}

TEST(SocketServerThreadTest, ReplyThatCannotBeWrittenInTimeShutsTheConnectionDown) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    Stats stats;
    EchoSession session(c.server.release(), &stats);
    session.setTimeout(100);
    // The client never reads: the socket buffers fill and the send blocks.
    ResponseFtp response;
    response.setCode(200);
    // 32 MiB is far more than the socket buffers take, so the send is still unfinished when the
    // 100 ms are over.
    response.setText(std::string(32 * 1024 * 1024, 'b'));
    EXPECT_FALSE(session.sendResponse(&response));
    // Unlike the receive time-out in the test above, a send time-out ends the connection itself,
    // since a half-written reply cannot be continued. No later request can arrive.
    EXPECT_EQ(session.receiveRequest(), nullptr);
}
