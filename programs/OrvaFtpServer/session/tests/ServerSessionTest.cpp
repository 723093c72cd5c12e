// The server's session, driven by a protocol of a few lines that is
// neither FTP nor SFTP: the rules every protocol gets from it alone - a
// failed login that outlives a flood from many addresses, a balancer's
// check counted but neither recorded, scored nor listed, a transfer that did
// not complete recorded and counted by its cause, an expiry met at the next
// request, a draining node that serves its sessions at work and admits no
// new one - each seen where an administrator sees it: the log, /metrics,
// the sessions' list, the defender and the events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <win32/path.h>

#include "../../defender/Defender.h"
#include "../../metrics/MetricsRegistry.h"
#include "../../metrics/FtpMetrics.h"
#include "../../records/DataSessionList.h"
#include "../../services/AccountRevocation.h"
#include "../../services/LiveSessions.h"
#include "../../services/NodeReadiness.h"
#include "../../services/SecurityRecords.h"
#include "../../services/SessionSnapshots.h"
#include "../ServerSession.h"
#include "orva3/access/AccessXmlLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/define/DefineLog.h"
#include "orva3/log/Logger.h"
#include "orva3/session/Events.h"

using orva3::session::Event;
using orva3::session::EventKind;
using orva3::session::EventResult;
using orva3::storage::Fault;

namespace {

const char* const LISTENER = "test";

// A protocol's session as far as the server goes: it takes a connection,
// logs in and is asked requests, and tells each outcome in a word.
class TestSession : public orva3::session::Session, private ServerSession::Protocol {
public:
    explicit TestSession(const std::string& address) : Session("test"), server(notes(), *this, "TestSession")
    {
        setPeer(address, 40000);
        server.begin();
    }
    ~TestSession() override { server.end(overLimit); }

    std::string connect(bool over = false)
    {
        overLimit = over;
        // Greeted, as the protocols note before they admit.
        noteConnected();
        switch (server.admit(overLimit)) {
        case ServerSession::Admission::ADMITTED: return "admitted";
        case ServerSession::Admission::OVER_LIMIT: return "over limit";
        case ServerSession::Admission::OVER_ADDRESS_LIMIT: return "over address limit";
        case ServerSession::Admission::NOT_READY: return "not ready";
        }
        return "?";
    }
    // A login nobody can pass: no account has the name.
    std::string failLogIn()
    {
        AccountLogin::Request request;
        request.user = "nobody";
        request.password = request.shownPassword = "guess";
        return server.logIn(request).result == AccountLogin::Result::ACCEPTED ? "accepted" : "refused";
    }
    // An accepted login of the account, whose expiry passes at expiry
    // (0: never).
    void takeLogin(const std::string& account, std::time_t expiry)
    {
        AccountLogin::Outcome outcome;
        outcome.result = AccountLogin::Result::ACCEPTED;
        outcome.account.setName(account);
        outcome.shownUser = account;
        outcome.expiry = expiry;
        outcome.scope = RecordBound::global().ofAccount(account);
        server.takeLogin(outcome);
    }
    // An upload of path that ended: its client closed it (closed) or not,
    // its file refused a write (fault) or not.
    void upload(const std::string& path, bool closed, Fault fault)
    {
        Event event;
        event.kind = EventKind::UPLOAD;
        event.result = closed ? EventResult::OK : EventResult::FAILED;
        event.request = "STOR";
        event.named = path;
        event.bytes = 10;
        server.transferEnded(event, fault, fault == Fault::NONE ? 0 : 28);
    }

    std::string listenerName() const override { return LISTENER; }
    bool isRunning() override { return true; }
    void disconnect() override {}
    bool requestEnd() override
    {
        ended = true;
        return true;
    }
    std::string reasonToEnd() const { return endReason(); }

    bool ended = false;
    bool overLimit = false;
    ServerSession server;

private:
    bool namesInUtf8() const override { return true; }
};

// The server's list of live sessions, as the views read it.
class TestList : public LiveSessions {
public:
    std::vector<orva3::session::Session*> sessions;
    std::string listening() override { return {}; }

protected:
    void lockList() override {}
    void unlockList() override {}
    std::vector<orva3::session::Session*> listLocked() override { return sessions; }
};

// The events of every session, as a hook sees them.
class EventsSeen : public orva3::session::EventSubscriber {
public:
    void take(const Event& event) override { events.push_back(event); }
    std::vector<Event> events;
};

// One line of the log: its number and the rest after it.
struct Line {
    int code;
    std::string text;
};

std::int64_t counted(const std::string& family, const MetricsRegistry::Labels& labels)
{
    return MetricsRegistry::global().sum(family, labels);
}

class ServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-server-session-XXXXXX";
        folder = ::mkdtemp(pattern);
        orva3::data::DataLogMessageList catalogue;
        std::string catalogueText;
        win32::fromLinuxPath(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/LogMessage.xml", catalogueText);
        catalogue.setFullPathName(catalogueText);
        orva3::access::AccessXmlLogMessage reader;
        reader.load(&catalogue);
        orva3::log::Logger::setMessageList(catalogue);
        orva3::log::Logger::setSecurityCodes(SecurityRecords::codes());
        orva3::data::DataLogProperty property;
        property.setFileName("C:" + folder + "/OrvaFtpServer.log");
        property.setLevel(orva3::define::DefineLog::LEVEL_INFO);
        property.setMaxFileSize(64 * 1024 * 1024);
        property.setMaxBackupIndex(1);
        orva3::log::Logger::initialize(property);
        // Every address that never logs in is banned at once: a score
        // shows as a ban.
        DefenderPolicy policy;
        policy.threshold = 1;
        Defender::global().configure(policy);
        orva3::session::Events::subscribe("test", seen);
    }

    void TearDown() override
    {
        orva3::session::Events::subscribe("test", nullptr);
        RecordBound::global().setPerSecond(0);
        Defender::global().stop();
        Defender::global().forgetAll();
        Defender::global().configure(DefenderPolicy());
        orva3::log::Logger::shutdown();
        std::filesystem::remove_all(folder);
    }

    // The log's lines written since the last call.
    std::vector<Line> newLines()
    {
        std::ifstream file(folder + "/OrvaFtpServer.log", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string all = bytes.str();
        std::vector<Line> lines;
        std::size_t at = read;
        for (std::size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::size_t mark = all.find(" C", at);
            if (mark == std::string::npos || mark > end) continue;
            lines.push_back({std::stoi(all.substr(mark + 2, 7)), all.substr(mark + 10, end - mark - 10)});
        }
        read = at;
        return lines;
    }
    static std::vector<int> codesOf(const std::vector<Line>& lines)
    {
        std::vector<int> codes;
        for (const Line& line : lines) codes.push_back(line.code);
        return codes;
    }
    static int count(const std::vector<Line>& lines, int code, const std::string& holding = std::string())
    {
        int found = 0;
        for (const Line& line : lines)
            if (line.code == code && line.text.find(holding) != std::string::npos) ++found;
        return found;
    }

    std::string folder;
    std::size_t read = 0;
    std::shared_ptr<EventsSeen> seen = std::make_shared<EventsSeen>();
};

}  // namespace

// A flood of connections from many addresses spends the security records
// all sessions before a login share; an address of its own still has its
// budget, so that its failed login reaches the log (and fail2ban).
TEST_F(ServerSessionTest, AFailedLoginOutlivesAFloodFromManyAddresses)
{
    RecordBound::global().setPerSecond(1);
    constexpr int ADDRESSES = 10;
    constexpr int EACH = 30;
    for (int address = 0; address < ADDRESSES; ++address)
        for (int connection = 0; connection < EACH; ++connection)
            EXPECT_EQ("over limit", TestSession("192.0.2." + std::to_string(10 + address)).connect(true));
    {
        TestSession late("198.51.100.77");
        EXPECT_EQ("admitted", late.connect());
        EXPECT_EQ("refused", late.failLogIn());
    }
    const std::vector<Line> lines = newLines();
    EXPECT_LT(count(lines, 3000001), ADDRESSES * EACH) << "the flood was bounded";
    EXPECT_GE(count(lines, 3000018), 1) << "what the bound left out was told";
    EXPECT_EQ(1, count(lines, 3000002, "198.51.100.77")) << "the late address's failed login";
}

// A trusted balancer's connection whose header names no client is its
// health check: counted, never recorded below a warning, scored or listed;
// once it does more than a check it is a session like any other.
TEST_F(ServerSessionTest, ABalancersCheckIsCountedButNeitherRecordedScoredNorListed)
{
    const std::int64_t checksBefore = counted("orva_ftpd_balancer_connections_total", {{"listener", LISTENER}});
    TestList list;
    DataSessionList shown;
    {
        TestSession check("127.0.0.5");
        list.sessions = {&check};
        // Its header still unread, it may yet be a check: not listed.
        SessionSnapshots::take(&list, shown);
        EXPECT_EQ(0u, shown.getList().size()) << "listed before its header";
        EXPECT_TRUE(check.server.clientAddress("127.0.0.5", 40001, false));
        EXPECT_EQ("admitted", check.connect());
        SessionSnapshots::take(&list, shown);
        EXPECT_EQ(0u, shown.getList().size()) << "listed";
        EXPECT_TRUE(check.isBalancersOwn());
    }
    EXPECT_EQ(std::vector<int>{}, codesOf(newLines()));
    EXPECT_EQ(checksBefore + 1, counted("orva_ftpd_balancer_connections_total", {{"listener", LISTENER}}));
    EXPECT_TRUE(Defender::global().admit("127.0.0.5")) << "the balancer was scored";
    {
        TestSession more("127.0.0.5");
        list.sessions = {&more};
        EXPECT_TRUE(more.server.clientAddress("127.0.0.5", 40002, false));
        EXPECT_EQ("admitted", more.connect());
        more.server.becomesSession();
        SessionSnapshots::take(&list, shown);
        EXPECT_EQ(1u, shown.getList().size());
    }
    EXPECT_EQ(std::vector<int>{2000004}, codesOf(newLines()));
    // An ordinary client that never logs in is scored (here: banned at once).
    { TestSession("192.0.2.99").connect(); }
    EXPECT_FALSE(Defender::global().admit("192.0.2.99"));
}

// How a transfer ended decides, for every protocol alike, its record, the
// cause /metrics counts, and its event (whose records say 完了 or 失敗 and
// whose transfer log line says c or i).
TEST_F(ServerSessionTest, ATransferThatDidNotCompleteIsRecordedAndCountedByItsCause)
{
    const struct {
        const char* what;
        bool closed;
        Fault fault;
        std::vector<int> records;
        const char* cause;  // null: complete
    } cases[] = {
        {"complete", true, Fault::NONE, {2000100, 2000013}, nullptr},
        {"stopped by the quota, then closed", true, Fault::LIMIT, {3000062, 2000100}, "quota"},
        {"the disk full", true, Fault::FULL, {3000007, 2000100}, "disk-full"},
        {"a write fault", true, Fault::FAILED, {3000007, 2000100}, "file"},
        {"never closed", false, Fault::NONE, {3000006, 2000100}, "connection"},
    };
    TestSession session("192.0.2.50");
    session.takeLogin("alice", 0);
    newLines();
    for (const auto& c : cases) {
        const MetricsRegistry::Labels result = {{"listener", LISTENER}, {"result", c.cause ? "failed" : "ok"}};
        const std::int64_t transfers = counted("orva_ftpd_transfers_total", result);
        const std::int64_t failed =
            c.cause ? counted("orva_ftpd_failed_transfers_total", {{"listener", LISTENER}, {"cause", c.cause}}) : 0;
        seen->events.clear();
        // The quota is told when it stops the upload, before its end.
        if (c.fault == Fault::LIMIT)
            session.server.quotaReached("STOR", "/up.bin", 10, false, orva3::session::SessionPolicy(), Event());
        session.upload("/up.bin", c.closed, c.fault);
        const std::vector<Line> lines = newLines();
        EXPECT_EQ(c.records, codesOf(lines)) << c.what;
        EXPECT_EQ(1, count(lines, 2000100, c.cause ? "失敗" : "完了")) << c.what;
        EXPECT_EQ(transfers + 1, counted("orva_ftpd_transfers_total", result)) << c.what;
        if (c.cause) {
            EXPECT_EQ(failed + 1, counted("orva_ftpd_failed_transfers_total", {{"listener", LISTENER}, {"cause", c.cause}}))
                << c.what;
        }
        ASSERT_FALSE(seen->events.empty()) << c.what;
        EXPECT_EQ(c.cause ? EventResult::FAILED : EventResult::OK, seen->events.back().result) << c.what;
    }
}

// An account whose expiry passes while it is logged in ends its session at
// the next request, which is not served; the end's record names it.
TEST_F(ServerSessionTest, AnExpiryMetAtTheNextRequestEndsTheSession)
{
    const std::time_t now = std::time(nullptr);
    const struct {
        std::time_t expiry;
        bool served;
    } cases[] = {{0, true}, {now + 3600, true}, {now - 1, false}};
    for (const auto& c : cases) {
        TestSession session("192.0.2.60");
        session.takeLogin("erin", c.expiry);
        EXPECT_EQ(c.served, session.server.requestTaken()) << c.expiry;
        EXPECT_EQ(!c.served, session.ended) << c.expiry;
        if (c.served) continue;
        EXPECT_EQ(AccountRevocation::REASON_EXPIRED, session.reasonToEnd());
        EXPECT_EQ(AccountRevocation::REASON_EXPIRED, session.server.recordEndRequested());
        const std::vector<Line> lines = newLines();
        EXPECT_EQ(1, count(lines, 2000060, "erin")) << "the end's record";
    }
    // Each logged-in session's end is its logout, whatever ended it.
    int logouts = 0;
    for (const Event& event : seen->events) logouts += event.kind == EventKind::LOGOUT ? 1 : 0;
    EXPECT_EQ(3, logouts);
}

// Draining lasts until the process ends: this test comes last in the file
// (a file's tests run in their order; ctest runs each alone).
TEST_F(ServerSessionTest, ADrainingNodeServesASessionAtWorkAndAdmitsNoNewOne)
{
    TestSession working("192.0.2.70");
    ASSERT_EQ("admitted", working.connect());
    working.takeLogin("alice", 0);
    NodeReadiness::startDraining();
    for (int request = 0; request < 3; ++request) EXPECT_TRUE(working.server.requestTaken());
    EXPECT_FALSE(working.ended);
    {
        TestSession late("192.0.2.71");
        EXPECT_EQ("not ready", late.connect());
    }
    // No record of the refused one, and a drain is not its fault.
    EXPECT_EQ(std::vector<int>{2000004}, codesOf(newLines()));
    EXPECT_TRUE(Defender::global().admit("192.0.2.71"));
}
