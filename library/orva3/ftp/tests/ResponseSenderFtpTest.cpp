/*
 * Sends replies through ResponseSenderFtp over a real loopback connection and compares what the
 * client end receives with toString. Most tests run the sender as a thread through runSender and
 * take its exit code as the result: the byte count, -1 for a failed send, 0 when there was nothing
 * to send or no socket. The last test calls sendWithin directly, several times on one sender.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <win32/sync.h>
#include <win32/thread.h>

#include "../../net/tests/SocketTcpLoopback.h"
#include "orva3/ftp/ResponseFtp.h"
#include "orva3/ftp/ResponseFtpLines.h"
#include "orva3/ftp/ResponseSenderFtp.h"

using orva3::net::ResponseFtp;
using orva3::net::ResponseFtpLines;
using orva3::net::ResponseSenderFtp;

namespace {

// The thread is created suspended so that the response is in place before its body runs. The exit
// code is read before close gives up the thread, and the cast to int turns it back into -1 after a
// failed send.
int runSender(ResponseSenderFtp& sender, ResponseFtp* response) {
    sender.start(CREATE_SUSPENDED, 0, nullptr);
    sender.setResponse(response);
    sender.resume();
    EXPECT_EQ(sender.wait(60000), WAIT_OBJECT_0);
    const int code = static_cast<int>(sender.getExitCode());
    sender.close();
    return code;
}

// Returns less than length when the peer closes or nothing arrives for 60 seconds, so a short
// reply shows up as a failed comparison instead of a hang.
std::string readAll(orva3::net::SocketTcp& socket, std::size_t length) {
    std::string text;
    while (text.size() < length && socket.waitReceive(60000) == 1) {
        if (socket.receiveText(text, 2048) <= 0) break;
    }
    return text;
}

ResponseFtp reply(int code, const std::string& text) {
    ResponseFtp made;
    made.setCode(code);
    made.setText(text);
    return made;
}

}  // namespace

TEST(ResponseSenderFtpTest, SendsTheWireFormAndAnswersTheCount) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    ResponseSenderFtp sender(c.server.get());
    ResponseFtp response;
    response.setCode(214);
    response.setText("first\nlast");
    const std::string wire = "214-first\r\n214 last\r\n";
    EXPECT_EQ(runSender(sender, &response), static_cast<int>(wire.size()));
    EXPECT_EQ(readAll(c.client, wire.size()), wire);
}

TEST(ResponseSenderFtpTest, LargeReplyGoesOutWhole) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    ResponseSenderFtp sender(c.server.get());
    ResponseFtp response;
    response.setCode(200);
    response.setText(std::string(200000, 'r'));
    const std::string wire = response.toString();
    std::string received;
    // The reply is 200006 bytes: "200 ", the text and CR LF. The client reads in a second thread
    // because the send may have to wait for room in the socket buffers, and runSender returns only
    // after the sender has ended. received may be looked at only after the join.
    std::thread reader([&] { received = readAll(c.client, wire.size()); });
    EXPECT_EQ(runSender(sender, &response), static_cast<int>(wire.size()));
    reader.join();
    EXPECT_EQ(received, wire);
}

TEST(ResponseSenderFtpTest, FailedSendStillCountsAsWritten) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    // With the sending half shut down the socket object is still there but its send fails, which
    // gives -1 and not the 0 of a missing socket.
    c.server->shutdown(orva3::net::Socket::SHUTDOWN_SEND);
    ResponseSenderFtp sender(c.server.get());
    ResponseFtp response;
    response.setCode(200);
    response.setText("ok");
    EXPECT_EQ(runSender(sender, &response), -1);
}

TEST(ResponseSenderFtpTest, NothingToSendOrNoSocketEndsWithZero) {
    ResponseSenderFtp noSocket(nullptr);
    ResponseFtp response;
    EXPECT_EQ(runSender(noSocket, &response), 0);
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    ResponseSenderFtp noResponse(c.server.get());
    EXPECT_EQ(runSender(noResponse, nullptr), 0);
}

// A session sends every reply through one sender, which keeps the wire form
// it made between replies: each reply goes out as its own wire form alone,
// whatever longer or multi-line reply (or feature list) went before it.
TEST(ResponseSenderFtpTest, EachReplyOfOneSenderGoesOutAloneAfterLongerOnes) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    ResponseSenderFtp sender(c.server.get());
    ResponseFtp longReply = reply(211, "status\n" + std::string(9000, 's') + "\nend");
    ResponseFtp shortReply = reply(200, "ok");
    ResponseFtpLines features(211, "Extensions supported:", {"SIZE", "MDTM"}, "End");
    ResponseFtp empty;
    std::string wire;
    // The short reply follows a long one, the feature list and a long one again, so bytes left
    // over from a longer wire form would show. The empty reply still goes out, as "0 \r\n", 4
    // bytes.
    for (orva3::net::ResponseMessage* response :
         std::initializer_list<orva3::net::ResponseMessage*>{&longReply, &shortReply, &features, &shortReply, &empty,
                                                             &longReply, &shortReply}) {
        const std::string alone = response->toString();
        EXPECT_EQ(sender.sendWithin(response, 60000), static_cast<int>(alone.size())) << alone.substr(0, 40);
        wire += alone;
    }
    // The replies, about 18000 bytes together, are read only now, so the connection has to buffer
    // them all. Comparing the joined text also checks their order.
    EXPECT_EQ(readAll(c.client, wire.size()), wire);
}
