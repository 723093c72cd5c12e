// The hooks: which events a hook takes, the hooks file's rows kept and
// refused, a command's environment, input, failure and time-out, the
// signature and its secret, and the runner's queue and pre-hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <win32/path.h>

#include "../../metrics/FtpMetrics.h"
#include "../HookAction.h"
#include "../HookFields.h"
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

TEST_F(HooksTest, ACommandGetsTheEventInItsEnvironmentAndInputAndIsJudgedByItsExit)
{
    const Hook saving = commandHook(
        script("save.sh", "cat > \"$(dirname \"$0\")/input\"\n"
                          "echo \"$ORVA_EVENT $ORVA_PATH $ORVA_BYTES $HOME\" > \"$(dirname \"$0\")/env\"\n"
                          "echo said\n"));
    HookAction::Outcome outcome = HookAction::run(saving, upload());
    EXPECT_EQ(HookAction::Result::OK, outcome.result) << outcome.detail;
    EXPECT_EQ("said\n", outcome.output);
    // Nothing of this process's environment but what the event gives.
    EXPECT_EQ("upload /in/a.txt 7 \n", read("env"));
    EXPECT_EQ(orva3::session::toJson(upload()) + "\n", read("input"));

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

TEST_F(HooksTest, AFullQueueLeavesWorkOutAndCountsItWhileTheRestRuns)
{
    HookRunner runner(1, 1);
    runner.setHooks({commandHook(script("slow.sh", "touch \"$(dirname \"$0\")/started\"\n"
                                                   "while [ ! -e \"$(dirname \"$0\")/release\" ]; do sleep 0.02; done\n"
                                                   "echo x >> \"$(dirname \"$0\")/ran\"\n"))});
    const auto leftOut = [] {
        return FtpMetrics::registry().series("orva_ftpd_hook_queue_full_total", {}).get();
    };
    const std::int64_t before = leftOut();
    runner.take(upload());
    ASSERT_TRUE(waitFor("started"));
    runner.take(upload());  // queued behind the busy worker
    runner.take(upload());  // no room
    EXPECT_EQ(before + 1, leftOut());
    std::ofstream(folder + "/release").close();
    runner.waitIdle();
    EXPECT_EQ("x\nx\n", read("ran"));
    // Another kind, another account: not this hook's.
    Event other = upload();
    other.kind = EventKind::DOWNLOAD;
    runner.take(other);
    runner.waitIdle();
    EXPECT_EQ("x\nx\n", read("ran"));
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
