// The hooks: which events a hook takes, the hooks file's rows kept and
// refused, a command's environment, input, failure and time-out, the
// signature and its secret, and the runner's queue (its retries, lanes,
// bound and journal) and pre-hooks.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <win32/path.h>

#include "../../metrics/FtpMetrics.h"
#include "../HookAction.h"
#include "../HookFields.h"
#include "../HookJournal.h"
#include "../HookKeeper.h"
#include "../HookReplay.h"
#include "../HookRunner.h"
#include "../HooksFile.h"

namespace {

using orva3::session::Event;
using orva3::session::EventKind;

class HooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-hooks-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/cnf");
        win32::fromLinuxPath(folder, dataDir);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string script(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << text;
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string read(const std::string& name)
    {
        std::ifstream file(folder + "/" + name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool waitFor(const std::string& name)
    {
        for (int i = 0; i < 6000; ++i) {
            if (std::filesystem::exists(folder + "/" + name)) return true;
            usleep(10000);
        }
        return false;
    }

    std::string folder;
    std::string dataDir;
};

Hook commandHook(const std::string& command, int timeout = 30)
{
    Hook hook;
    hook.id = 5;
    hook.events = {EventKind::UPLOAD};
    hook.command = command;
    hook.timeoutSeconds = timeout;
    return hook;
}

Event upload(const std::string& path = "/in/a.txt", const std::string& account = "alice")
{
    Event event;
    event.kind = EventKind::UPLOAD;
    event.account = account;
    event.path = path;
    event.bytes = 7;
    return event;
}

}  // namespace

TEST(Hook, TakesItsKindsAccountAndPathPattern)
{
    Hook hook;
    hook.events = {EventKind::UPLOAD, EventKind::RENAME};
    hook.account = "alice";
    hook.path = "/in/*.csv";
    const struct {
        EventKind kind;
        const char* account;
        const char* path;
        bool taken;
    } cases[] = {
        {EventKind::UPLOAD, "alice", "/in/a.csv", true},
        {EventKind::UPLOAD, "alice", "/in/deep/a.csv", true},  // * spans folders
        {EventKind::RENAME, "alice", "/in/b.csv", true},
        {EventKind::DOWNLOAD, "alice", "/in/a.csv", false},
        {EventKind::UPLOAD, "bob", "/in/a.csv", false},
        {EventKind::UPLOAD, "alice", "/in/a.txt", false},
        {EventKind::UPLOAD, "alice", "/out/in/a.csv", false},
    };
    for (const auto& c : cases) {
        Event event = upload(c.path, c.account);
        event.kind = c.kind;
        EXPECT_EQ(c.taken, hook.matches(event)) << c.account << " " << c.path;
    }
    Hook any;
    any.events = {EventKind::BAN};
    Event ban;
    ban.kind = EventKind::BAN;
    EXPECT_TRUE(any.matches(ban));
}

TEST_F(HooksTest, TheFileKeepsItsHooksAndLeavesOutWhatItsRowsRefuse)
{
    const SettingsFile& table = HookFields::table();
    SettingsRecord first(table);
    first.setNumber(HookFields::ID, 1);
    first.setText(HookFields::EVENTS, "upload, rename");
    first.setText(HookFields::COMMAND, "/usr/local/bin/move-it");
    first.setText(HookFields::PATH, "/in/*");
    SettingsRecord second(table);
    second.setNumber(HookFields::ID, 2);
    second.setText(HookFields::PRE, "login");
    second.setText(HookFields::URL, "https://hooks.example/login");
    second.setText(HookFields::ON_TIMEOUT, "allow");
    ASSERT_TRUE(HooksFile::write(dataDir, {first, second}));
    HooksFile::Read read = HooksFile::read(dataDir);
    ASSERT_EQ(2u, read.hooks.size());
    EXPECT_TRUE(read.refusals.empty());
    const std::vector<Hook> hooks = HooksFile::hooksOf(read.hooks);
    EXPECT_EQ((std::vector<EventKind>{EventKind::UPLOAD, EventKind::RENAME}), hooks[0].events);
    EXPECT_EQ("/in/*", hooks[0].path);
    EXPECT_EQ(30, hooks[0].timeoutSeconds);
    EXPECT_TRUE(hooks[1].isPre());
    EXPECT_EQ(std::vector<EventKind>{EventKind::LOGIN}, hooks[1].events);
    EXPECT_TRUE(hooks[1].allowOnTimeout);

    // What a hand edit may leave: each such hook alone is left out.
    const struct {
        int row;
        const char* text;
    } broken[] = {
        {HookFields::EVENTS, "uploads"},
        {HookFields::COMMAND, "move-it"},                  // no absolute path
        {HookFields::URL, "http://hooks.example/"},        // no HTTPS
        {HookFields::PRE, "delete"},
        {HookFields::SECRET_FILE, "secret"},
    };
    for (const auto& b : broken) {
        SettingsRecord bad = first;
        bad.setNumber(HookFields::ID, 3);
        bad.setText(b.row, b.text);
        ASSERT_TRUE(HooksFile::write(dataDir, {first, bad}));
        read = HooksFile::read(dataDir);
        EXPECT_EQ(1u, read.hooks.size()) << b.text;
        ASSERT_EQ(1u, read.refusals.size()) << b.text;
        EXPECT_EQ(0u, read.refusals[0].find("hook 3: ")) << read.refusals[0];
    }
    // A file written before the time bound: its retries equal to an earlier
    // release's default were nobody's choice and give way to the time bound;
    // 0 (never again) and a count chosen by hand stay what they meant. One
    // written now keeps what it says, its retries 3 included.
    struct Earlier {
        const char* elements;
        int retries;
        int retryFor;
    };
    const Earlier earlier[] = {
        {"<retries>3</retries>", 0, 86400},
        {"<retries>10</retries><retryWait>1</retryWait><retryWaitLimit>300</retryWaitLimit>", 0, 86400},
        {"<retries>0</retries>", 0, 0},
        {"<retries>7</retries>", 7, 86400},
        {"<retries>3</retries><retryFor>600</retryFor>", 3, 600},
        {"<retries>0</retries><retryFor>60</retryFor>", 0, 60},
    };
    for (const Earlier& e : earlier) {
        std::ofstream(folder + "/cnf/hooks.xml")
            << "<?xml version=\"1.0\" encoding=\"shift-jis\"?>\r\n<application><hooks><hook><id>4</id>"
               "<events>upload</events><url>https://hooks.example/up</url><timeout>30</timeout>"
            << e.elements << "</hook></hooks></application>\r\n";
        read = HooksFile::read(dataDir);
        ASSERT_EQ(1u, read.hooks.size()) << e.elements;
        EXPECT_TRUE(read.refusals.empty());
        const Hook older = HooksFile::hookOf(read.hooks[0]);
        EXPECT_EQ(e.retries, older.retries) << e.elements;
        EXPECT_EQ(e.retryFor, older.retryForSeconds) << e.elements;
        EXPECT_EQ(1, older.retryWaitSeconds);
        EXPECT_EQ(300, older.retryWaitLimitSeconds);
    }

    SettingsRecord both = first;
    both.setText(HookFields::URL, "https://hooks.example/");
    EXPECT_FALSE(HooksFile::refusal(both).empty());
    SettingsRecord none(table);
    none.setText(HookFields::EVENTS, "upload");
    EXPECT_FALSE(HooksFile::refusal(none).empty());

    std::ofstream(folder + "/cnf/hooks.xml") << "<not-hooks";
    EXPECT_TRUE(HooksFile::read(dataDir).broken);
    std::filesystem::remove(folder + "/cnf/hooks.xml");
    read = HooksFile::read(dataDir);
    EXPECT_FALSE(read.broken);
    EXPECT_TRUE(read.hooks.empty());
}

// Each hook's version is its element's attribute, and the file keeps the
// highest it ever gave: written without the hook that held it, the file
// still says it, so that a hook added later takes a newer one.
TEST_F(HooksTest, TheFileKeepsEachHooksVersionAndTheHighestGiven)
{
    const SettingsFile& table = HookFields::table();
    SettingsRecord first(table);
    first.setNumber(HookFields::ID, 1);
    first.setText(HookFields::EVENTS, "upload");
    first.setText(HookFields::COMMAND, "/bin/true");
    first.setNumber(HookFields::VERSION, 3);
    SettingsRecord second = first;
    second.setNumber(HookFields::ID, 2);
    second.setNumber(HookFields::VERSION, 7);
    ASSERT_TRUE(HooksFile::write(dataDir, {first, second}));
    HooksFile::Read read = HooksFile::read(dataDir);
    ASSERT_EQ(2u, read.hooks.size());
    EXPECT_EQ(3, read.hooks[0].getNumber(HookFields::VERSION));
    EXPECT_EQ(7, read.hooks[1].getNumber(HookFields::VERSION));
    EXPECT_EQ(7, read.lastVersion);

    ASSERT_TRUE(HooksFile::write(dataDir, {first}));
    read = HooksFile::read(dataDir);
    ASSERT_EQ(1u, read.hooks.size());
    EXPECT_EQ(7, read.lastVersion);
    ASSERT_TRUE(HooksFile::write(dataDir, {}));
    EXPECT_EQ(7, HooksFile::read(dataDir).lastVersion);
}

TEST_F(HooksTest, ACommandGetsTheEventInItsEnvironmentAndInputAndIsJudgedByItsExit)
{
    const Hook saving = commandHook(
        script("save.sh", "cat > \"$(dirname \"$0\")/input\"\n"
                          "echo \"$ORVA_EVENT $ORVA_PATH $ORVA_BYTES $HOME\" > \"$(dirname \"$0\")/env\"\n"
                          "echo \"$ORVA_EVENT_ID\" > \"$(dirname \"$0\")/id\"\n"
                          "echo \"$ORVA_PHASE\" > \"$(dirname \"$0\")/phase\"\n"
                          "echo said\n"));
    HookAction::Outcome outcome = HookAction::run(saving, upload());
    EXPECT_EQ(HookAction::Result::OK, outcome.result) << outcome.detail;
    EXPECT_EQ("said\n", outcome.output);
    // Nothing of this process's environment but what the event gives.
    EXPECT_EQ("upload /in/a.txt 7 \n", read("env"));
    // The event's JSON and its id, the same in both.
    nlohmann::json input = nlohmann::json::parse(read("input"));
    const std::string id = input["event_id"];
    EXPECT_EQ(id + "\n", read("id"));
    EXPECT_EQ(36u, id.size());
    // Told after the act, and says so in both.
    EXPECT_EQ("post", input["phase"]);
    EXPECT_EQ("post\n", read("phase"));
    input.erase("event_id");
    input.erase("phase");
    EXPECT_EQ(orva3::session::toJson(upload()), input.dump());

    // Asked before the act: the same fields, its phase "pre".
    Hook asking = saving;
    asking.pre = "upload";
    outcome = HookAction::run(asking, upload());
    EXPECT_EQ(HookAction::Result::OK, outcome.result) << outcome.detail;
    EXPECT_EQ("pre\n", read("phase"));
    input = nlohmann::json::parse(read("input"));
    EXPECT_EQ("pre", input["phase"]);
    EXPECT_EQ("ok", input["result"]);

    outcome = HookAction::run(commandHook(script("fail.sh", "echo no >&2\nexit 3\n")), upload());
    EXPECT_EQ(HookAction::Result::FAILED, outcome.result);
    EXPECT_EQ("exit status 3", outcome.detail);
    EXPECT_EQ("no\n", outcome.output);

    // Not reading its input, and a child left behind holding the output:
    // the time-out ends them all.
    outcome = HookAction::run(commandHook(script("hang.sh", "sleep 600 &\nsleep 600\n"), 1), upload());
    EXPECT_EQ(HookAction::Result::TIMED_OUT, outcome.result);

    outcome = HookAction::run(commandHook(folder + "/missing"), upload());
    EXPECT_EQ(HookAction::Result::FAILED, outcome.result);
}

// The server program is the keeper of the hooks it runs; here the built
// one is, as the server would name itself.
class HookKeeperTest : public HooksTest {
protected:
    void SetUp() override
    {
        HooksTest::SetUp();
        HookKeeper::useProgram(std::string(ORVA_BINARY_DIR) + "/programs/OrvaFtpServer/OrvaFtpServer");
    }
    void TearDown() override
    {
        HookKeeper::useProgram("");
        HooksTest::TearDown();
    }
    // Whether the process the script named in the file is still there.
    bool stillThere(const std::string& name)
    {
        const pid_t pid = std::stoi(read(name));
        return kill(pid, 0) == 0 || errno != ESRCH;
    }
};

TEST_F(HookKeeperTest, ItsEndEndsWhatTheCommandStartedInASessionOfItsOwn)
{
    // setsid leaves the command's process group, which alone a time-out
    // ended before; a child of that child is found too. Each pid is
    // written whole (a rename) once its process runs.
    const std::string command =
        script("escape.sh",
               "folder=$(dirname \"$0\")\n"
               "setsid sh -c 'sleep 600 & echo $! > \"$1\"/g.new; mv \"$1\"/g.new \"$1\"/grandchild; sleep 600' "
               "sh \"$folder\" </dev/null >/dev/null 2>&1 &\n"
               "echo $! > \"$folder\"/c.new; mv \"$folder\"/c.new \"$folder\"/child\n"
               "sleep 600\n");
    // The keeper as a hook's time-out meets it: started as HookAction
    // starts it, told to end once all below it runs.
    std::string keeper = HookKeeper::program();
    std::string option = HookKeeper::OPTION;
    std::string named = command;
    char* argv[] = {keeper.data(), option.data(), named.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, keeper.c_str(), nullptr, nullptr, argv, environ));
    const bool started = waitFor("child") && waitFor("grandchild");
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(started);
    EXPECT_FALSE(stillThere("child"));
    EXPECT_FALSE(stillThere("grandchild"));
}

TEST_F(HookKeeperTest, ATimeOutEndsTheCommandBelowItsKeeper)
{
    const HookAction::Outcome outcome =
        HookAction::run(commandHook(script("hang.sh", "echo waiting\nsleep 600\n"), 1), upload());
    EXPECT_EQ(HookAction::Result::TIMED_OUT, outcome.result) << outcome.detail;
}

TEST_F(HookKeeperTest, ACommandBelowItsKeeperEndsAsItWouldAlone)
{
    struct Case {
        const char* script;
        HookAction::Result result;
        const char* detail;
    };
    const Case cases[] = {
        {"echo fine\n", HookAction::Result::OK, ""},
        {"echo no >&2\nexit 3\n", HookAction::Result::FAILED, "exit status 3"},
        {"kill -9 $$\n", HookAction::Result::FAILED, "signal 9"},
    };
    int number = 0;
    for (const Case& each : cases) {
        const HookAction::Outcome outcome =
            HookAction::run(commandHook(script("case" + std::to_string(++number) + ".sh", each.script)), upload());
        EXPECT_EQ(each.result, outcome.result) << each.script;
        EXPECT_EQ(each.detail, outcome.detail) << each.script;
    }
    // Its input is the event, read through the keeper.
    const HookAction::Outcome read =
        HookAction::run(commandHook(script("input.sh", "head -c 1\n")), upload());
    EXPECT_EQ("{", read.output);
    const HookAction::Outcome missing = HookAction::run(commandHook(folder + "/missing"), upload());
    EXPECT_EQ(HookAction::Result::FAILED, missing.result);
    EXPECT_NE(std::string::npos, missing.output.find("not started")) << missing.output;
}

TEST_F(HooksTest, TheSignatureIsHmacSha256AndItsSecretIsTheOwnersAlone)
{
    // RFC 4231, test case 2.
    EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
              HookAction::signature("Jefe", "what do ya want for nothing?"));
    const std::string path = folder + "/secret";
    std::ofstream(path) << "s3cret\n";
    std::string secret;
    std::string why;
    chmod(path.c_str(), 0644);
    EXPECT_FALSE(HookAction::readSecret(path, secret, why));
    EXPECT_NE(std::string::npos, why.find("0600"));
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(HookAction::readSecret(path, secret, why)) << why;
    EXPECT_EQ("s3cret", secret);
    EXPECT_FALSE(HookAction::readSecret(folder + "/none", secret, why));
}

TEST_F(HooksTest, DeliveriesBeyondTheBoundAreCountedAndKeptAllTheSame)
{
    HookRunner runner(1, 1);
    runner.setHooks({commandHook(script("slow.sh", "touch \"$(dirname \"$0\")/started\"\n"
                                                   "while [ ! -e \"$(dirname \"$0\")/release\" ]; do sleep 0.02; done\n"
                                                   "echo x >> \"$(dirname \"$0\")/ran\"\n"))});
    const auto overBound = [] {
        return FtpMetrics::registry().series("orva_ftpd_hook_queue_full_total", {}).get();
    };
    const std::int64_t before = overBound();
    runner.take(upload());
    ASSERT_TRUE(waitFor("started"));
    runner.take(upload());  // beyond the bound of one: counted
    runner.take(upload());
    EXPECT_EQ(before + 2, overBound());
    std::ofstream(folder + "/release").close();
    runner.waitIdle();
    EXPECT_EQ("x\nx\nx\n", read("ran"));  // and every one done
    // Another kind, another account: not this hook's.
    Event other = upload();
    other.kind = EventKind::DOWNLOAD;
    runner.take(other);
    runner.waitIdle();
    EXPECT_EQ("x\nx\nx\n", read("ran"));
}

// A command that fails the first try of each event and then writes the
// event's path and id: what a receiver that is away for a moment sees.
const char* const FAILS_ONCE =
    "dir=$(dirname \"$0\")\n"
    "if [ ! -e \"$dir/tried-$ORVA_EVENT_ID\" ]; then touch \"$dir/tried-$ORVA_EVENT_ID\"; exit 3; fi\n"
    "echo \"$ORVA_PATH $ORVA_EVENT_ID $ORVA_NODE\" >> \"$dir/ran\"\n";

TEST_F(HooksTest, AFailedDeliveryIsTriedAgainInItsLanesOrderWithItsIdThenDelivered)
{
    HookRunner runner(100, 4);
    Hook hook = commandHook(script("once.sh", FAILS_ONCE));
    hook.retryWaitSeconds = 1;
    runner.setHooks({hook});
    // Two sessions: each one's uploads in their order, whatever the retries.
    for (int i = 0; i < 4; ++i) {
        for (long long session : {1, 2}) {
            Event event = upload("/s" + std::to_string(session) + "/" + std::to_string(i));
            event.node = "n1";
            event.session = session;
            runner.take(event);
        }
    }
    runner.waitIdle();
    std::istringstream lines(read("ran"));
    std::map<std::string, std::vector<std::string>> paths;
    std::set<std::string> ids;
    std::string path, id, node;
    while (lines >> path >> id >> node) {
        paths[path.substr(0, 3)].push_back(path.substr(4));
        ids.insert(id);
        EXPECT_EQ("n1", node);
        EXPECT_EQ(36u, id.size());
    }
    const std::vector<std::string> order = {"0", "1", "2", "3"};
    EXPECT_EQ(order, paths["/s1"]);
    EXPECT_EQ(order, paths["/s2"]);
    EXPECT_EQ(8u, ids.size());  // an id of its own each, the same on its retry
}

TEST_F(HooksTest, TheJournalKeepsDeliveriesOverARestartAndKeepsTheDeadLetters)
{
    const std::string journal = folder + "/log/hooks/journal.jsonl";
    Hook hook = commandHook(script("gate.sh", "dir=$(dirname \"$0\")\n"
                                              "[ -e \"$dir/open\" ] || exit 4\n"
                                              "echo \"$ORVA_PATH $ORVA_EVENT_ID\" >> \"$dir/ran\"\n"));
    hook.retryWaitSeconds = 3600;  // no retry within this runner's life
    std::string why;
    std::string firstIds;
    {
        HookRunner runner(100, 1);
        runner.setHooks({hook});
        ASSERT_TRUE(runner.keepIn(journal, why)) << why;
        runner.take(upload("/a"));
        runner.take(upload("/b"));
        // The first try failed and waits: one retrying, one queued behind it.
        for (int i = 0; i < 6000 && HookJournal::read(journal).pending.begin()->second.attempts == 0; ++i)
            usleep(10000);
        const HookJournalState kept = HookJournal::read(journal);
        ASSERT_EQ(2u, kept.pending.size());
        EXPECT_EQ(1, kept.pending.begin()->second.attempts);
        EXPECT_EQ("exit status 4", kept.pending.begin()->second.error);
        for (const auto& [seq, delivery] : kept.pending) firstIds += delivery.event["event_id"].get<std::string>() + " ";
    }
    // The next run: the same deliveries, their ids, their order.
    std::ofstream(folder + "/open").close();
    hook.retryWaitSeconds = 1;
    {
        HookRunner runner(100, 1);
        runner.setHooks({hook});
        ASSERT_TRUE(runner.keepIn(journal, why)) << why;
        runner.waitIdle();
    }
    std::istringstream ran(read("ran"));
    std::string path, id, paths, ids;
    while (ran >> path >> id) {
        paths += path + " ";
        ids += id + " ";
    }
    EXPECT_EQ("/a /b ", paths);
    EXPECT_EQ(firstIds, ids);

    // A hook that keeps failing: its retries, then a dead letter, kept
    // over a compaction and counted.
    std::filesystem::remove(folder + "/open");
    hook.retries = 1;
    hook.retryWaitLimitSeconds = 1;
    {
        HookRunner runner(100, 1);
        runner.setHooks({hook});
        ASSERT_TRUE(runner.keepIn(journal, why)) << why;
        runner.take(upload("/dead"));
        runner.waitIdle();
    }
    HookJournalState state;
    HookJournal reopened;
    ASSERT_TRUE(reopened.open(journal, state, why)) << why;  // written anew
    reopened.close();
    state = HookJournal::read(journal);
    EXPECT_TRUE(state.pending.empty());
    ASSERT_EQ(1u, state.dead.size());
    EXPECT_EQ("/dead", state.dead.front().event["path"]);
    EXPECT_EQ(2, state.dead.front().attempts);
    EXPECT_EQ("exit status 4", state.dead.front().error);
    EXPECT_EQ(2, state.tally[5].delivered);
    EXPECT_EQ(1, state.tally[5].failed);
}

TEST(HookRunner, ATryIsBoundByItsTimeAndByItsCountOnlyWhenOneIsSet)
{
    struct Case {
        const char* what;
        int retries, retryFor, wait, limit;
        int attempts;
        long long since, now;
        long long next;  // -1: given up
    };
    const long long t = 1'800'000'000'000;  // ms: some time of a day
    const Case cases[] = {
        {"the first retry after its wait", 0, 86400, 1, 300, 1, t, t, t + 1000},
        {"the waits double up to their limit", 0, 86400, 1, 300, 4, t, t + 10'000, t + 18'000},
        {"the limit holds", 0, 86400, 1, 300, 40, t, t + 3'600'000, t + 3'900'000},
        {"no count: the hundredth retry within the day", 0, 86400, 1, 2, 100, t, t + 200'000, t + 202'000},
        {"the last try falls at the day's end", 0, 86400, 1, 300, 500, t, t + 86'300'000, t + 86'400'000},
        {"after the day: given up", 0, 86400, 1, 300, 501, t, t + 86'400'000, -1},
        {"a count set by hand still bounds", 3, 86400, 1, 300, 4, t, t + 8'000, -1},
        {"within the count", 3, 86400, 1, 300, 3, t, t + 4'000, t + 8'000},
        {"retryFor 0: never again", 0, 0, 1, 300, 1, t, t, -1},
        {"no time to start from: the count alone", 0, 10, 1, 300, 1000, 0, t, t + 300'000},
    };
    for (const Case& c : cases) {
        Hook hook;
        hook.retries = c.retries;
        hook.retryForSeconds = c.retryFor;
        hook.retryWaitSeconds = c.wait;
        hook.retryWaitLimitSeconds = c.limit;
        EXPECT_EQ(c.next, HookRunner::nextTryAt(hook, c.attempts, c.since, c.now)) << c.what;
    }
    // Where the time starts: a replay's time, else the event's.
    HookDelivery delivery;
    delivery.event = {{"time", "2027-01-15T08:00:00Z"}};
    EXPECT_EQ(t, HookRunner::boundStart(delivery));
    delivery.since = t + 5000;
    EXPECT_EQ(t + 5000, HookRunner::boundStart(delivery));
}

TEST(HookReplay, TheFilterTakesWhatItNamesAndNothingUnnamed)
{
    struct Case {
        const char* members;
        const char* refused;  // the member refused ("" none); null: taken
    };
    const Case cases[] = {
        {R"({"event_id":"e-1"})", nullptr},
        {R"({"hook":2,"event":"upload","from":"2027-01-15","until":"2027-01-15T09:00:00Z"})", nullptr},
        {R"({"hook":"2"})", nullptr},
        {R"({"all":true})", nullptr},
        {R"({})", ""},
        {R"({"all":false})", ""},
        {R"({"hook":"two"})", "hook"},
        {R"({"event":"uploaded"})", "event"},
        {R"({"from":"yesterday"})", "from"},
        {R"({"event_id":""})", "event_id"},
        {R"({"seq":1})", "seq"},
    };
    for (const Case& c : cases) {
        HookReplayFilter filter;
        std::string why, member;
        const bool taken = HookReplay::filterOf(nlohmann::json::parse(c.members), filter, why, member);
        EXPECT_EQ(c.refused == nullptr, taken) << c.members << ": " << why;
        if (c.refused != nullptr) {
            EXPECT_EQ(c.refused, member) << c.members;
        }
    }
    HookReplayFilter filter;
    std::string why, member;
    ASSERT_TRUE(HookReplay::filterOf(
        nlohmann::json::parse(R"({"hook":2,"event":"upload","from":"2027-01-15T08:00:00Z","until":"2027-01-15T09:00:00Z"})"),
        filter, why, member));
    HookDelivery delivery;
    delivery.hook = 2;
    delivery.event = {{"event", "upload"}, {"time", "2027-01-15T08:00:00Z"}, {"event_id", "e-1"}};
    EXPECT_TRUE(filter.matches(delivery));
    delivery.event["time"] = "2027-01-15T09:00:00Z";  // the range's end is not in it
    EXPECT_FALSE(filter.matches(delivery));
    delivery.event["time"] = "2027-01-15T08:59:59Z";
    delivery.hook = 3;
    EXPECT_FALSE(filter.matches(delivery));
    delivery.hook = 2;
    delivery.event["event"] = "download";
    EXPECT_FALSE(filter.matches(delivery));
}

TEST_F(HooksTest, ADeadLetterReplayedIsDeliveredUnderItsEventIdWhetherTheServerRunsOrNot)
{
    const std::string journal = folder + "/journal.jsonl";
    Hook hook = commandHook(script("gate.sh", "dir=$(dirname \"$0\")\n"
                                              "[ -e \"$dir/open\" ] || exit 4\n"
                                              "echo \"$ORVA_PATH $ORVA_EVENT_ID\" >> \"$dir/ran\"\n"));
    hook.retryForSeconds = 0;  // given up at the first failure
    std::string why;
    std::map<std::string, std::string> idOf;  // by path
    {
        HookRunner runner(100, 1);
        runner.setHooks({hook});
        ASSERT_TRUE(runner.keepIn(journal, why)) << why;
        for (const char* path : {"/a", "/b", "/c"}) runner.take(upload(path));
        runner.waitIdle();
        HookJournalState state = HookJournal::read(journal);
        ASSERT_EQ(3u, state.dead.size());
        for (const HookDelivery& dead : state.dead) idOf[dead.event["path"]] = dead.event["event_id"];
        // Nothing named replays nothing.
        EXPECT_TRUE(runner.replay(HookReplayFilter()).empty());

        // One, by its event's id, while the server runs.
        std::ofstream(folder + "/open").close();
        HookReplayFilter one;
        one.eventId = idOf["/a"];
        const std::vector<HookDelivery> replayed = runner.replay(one);
        ASSERT_EQ(1u, replayed.size());
        EXPECT_EQ(idOf["/a"], replayed[0].event["event_id"]);
        runner.waitIdle();
        EXPECT_EQ("/a " + idOf["/a"] + "\n", read("ran"));
        state = HookJournal::read(journal);
        EXPECT_EQ(2u, state.dead.size());
        EXPECT_EQ(1, state.tally[5].delivered);
        EXPECT_EQ(2, state.tally[5].failed);
        // Again: it is no dead letter any more.
        EXPECT_TRUE(runner.replay(one).empty());
    }
    // The others with no server running (the command's way), delivered at
    // the next start.
    HookReplayFilter all;
    all.all = true;
    std::vector<HookDelivery> replayed;
    ASSERT_TRUE(HookReplay::replayKept(journal, all, 1, replayed, why)) << why;
    ASSERT_EQ(2u, replayed.size());
    HookJournalState state = HookJournal::read(journal);
    EXPECT_TRUE(state.dead.empty());
    EXPECT_EQ(2u, state.pending.size());
    EXPECT_EQ(0, state.tally[5].failed);
    {
        HookRunner runner(100, 1);
        runner.setHooks({hook});
        ASSERT_TRUE(runner.keepIn(journal, why)) << why;
        runner.waitIdle();
    }
    EXPECT_EQ("/a " + idOf["/a"] + "\n/b " + idOf["/b"] + "\n/c " + idOf["/c"] + "\n", read("ran"));
    state = HookJournal::read(journal);
    EXPECT_TRUE(state.dead.empty() && state.pending.empty());
    EXPECT_EQ(3, state.tally[5].delivered);
}

TEST(HookJournalState, ACutLastLineAndStrayMarksChangeNothingAndACompactionKeepsTheCounts)
{
    char pattern[] = "/tmp/orva-journal-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string path = folder + "/journal.jsonl";
    {
        std::ofstream file(path);
        for (int seq = 1; seq <= 5000; ++seq) {
            file << nlohmann::json{{"add", seq}, {"hook", 1}, {"lane", "1/n/1"}, {"event", {{"event_id", "x"}}}}.dump()
                 << "\n";
            if (seq != 3) file << nlohmann::json{{"done", seq}, {"attempts", 1}}.dump() << "\n";
        }
        file << "{\"done\": 999999}\n";     // a mark of nothing
        file << "{\"add\": 6000, \"hook\""; // a line a crash cut
    }
    HookJournalState state = HookJournal::read(path);
    ASSERT_EQ(1u, state.pending.size());
    EXPECT_EQ(3, state.pending.begin()->first);
    EXPECT_EQ(4999, state.tally[1].delivered);
    EXPECT_TRUE(state.wantsCompaction());
    HookJournal journal;
    std::string why;
    ASSERT_TRUE(journal.open(path, state, why)) << why;
    journal.append({{"done", 3}, {"attempts", 2}});
    journal.sync();
    journal.close();
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
    state = HookJournal::read(path);
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(5000, state.tally[1].delivered);
    std::filesystem::remove_all(folder);
}

TEST_F(HooksTest, AfterHooksTakeOnlyTheirKindsAndAReloadChangesWhich)
{
    HookRunner runner(4, 1);
    Hook saying = commandHook(script("say.sh", "echo \"$ORVA_EVENT\" >> \"$(dirname \"$0\")/ran\"\n"));
    saying.events = {EventKind::MKDIR};
    // A pre-hook of uploads makes no after-hook of them.
    Hook gating = commandHook(script("allow.sh", "exit 0\n"));
    gating.pre = "upload";
    runner.setHooks({saying, gating});
    Event made = upload("/in");
    made.kind = EventKind::MKDIR;
    runner.take(upload());
    runner.take(made);
    runner.waitIdle();
    EXPECT_EQ("mkdir\n", read("ran"));

    saying.events = {EventKind::LOGIN, EventKind::UPLOAD};
    runner.setHooks({saying});
    runner.take(made);
    runner.take(upload());
    runner.waitIdle();
    EXPECT_EQ("mkdir\nupload\n", read("ran"));

    runner.setHooks({});
    runner.take(upload());
    runner.waitIdle();
    EXPECT_EQ("mkdir\nupload\n", read("ran"));
}

TEST(LeftOutTally, AFloodOfLeftOutHooksIsToldOnceAPeriodWithEveryHookCounted)
{
    // Each step: hooks left out, when (seconds), what the record due then
    // tells (0: no record).
    struct Step {
        std::size_t count;
        double now;
        std::size_t told;
    };
    const Step steps[] = {
        {2, 100.0, 2},  // the first is told at once
        {1, 100.1, 0},  {3, 100.5, 0}, {1, 100.99, 0},  // a flood within the period: gathered
        {1, 101.0, 6},  // the next due tells them with its own
        {1, 101.2, 0},  // waits through a quiet time
        {2, 105.0, 3},  // for the next one left out
        {4, 105.5, 0},
        {1, 109.0, 5},
    };
    LeftOutTally tally;
    std::size_t total = 0;
    std::size_t leftOut = 0;
    std::size_t records = 0;
    for (const Step& step : steps) {
        leftOut += step.count;
        const std::size_t told = tally.add(step.count, step.now);
        EXPECT_EQ(step.told, told) << "at " << step.now;
        total += told;
        if (told > 0) ++records;
    }
    EXPECT_EQ(leftOut, total);  // every hook left out is in a record
    EXPECT_EQ(4u, records);
}

TEST_F(HooksTest, PreHooksGateTheirActsAndATimeOutMeansWhatTheHookSays)
{
    HookRunner runner(4, 1);
    Hook refusing = commandHook(script("refuse.sh", "exit 1\n"));
    refusing.pre = "upload";
    refusing.path = "/refuse/*";
    Hook hanging = commandHook(script("hang.sh", "sleep 600\n"), 1);
    hanging.id = 6;
    hanging.pre = "upload";
    hanging.path = "/slow/*";
    Hook lenient = hanging;
    lenient.id = 7;
    lenient.path = "/lenient/*";
    lenient.allowOnTimeout = true;
    runner.setHooks({refusing, hanging, lenient});
    EXPECT_TRUE(runner.gates(EventKind::UPLOAD));
    EXPECT_FALSE(runner.gates(EventKind::LOGIN));
    std::string reason;
    EXPECT_FALSE(runner.allows(upload("/refuse/a"), reason));
    EXPECT_EQ("hook 5 refused", reason);
    EXPECT_FALSE(runner.allows(upload("/slow/a"), reason));
    EXPECT_EQ("hook 6 timed out", reason);
    EXPECT_TRUE(runner.allows(upload("/lenient/a"), reason));
    EXPECT_TRUE(runner.allows(upload("/elsewhere/a"), reason));
    // A pre-hook is never queued as an after-hook.
    runner.take(upload("/refuse/a"));
    runner.waitIdle();
}
