// The site's hooks' queue on a PostgreSQL of the test's own: a claim is one
// node's until its lease runs out, a lane waits for its earlier rows, a
// move repeated adds nothing, and two runners of one site deliver a burst
// each id once, what a stopped one held taken by the other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../../store/StoreSchema.h"
#include "../../store/tests/TestPostgres.h"
#include "../HookRunner.h"
#include "../HookSiteQueue.h"

namespace {

using orva3::session::Event;
using orva3::session::EventKind;

class HookSiteQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { postgres = new TestPostgres(); }
    static void TearDownTestSuite()
    {
        delete postgres;
        postgres = nullptr;
    }
    void SetUp() override
    {
        connection = connect();
        connection->exec("DROP SCHEMA public CASCADE");
        connection->exec("CREATE SCHEMA public");
        StoreSchema::migrate(*connection, StoreSchema::latest());
        char pattern[] = "/tmp/orva-site-hooks-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static std::unique_ptr<StoreConnection> connect()
    {
        return std::make_unique<StoreConnection>(postgres->conninfo(), "");
    }

    static HookDelivery delivery(const std::string& id, const std::string& lane, const std::string& path = "/a")
    {
        HookDelivery made;
        made.hook = 5;
        made.lane = lane;
        made.event = {{"event_id", id}, {"event", "upload"}, {"path", path}};
        return made;
    }

    // Lines of a file the hook's command writes, once there are count.
    std::vector<std::string> linesOnce(const std::string& path, std::size_t count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 12000; ++i) {
            lines.clear();
            std::ifstream file(path);
            for (std::string line; std::getline(file, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            usleep(10000);
        }
        return lines;
    }

    static TestPostgres* postgres;
    std::unique_ptr<StoreConnection> connection;
    std::string folder;
};

TestPostgres* HookSiteQueueTest::postgres = nullptr;

Hook recordingHook(const std::string& command)
{
    Hook hook;
    hook.id = 5;
    hook.events = {EventKind::UPLOAD};
    hook.command = command;
    hook.timeoutSeconds = 30;
    hook.retryWaitSeconds = 1;
    return hook;
}

Event upload(long long session, const std::string& path)
{
    Event event;
    event.kind = EventKind::UPLOAD;
    event.account = "alice";
    event.node = "n" + std::to_string(session % 2);
    event.session = session;
    event.path = path;
    return event;
}

}  // namespace

TEST_F(HookSiteQueueTest, AClaimIsOneNodesUntilItsLeaseRunsOutAndALaneKeepsItsOrder)
{
    // Ids and paths beyond ASCII come back byte for byte.
    // "/日本/a.txt" as the event's JSON holds it: UTF-8.
    const std::string named = "/\xe6\x97\xa5\xe6\x9c\xac/a.txt";
    HookDelivery first = delivery("e1", "5/n1/1", named);
    HookSiteQueue::put(*connection, {first, delivery("e2", "5/n1/1"), delivery("e3", "5/n1/2")}, "n1");
    // Moved again after a crash: nothing more.
    HookSiteQueue::put(*connection, {first}, "n1");
    EXPECT_EQ(3, HookSiteQueue::pendingCount(*connection));

    // The first of each lane, once.
    std::vector<HookDelivery> byA = HookSiteQueue::claim(*connection, "a", {5}, 10, 1);
    ASSERT_EQ(2u, byA.size());
    EXPECT_EQ("e1", byA[0].event["event_id"]);
    EXPECT_EQ(named, byA[0].event["path"]);
    EXPECT_EQ("e3", byA[1].event["event_id"]);
    auto other = connect();
    EXPECT_TRUE(HookSiteQueue::claim(*other, "b", {5}, 10, 60).empty());
    // Another hook's rows are none of this node's.
    EXPECT_TRUE(HookSiteQueue::claim(*other, "b", {6}, 10, 60).empty());

    // a dies holding them: b takes them once the lease has run out.
    std::vector<HookDelivery> byB;
    for (int i = 0; i < 600 && byB.empty(); ++i) {
        byB = HookSiteQueue::claim(*other, "b", {5}, 10, 60);
        if (byB.empty()) usleep(10000);
    }
    ASSERT_EQ(2u, byB.size());
    EXPECT_EQ(byA[0].seq, byB[0].seq);
    // a's late word of a failure is no longer its to write; a delivery is.
    HookSiteQueue::retry(*connection, "a", byA[1].seq, 1, "late", 0);
    HookSiteQueue::delivered(*other, byB[0].seq, 1);
    HookSiteQueue::dead(*other, byB[1].seq, 3, "exit status 1");
    // The lane's next is due once the one before it is done.
    std::vector<HookDelivery> next = HookSiteQueue::claim(*other, "b", {5}, 10, 60);
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ("e2", next[0].event["event_id"]);
    HookSiteQueue::release(*other, "b", {next[0].seq});

    const HookJournalState state = HookSiteQueue::read(*connection);
    EXPECT_EQ(1u, state.pending.size());
    ASSERT_EQ(1u, state.dead.size());
    EXPECT_EQ("e3", state.dead[0].event["event_id"]);
    EXPECT_EQ(3, state.dead[0].attempts);
    EXPECT_EQ(1, state.tally.at(5).delivered);
    EXPECT_EQ(1, state.tally.at(5).failed);
    EXPECT_EQ("exit status 1", state.tally.at(5).error);
    HookSiteQueue::prune(*connection);
    EXPECT_EQ(1, HookSiteQueue::read(*connection).tally.at(5).delivered);
}

TEST_F(HookSiteQueueTest, TwoRunnersOfASiteDeliverEachEventOnceAndTakeWhatAStoppedOneLeft)
{
    const std::string got = folder + "/got";
    const std::string command = folder + "/record.sh";
    std::ofstream(command) << "#!/bin/sh\necho \"$ORVA_EVENT_ID $ORVA_PATH\" >> " << got << "\n";
    chmod(command.c_str(), 0755);
    // A receiver that is away: every try fails until it is back.
    const std::string away = folder + "/away.sh";
    std::ofstream(away) << "#!/bin/sh\nexit 1\n";
    chmod(away.c_str(), 0755);

    auto first = std::make_unique<HookRunner>();
    HookRunner second;
    Hook failing = recordingHook(away);
    failing.retries = 1000;
    first->setHooks({failing});
    first->followSite([] { return connect(); }, "first");
    constexpr int EVENTS = 200;
    for (int i = 0; i < EVENTS; ++i) first->take(upload(i % 7, "/f/" + std::to_string(i)));
    // All in the store, then the first node stops with nothing delivered.
    for (int i = 0; i < 6000 && HookSiteQueue::pendingCount(*connection) < EVENTS; ++i) usleep(10000);
    ASSERT_EQ(EVENTS, HookSiteQueue::pendingCount(*connection));
    first.reset();

    // The second delivers them, and a burst of its own beside them.
    second.setHooks({recordingHook(command)});
    second.followSite([] { return connect(); }, "second");
    HookRunner third;
    third.setHooks({recordingHook(command)});
    third.followSite([] { return connect(); }, "third");
    // A session is one node's: its events are queued by that node alone.
    const auto sessionOf = [](int number) { return (number % 2 == 0 ? 100 : 200) + number / 2 % 5; };
    for (int i = 0; i < EVENTS; ++i)
        (i % 2 == 0 ? second : third).take(upload(sessionOf(i), "/s/" + std::to_string(i)));
    const std::vector<std::string> lines = linesOnce(got, 2 * EVENTS);
    std::map<std::string, int> byId;
    for (const std::string& line : lines) ++byId[line.substr(0, line.find(' '))];
    EXPECT_EQ(static_cast<std::size_t>(2 * EVENTS), lines.size());
    EXPECT_EQ(static_cast<std::size_t>(2 * EVENTS), byId.size());
    for (const auto& [id, count] : byId) EXPECT_EQ(1, count) << id;
    // One session's events in their order, whichever node delivered them.
    std::map<long long, int> lastOfSession;
    for (const std::string& line : lines) {
        const std::string path = line.substr(line.find(' ') + 1);
        const int number = std::stoi(path.substr(3));
        const long long session = path[1] == 'f' ? number % 7 : sessionOf(number);
        const auto last = lastOfSession.find(session);
        if (last != lastOfSession.end()) {
            EXPECT_LT(last->second, number) << path;
        }
        lastOfSession[session] = number;
    }
    for (int i = 0; i < 6000 && HookSiteQueue::pendingCount(*connection) > 0; ++i) usleep(10000);
    EXPECT_EQ(0, HookSiteQueue::pendingCount(*connection));
}

TEST_F(HookSiteQueueTest, WhileTheStoreIsAwayDeliveriesWaitWithTheNodeAndGoOnceItIsBack)
{
    const std::string got = folder + "/got";
    const std::string command = folder + "/record.sh";
    std::ofstream(command) << "#!/bin/sh\necho \"$ORVA_EVENT_ID $ORVA_PATH\" >> " << got << "\n";
    chmod(command.c_str(), 0755);
    // The journal's file, so that what waits is kept where a restart finds it.
    const std::string journal = folder + "/journal.jsonl";
    std::atomic<int> tries{0};
    std::atomic<bool> reachable{false};
    HookRunner runner;
    std::string why;
    ASSERT_TRUE(runner.keepIn(journal, why)) << why;
    runner.setHooks({recordingHook(command)});
    runner.followSite(
        [&] {
            ++tries;
            if (!reachable) throw StoreError("the store cannot be reached");
            return connect();
        },
        "alone");
    for (int i = 0; i < 20; ++i) runner.take(upload(1, "/w/" + std::to_string(i)));
    // Tried and not reached: the deliveries are the journal's, none out.
    for (int i = 0; i < 6000 && tries < 2; ++i) usleep(10000);
    EXPECT_EQ(20u, HookJournal::read(journal).pending.size());
    EXPECT_FALSE(std::filesystem::exists(got));
    reachable = true;
    const std::vector<std::string> lines = linesOnce(got, 20);
    ASSERT_EQ(20u, lines.size());
    for (int i = 0; i < 20; ++i) EXPECT_EQ("/w/" + std::to_string(i), lines[i].substr(lines[i].find(' ') + 1));
    // Moved: the journal holds none of them any more.
    runner.stop();
    EXPECT_TRUE(HookJournal::read(journal).pending.empty());
}

TEST_F(HookSiteQueueTest, ADeadLetterOfTheSiteReplayedIsDeliveredByAnyNodeUnderItsEventId)
{
    const std::string got = folder + "/got";
    const std::string gate = folder + "/gate.sh";
    // Fails until the receiver is "back" (the file open is there).
    std::ofstream(gate) << "#!/bin/sh\n[ -e " << folder << "/open ] || exit 4\n"
                        << "echo \"$ORVA_EVENT_ID $ORVA_PATH\" >> " << got << "\n";
    chmod(gate.c_str(), 0755);
    Hook hook = recordingHook(gate);
    hook.retryForSeconds = 0;  // given up at the first failure
    HookRunner first;
    first.setHooks({hook});
    first.followSite([] { return connect(); }, "first");
    for (const char* path : {"/a", "/b", "/c"}) first.take(upload(1, path));
    HookJournalState state;
    for (int i = 0; i < 6000; ++i) {
        state = HookSiteQueue::read(*connection);
        if (state.dead.size() == 3) break;
        usleep(10000);
    }
    ASSERT_EQ(3u, state.dead.size());
    std::map<std::string, std::string> idOf;
    for (const HookDelivery& dead : state.dead) idOf[dead.event["path"]] = dead.event["event_id"];

    // Another node replays one by its id: whichever node claims it delivers it.
    std::ofstream(folder + "/open").close();
    HookRunner second;
    second.setHooks({hook});
    second.followSite([] { return connect(); }, "second");
    HookReplayFilter one;
    one.eventId = idOf["/b"];
    const std::vector<HookDelivery> replayed = second.replay(one);
    ASSERT_EQ(1u, replayed.size());
    EXPECT_EQ(idOf["/b"], replayed[0].event["event_id"]);
    EXPECT_EQ(std::vector<std::string>{idOf["/b"] + " /b"}, linesOnce(got, 1));
    // The rest straight in the store, as the command does with no server.
    HookReplayFilter all;
    all.all = true;
    EXPECT_EQ(2u, HookSiteQueue::replay(*connection, all).size());
    const std::vector<std::string> lines = linesOnce(got, 3);
    EXPECT_EQ(3u, lines.size());
    for (const auto& [path, id] : idOf) EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), id + " " + path));
    for (int i = 0; i < 6000 && HookSiteQueue::pendingCount(*connection) > 0; ++i) usleep(10000);
    state = HookSiteQueue::read(*connection);
    EXPECT_TRUE(state.dead.empty());
    EXPECT_EQ(0, state.tally.at(5).failed);
    EXPECT_EQ(3, state.tally.at(5).delivered);
    // Nothing left to replay.
    EXPECT_TRUE(HookSiteQueue::replay(*connection, all).empty());
}
