// The Sessions page in a real sheet over a real listening server: live
// sessions listed with their user, address, port, times and protocol, refreshed and
// renumbered, and one cut off from the popup menu.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "../../records/CommandId.h"
#include "../../server/OrvaFtpServer.h"
#include "../../ftp/ThreadOrvaFtpServer.h"
#include "../../server/tests/FtpTestClient.h"
#include "../PageSession.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

// Drives the Sessions page against a server on a loopback port, with plain sockets as the clients.
// Most tests connect clients first, open the sheet, act on the list or button, and compare the
// table with the server's sessions or the clients' sockets. The fixture owns the global ftpServer
// and sets serverStateText, which decides whether the page offers its actions. Rows are a snapshot
// taken when the page is shown or refreshed, so a session can end while its row stays.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 from the empty initialiser lets the system choose a free port at bind; getsockname
    // then reads back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One client connection: greeted, then known to the server by its user.
struct Client {
    int fd = -1;
    int localPort = 0;

    ~Client()
    {
        if (fd >= 0) ::close(fd);
    }

    // Reads up to the end of the reply whose code ends the text read.
    bool readUntil(const std::string& code)
    {
        std::string seen;
        char chunk[1024];
        // The last line of a reply has a space after its code, so "220-Welcome" does not end the
        // wait but "220 Ready" does. The whole text is searched after each read, because a code
        // may arrive split over two.
        while (seen.find("\n" + code + " ") == std::string::npos && seen.rfind(code + " ", 0) != 0) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            // Bytes read past the awaited reply are dropped with the local text, so replies are
            // awaited one at a time.
            if (got <= 0) return false;
            seen.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    bool open(int port, const std::string& user)
    {
        fd = FtpTestClient::connectTo(port);
        if (fd < 0 || !readUntil("220")) return false;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        localPort = ntohs(address.sin_port);
        const std::string line = "USER " + user + "\r\n";
        // MSG_NOSIGNAL makes a send to a closed connection fail here instead of killing the test
        // process with SIGPIPE. Waiting for 331 ensures the server has handled the user name
        // before the page lists it.
        return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()) &&
               readUntil("331");
    }

    // True once the server has closed the connection.
    bool ended()
    {
        char byte;
        // Blocks until something arrives. Only an orderly close gives 0; an unread reply byte or a
        // reset counts as not ended, so earlier replies must have been read.
        return ::recv(fd, &byte, 1, 0) == 0;
    }
};

struct PageSessionTest : RecordTest {
    PageSession page;
    Sheet sheet;
    HWND pageWindow = nullptr;
    HWND list = nullptr;
    // Held by pointer because the destructor closes the socket: copying a Client as the vector
    // grows would close a connection still in use.
    std::vector<std::unique_ptr<Client>> clients;
    int port = 0;
    char root[32] = "/tmp/orvasessionXXXXXX";

    void SetUp() override
    {
        RecordTest::SetUp();
        ASSERT_NE(nullptr, mkdtemp(root));
        // A port the system handed out free may be some other test's
        // connection's own before the server binds it: another is taken.
        int started = 0;
        OrvaFtpServer* server = nullptr;
        // At most 20 tries. Each new try deletes the server that failed before it, while the last
        // one is kept, started or not, for TearDown to delete.
        for (int tries = 0; tries < 20 && started != 1; ++tries) {
            delete server;
            port = freePort();
            server = new OrvaFtpServer;
            server->setRootDir(std::string("C:") + root);
            server->setPort(port);
            server->setSessionTimeout(60000);
            server->setMaxSessions(10);
            started = server->start();
        }
        // Handed over before the assertion, since TearDown runs even when SetUp fails there and
        // goes through this pointer.
        ftpServer = server;
        ASSERT_EQ(1, started);
        serverStateText = SERVER_STATE_RUNNING;
    }

    void TearDown() override
    {
        // The sheet closes while ftpServer is still valid, and the clients hang up before the
        // server stops.
        sheet.close();
        clients.clear();
        ftpServer->stopServer();
        delete ftpServer;
        ftpServer = nullptr;
        rmdir(root);
        RecordTest::TearDown();
    }

    // One client after another, each waiting for its replies, so the server's order is the order
    // of the names. A failed assertion leaves this helper only, not the calling test.
    void connect(std::initializer_list<const char*> users)
    {
        for (const char* user : users) {
            clients.push_back(std::make_unique<Client>());
            ASSERT_TRUE(clients.back()->open(port, user));
        }
    }

    void open()
    {
        sheet.open({{&page, "セッション"}});
        pageWindow = page.getWindow();
        list = childById(pageWindow, ID_SESSION_LIST);
        ASSERT_NE(nullptr, list);
    }

    std::vector<std::string> column(int index)
    {
        std::vector<std::string> all;
        for (int row = 0; row < rowCount(list); ++row) all.push_back(cell(list, row, index));
        return all;
    }
};

TEST_F(PageSessionTest, ListsEveryLiveSessionInTheServersOrder)
{
    connect({"alice", "bob", "carol"});
    open();
    ASSERT_EQ(3, rowCount(list));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), column(0));
    EXPECT_EQ((std::vector<std::string>{"alice", "bob", "carol"}), column(1));
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.1", "127.0.0.1"}), column(2));
    // All clients share one address, so the client's own end of the connection shows that row 1
    // really is bob's.
    EXPECT_EQ(std::to_string(clients[1]->localPort), cell(list, 1, 3));
    const std::string connected = cell(list, 0, 4);
    ASSERT_EQ(19u, connected.size());  // "YYYY/MM/DD hh:mm:ss", no milliseconds
    EXPECT_EQ('/', connected[4]);
    EXPECT_EQ(':', connected[16]);
    const std::string duration = cell(list, 0, 5);
    EXPECT_EQ(8u, duration.size());
    // The fourth character is the tens of minutes: any duration below ten minutes passes, so a
    // slow run does not fail.
    EXPECT_EQ("00:0", duration.substr(0, 4));
    EXPECT_EQ((std::vector<std::string>{"ftp", "ftp", "ftp"}), column(6));
    EXPECT_TRUE(IsWindowEnabled(childById(pageWindow, ID_REFRESH)));
}

TEST_F(PageSessionTest, RefreshRenumbersFromOneAndLeavesEndedSessionsOut)
{
    connect({"alice", "bob"});
    open();
    ASSERT_EQ(2, rowCount(list));
    // alice leaves; her session ends. The server lets an ended session go
    // at once; until it has, the page leaves it out.
    ::shutdown(clients[0]->fd, SHUT_RDWR);
    // Both outcomes are accepted: alice already removed, or still held but no longer running. The
    // size is checked before the first session is touched.
    ASSERT_TRUE(waitUntil([] {
        OrvaFtpServer::SessionsView sessions = ftpServer->getSessions();
        return sessions.size() == 1 || (sessions.size() == 2 && !sessions[0]->isRunning());
    }));
    win32::testing::clickButton(childById(pageWindow, ID_REFRESH));
    sheet.settle();
    EXPECT_EQ((std::vector<std::string>{"1"}), column(0));
    EXPECT_EQ((std::vector<std::string>{"bob"}), column(1));

    connect({"carol"});
    win32::testing::clickButton(childById(pageWindow, ID_REFRESH));
    sheet.settle();
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), column(0));
    EXPECT_EQ((std::vector<std::string>{"bob", "carol"}), column(1));
}

TEST_F(PageSessionTest, ForcedDisconnectEndsTheSelectedSessionAndRemovesOnlyItsRow)
{
    connect({"alice", "bob", "carol"});
    open();
    Menus menus;
    menus.choose(ID_FORCE_DISCONNECT);
    win32::testing::rightClickListItem(list, 1, 1);
    sheet.settle();
    ASSERT_EQ(1, menus.count());
    std::vector<std::string> texts;
    for (const auto& item : menus.last()) texts.push_back(item.separator ? "-" : item.text);
    EXPECT_EQ((std::vector<std::string>{"強制切断(&F)", "-", "キャンセル"}), texts);
    EXPECT_EQ(pageWindow, menus.lastOwner());

    // Bob's greeting and 331 were read when he connected, so the next thing his socket reports is
    // the close.
    EXPECT_TRUE(clients[1]->ended());
    // The numbers keep their gap: removing a row does not renumber the others, as a refresh would.
    EXPECT_EQ((std::vector<std::string>{"1", "3"}), column(0));
    EXPECT_EQ((std::vector<std::string>{"alice", "carol"}), column(1));
    // The others still talk to the server.
    ASSERT_TRUE(waitUntil([] { return ftpServer->pruneSessions() == 2; }));
    const std::string noop = "NOOP\r\n";
    ASSERT_EQ(static_cast<ssize_t>(noop.size()), ::send(clients[2]->fd, noop.data(), noop.size(), MSG_NOSIGNAL));
    // No client has sent a password, so 530 is the expected answer; that it comes at all shows
    // carol's session is still served.
    EXPECT_TRUE(clients[2]->readUntil("530"));
}

TEST_F(PageSessionTest, NoSelectionTheMenusCancelAndADoubleClickCutNobody)
{
    connect({"alice", "bob"});
    open();
    Menus menus;
    menus.choose(ID_FORCE_DISCONNECT);
    win32::testing::rightClickListItem(list, -1, 0);  // nothing selected
    sheet.settle();
    menus.choose(0);                                  // "キャンセル"
    win32::testing::rightClickListItem(list, 0, 0);
    win32::testing::doubleClickListItem(list, 1, 0);
    sheet.settle();
    // One menu for each right click, also without a selection; the double click shows none.
    EXPECT_EQ(2, menus.count());
    EXPECT_EQ(2, rowCount(list));
    EXPECT_EQ(2, ftpServer->pruneSessions());
}

TEST_F(PageSessionTest, ADisconnectOfASessionThatEndedMeanwhileDoesNothing)
{
    connect({"alice", "bob"});
    open();
    ::shutdown(clients[0]->fd, SHUT_RDWR);
    ASSERT_TRUE(waitUntil([] { return ftpServer->pruneSessions() == 1; }));
    Menus menus;
    menus.choose(ID_FORCE_DISCONNECT);
    win32::testing::rightClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ(2, rowCount(list));  // the row stays until the next refresh
    // Alice's row is 0, but the server's first session is now bob. A disconnect that went by row
    // position would cut him and leave 0.
    EXPECT_EQ(1, ftpServer->pruneSessions());
}

TEST_F(PageSessionTest, WithTheServerStoppedTheButtonIsDisabledAndNoMenuShows)
{
    connect({"alice"});
    // The server itself keeps running; the state text alone must disable the page, and it is set
    // before the page opens.
    serverStateText = SERVER_STATE_STOPPED;
    open();
    EXPECT_FALSE(IsWindowEnabled(childById(pageWindow, ID_REFRESH)));
    Menus menus;
    win32::testing::rightClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ(0, menus.count());
}

TEST_F(PageSessionTest, ShowingThePageAgainRefreshesIt)
{
    orva3::windows::PropertyPage other;
    sheet.open({{&page, "セッション"}, {&other, "他"}});
    pageWindow = page.getWindow();
    list = childById(pageWindow, ID_SESSION_LIST);
    EXPECT_EQ(0, rowCount(list));
    connect({"alice"});
    sheet.showPage(1);
    sheet.showPage(0);
    EXPECT_EQ((std::vector<std::string>{"alice"}), column(1));
    sheet.close();  // before the other page goes
}

}  // namespace
