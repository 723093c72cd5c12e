// The web console's administrators in a data folder of the test's own:
// added, listed and removed through dat/console-admins.txt (mode 0600, no
// password in it), refusals that change nothing, and the login's check of
// the password and of a second factor's codes, made by liboath for the
// times around a fixed now.
#include <gtest/gtest.h>

#include <liboath/oath.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../ConsoleAdmins.h"
#include "../RoleRights.h"

namespace {

// 1767225600 / 30 is 58907520 with nothing over, so one STEP more or less lands on the start of
// the neighbouring step. The checks are given this time instead of the clock's, which keeps the
// expected step numbers fixed.
const std::time_t NOW = 1767225600;  // a step's start: 2026-01-01 00:00:00 UTC
constexpr unsigned STEP = 30;

// The six-digit code an authenticator app shows at the time for the key.
std::string codeAt(const std::string& secret, std::time_t time)
{
    // oath_base32_decode() allocates the key's bytes and the caller owns them, hence the free()
    // below.
    char* key = nullptr;
    std::size_t length = 0;
    // EXPECT_ rather than ASSERT_, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(OATH_OK, oath_base32_decode(secret.data(), secret.size(), &key, &length));
    // Six digits and the closing zero byte.
    char code[7] = "";
    EXPECT_EQ(OATH_OK, oath_totp_generate(key, length, time, STEP, 0, 6, code));
    std::free(key);
    return code;
}

// Fixture that gives each case a fresh folder with an empty dat folder in it and deletes it
// afterwards. listed() and admin() go through ConsoleAdmins::list() at each call, so an Admin kept
// in a variable is a snapshot: after a change a case has to ask again to see it. fileText() goes
// past ConsoleAdmins and shows the bytes on disk.
class ConsoleAdminsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the chosen name over the six X, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orva_console_admins_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        ASSERT_EQ(0, mkdir((folder + "/dat").c_str(), 0700));
        // ConsoleAdmins is given the folder with a drive letter, while the tests look at the plain
        // path. Both must lead to the same file: /tmp/x is passed as C:/tmp/x.
        dataDir = "C:" + folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Read in binary, so that comparisons before and after a refused change are byte for byte. A
    // file that does not open gives an empty text, not a failure.
    std::string fileText() const
    {
        std::ifstream file(folder + "/dat/console-admins.txt", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::vector<ConsoleAdmins::Admin> listed() const
    {
        std::vector<ConsoleAdmins::Admin> admins;
        const AdminOutcome outcome = ConsoleAdmins::list(dataDir, admins);
        EXPECT_TRUE(outcome.done()) << outcome.refusal->what();
        return admins;
    }
    void add(const std::string& name, const std::string& password)
    {
        // The password goes in as a function to call, not as a text, so add() can refuse a name
        // before asking for one. The ASSERT_ below leaves this helper alone; the calling test goes
        // on.
        const AdminOutcome outcome = ConsoleAdmins::add(dataDir, name, [password] { return password; });
        ASSERT_TRUE(outcome.done()) << outcome.refusal->what();
    }
    ConsoleAdmins::Admin admin(const std::string& name) const
    {
        for (const ConsoleAdmins::Admin& each : listed())
            if (each.name == name) return each;
        // An unknown name is recorded as a failure, and the test goes on with an Admin of default
        // values.
        ADD_FAILURE() << "no administrator " << name;
        return {};
    }

    std::string folder;
    std::string dataDir;
};

}  // namespace

TEST_F(ConsoleAdminsTest, AddListAndRemoveThroughAFileOfTheOwnersAlone)
{
    EXPECT_TRUE(listed().empty());  // no file yet: nobody
    add("alice", "first secret");
    add("bob.ops-2_x", "second secret");

    const auto admins = listed();
    ASSERT_EQ(2u, admins.size());
    EXPECT_EQ("alice", admins[0].name);
    EXPECT_EQ("bob.ops-2_x", admins[1].name);
    // rfind() with position 0 can match at the very start alone, so 0 means "begins with". $y$ is
    // the crypt prefix of yescrypt.
    EXPECT_EQ(0, admins[0].hash.rfind("$y$", 0)) << admins[0].hash;
    EXPECT_NE(admins[0].hash, admins[1].hash);
    EXPECT_TRUE(admins[0].secret.empty());

    struct stat status {};
    ASSERT_EQ(0, stat((folder + "/dat/console-admins.txt").c_str(), &status));
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode has to be
    // exactly 0600.
    EXPECT_EQ(0600u, status.st_mode & 07777);
    const std::string text = fileText();
    EXPECT_EQ(std::string::npos, text.find("first secret"));
    EXPECT_EQ(std::string::npos, text.find("second secret"));
    // No file with the .new ending may be left beside the real one once the changes have returned.
    EXPECT_FALSE(std::filesystem::exists(folder + "/dat/console-admins.txt.new"));

    ASSERT_TRUE(ConsoleAdmins::remove(dataDir, "alice").done());
    ASSERT_EQ(1u, listed().size());
    EXPECT_EQ("bob.ops-2_x", listed()[0].name);
}

TEST_F(ConsoleAdminsTest, RefusedChangesNameTheirFieldAndLeaveTheFileAsItWas)
{
    add("alice", "first secret");
    const std::string before = fileText();
    bool asked = false;
    // Notes whether it was called, which is how the check after the loop knows that the refusals
    // came first.
    const auto password = [&asked] {
        asked = true;
        return std::string("never used");
    };
    struct Case {
        const char* what;
        AdminOutcome outcome;
        AdminRefusal kind;
    };
    std::string secret;
    // The calls run while this array is being filled, one after another from the top. By the time
    // the loop starts all the attempts are made, so the one comparison of the file at the end
    // covers them together.
    const Case cases[] = {
        {"a name taken", ConsoleAdmins::add(dataDir, "alice", password), AdminRefusal::TAKEN},
        {"an empty name", ConsoleAdmins::add(dataDir, "", password), AdminRefusal::INPUT},
        {"a colon in the name", ConsoleAdmins::add(dataDir, "eve:x", password), AdminRefusal::INPUT},
        {"a slash in the name", ConsoleAdmins::add(dataDir, "../eve", password), AdminRefusal::INPUT},
        {"a name of 65", ConsoleAdmins::add(dataDir, std::string(65, 'a'), password), AdminRefusal::INPUT},
        {"a removal of nobody", ConsoleAdmins::remove(dataDir, "bob"), AdminRefusal::UNKNOWN},
        {"a factor for nobody", ConsoleAdmins::enrolTotp(dataDir, "bob", secret), AdminRefusal::UNKNOWN},
    };
    for (const Case& c : cases) {
        // ASSERT_, because a change that went through has no refusal for the next lines to read.
        ASSERT_FALSE(c.outcome.done()) << c.what;
        EXPECT_EQ(c.kind, c.outcome.refusal->kind) << c.what;
        EXPECT_EQ("name", c.outcome.refusal->field) << c.what;
    }
    EXPECT_FALSE(asked);  // refused before anyone is asked for a password
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(before, fileText());
    // A name of 64 is the longest taken.
    add(std::string(64, 'a'), "third secret");
}

TEST_F(ConsoleAdminsTest, APasswordAloneLogsInOnlyWhenRight)
{
    add("alice", "first secret");
    long long step = 0;
    EXPECT_EQ(ConsoleAdmins::Check::RIGHT, ConsoleAdmins::check(admin("alice"), "first secret", "", NOW, step));
    // -1 says that no code took part in the login. step starts at 0, so the value must have been
    // written by check().
    EXPECT_EQ(-1, step);
    // Nothing, one character short, one blank too many, and one letter in another case: the
    // password is neither trimmed nor folded.
    for (const char* wrong : {"", "first secre", "first secret ", "First secret"})
        EXPECT_EQ(ConsoleAdmins::Check::WRONG_PASSWORD, ConsoleAdmins::check(admin("alice"), wrong, "", NOW, step))
            << wrong;
}

TEST_F(ConsoleAdminsTest, ASecondFactorTakesTheCodeOfNowOrOneStepAside)
{
    add("alice", "first secret");
    std::string secret;
    ASSERT_TRUE(ConsoleAdmins::enrolTotp(dataDir, "alice", secret).done());
    ASSERT_EQ(32u, secret.size());  // 160 bits in base32
    EXPECT_EQ(secret, admin("alice").secret);
    EXPECT_NE(std::string::npos, ConsoleAdmins::totpAddress("alice", secret, "ORVA").find("secret=" + secret));
    std::string again;
    ASSERT_TRUE(ConsoleAdmins::enrolTotp(dataDir, "alice", again).done());
    EXPECT_NE(secret, again);  // a new enrolment, a new key
    // The second enrolment replaced the first key, so the codes below have to be made from the new
    // one.
    secret = again;

    // One snapshot serves all the cases, since check() works on the Admin it is handed. It has to
    // be taken after the last enrolment or it would hold the old key.
    const ConsoleAdmins::Admin alice = admin("alice");
    // 1767225600 / 30 = 58907520; the code of the step before must therefore report 58907519 and
    // the one after 58907521.
    const long long nowStep = NOW / STEP;
    struct Case {
        const char* what;
        std::string password;
        std::string code;
        ConsoleAdmins::Check check;
        long long step;
    };
    const std::string current = codeAt(secret, NOW);
    // On success step names the step whose code matched, not simply the current one; on any other
    // result it is -1. The last case shows the order of the checks: a wrong password is reported
    // as such even when the code is right. A missing code has its own result, so a login page can
    // ask for it.
    const Case cases[] = {
        {"the code of now", "first secret", current, ConsoleAdmins::Check::RIGHT, nowStep},
        {"the step before", "first secret", codeAt(secret, NOW - STEP), ConsoleAdmins::Check::RIGHT, nowStep - 1},
        {"the step after", "first secret", codeAt(secret, NOW + STEP), ConsoleAdmins::Check::RIGHT, nowStep + 1},
        {"two steps back", "first secret", codeAt(secret, NOW - 2 * STEP), ConsoleAdmins::Check::WRONG_CODE, -1},
        {"an hour off", "first secret", codeAt(secret, NOW + 3600), ConsoleAdmins::Check::WRONG_CODE, -1},
        {"no code", "first secret", "", ConsoleAdmins::Check::CODE_NEEDED, -1},
        {"five digits", "first secret", current.substr(1), ConsoleAdmins::Check::WRONG_CODE, -1},
        {"seven digits", "first secret", current + "0", ConsoleAdmins::Check::WRONG_CODE, -1},
        {"the right code, a wrong password", "wrong", current, ConsoleAdmins::Check::WRONG_PASSWORD, -1},
    };
    for (const Case& c : cases) {
        // Set anew for each case to a value none of them expects, so a step that check() failed to
        // write would be noticed.
        long long step = 0;
        EXPECT_EQ(c.check, ConsoleAdmins::check(alice, c.password, c.code, NOW, step)) << c.what;
        EXPECT_EQ(c.step, step) << c.what;
    }

    ASSERT_TRUE(ConsoleAdmins::dropTotp(dataDir, "alice").done());
    long long step = 0;
    // Asks for the Admin again, because the snapshot above still carries the key and would get
    // CODE_NEEDED.
    EXPECT_EQ(ConsoleAdmins::Check::RIGHT, ConsoleAdmins::check(admin("alice"), "first secret", "", NOW, step));
}

TEST_F(ConsoleAdminsTest, EveryChangeOfPasswordOrFactorGivesANewStamp)
{
    add("alice", "first secret");
    add("bob", "second secret");
    const std::string bobBefore = ConsoleAdmins::stamp(admin("bob"));
    // Keeps each stamp seen so far, so a new one is compared with the whole past and not just with
    // its predecessor. That matters for the last change: dropping the factor brings back the same
    // password hash and the same lack of a key as before the enrolments, so a stamp made from
    // those two alone would repeat.
    std::vector<std::string> stamps {ConsoleAdmins::stamp(admin("alice"))};
    std::string secret;
    // These are functions and not outcomes, so each change runs inside the loop and its stamp can
    // be read before the next one is made.
    const std::function<AdminOutcome()> changes[] = {
        [&] { return ConsoleAdmins::changePassword(dataDir, "alice", [] { return std::string("new secret"); }); },
        // The same password again is a change all the same: a new salt.
        [&] { return ConsoleAdmins::changePassword(dataDir, "alice", [] { return std::string("new secret"); }); },
        [&] { return ConsoleAdmins::enrolTotp(dataDir, "alice", secret); },
        [&] { return ConsoleAdmins::enrolTotp(dataDir, "alice", secret); },
        [&] { return ConsoleAdmins::dropTotp(dataDir, "alice"); },
    };
    for (const auto& change : changes) {
        ASSERT_TRUE(change().done());
        const std::string now = ConsoleAdmins::stamp(admin("alice"));
        for (const std::string& earlier : stamps) EXPECT_NE(earlier, now);
        stamps.push_back(now);
    }
    // The changes rewrote the file that holds both administrators, yet bob's stamp must stay, or
    // an edit of one would count as an edit of the other.
    EXPECT_EQ(bobBefore, ConsoleAdmins::stamp(admin("bob")));  // nobody else's
    long long step = 0;
    EXPECT_EQ(ConsoleAdmins::Check::RIGHT, ConsoleAdmins::check(admin("alice"), "new secret", "", NOW, step));
    EXPECT_EQ(ConsoleAdmins::Check::WRONG_PASSWORD, ConsoleAdmins::check(admin("alice"), "first secret", "", NOW, step));
    EXPECT_EQ(AdminRefusal::UNKNOWN,
              ConsoleAdmins::changePassword(dataDir, "carol", [] { return std::string("x"); }).refusal->kind);
}

TEST_F(ConsoleAdminsTest, AFileOfThreeFieldsStillReadsAndTakesItsMarkAtTheNextChange)
{
    add("alice", "first secret");
    const std::string hash = admin("alice").hash;
    // Replaces the whole file with a line of name, hash and an empty third field. The stream is a
    // temporary, so it is flushed and closed at the end of this statement, before listed() reads
    // the file.
    std::ofstream(folder + "/dat/console-admins.txt", std::ios::binary | std::ios::trunc) << "alice:" << hash << ":\n";
    ASSERT_EQ(1u, listed().size());
    EXPECT_TRUE(admin("alice").mark.empty());
    std::string secret;
    ASSERT_TRUE(ConsoleAdmins::enrolTotp(dataDir, "alice", secret).done());
    // The change that stores a key also gives the line its missing mark of 32 characters; the hash
    // stays, so the password still holds.
    EXPECT_EQ(32u, admin("alice").mark.size());
    EXPECT_EQ(hash, admin("alice").hash);
}

TEST_F(ConsoleAdminsTest, AKeyConfirmedAtThePageComesWithRecoveryCodesEachTakenOnce)
{
    add("alice", "first secret");
    const std::string key = ConsoleAdmins::newTotpKey();
    ASSERT_EQ(32u, key.size());
    EXPECT_TRUE(admin("alice").secret.empty());  // shown, not stored
    long long step = -1;
    // Tests a code against a key that belongs to nobody yet. This lets a page confirm that the app
    // shows the right codes before setTotp() stores the key.
    EXPECT_TRUE(ConsoleAdmins::codeMatches(key, codeAt(key, NOW), NOW, step));
    EXPECT_EQ(NOW / STEP, step);
    EXPECT_FALSE(ConsoleAdmins::codeMatches(key, codeAt(key, NOW + 3600), NOW, step));

    std::vector<std::string> codes;
    // Stores the key and hands out the recovery codes. This is the place to get them in the clear,
    // since the file does not hold them so.
    ASSERT_TRUE(ConsoleAdmins::setTotp(dataDir, "alice", key, codes).done());
    ASSERT_EQ(ConsoleAdmins::RECOVERY_CODES, codes.size());
    EXPECT_EQ(key, admin("alice").secret);
    const std::string text = fileText();
    for (const std::string& code : codes) {
        EXPECT_EQ(std::string::npos, text.find(code));
        // A code is two groups of five with a sign between them at position 5. Joining positions 0
        // to 4 with those from 6 on gives the ten characters without it, and that form may not be
        // in the file either.
        EXPECT_EQ(std::string::npos, text.find(code.substr(0, 5) + code.substr(6)));
    }

    // Taken once, whatever its case and blanks; another's code is nobody's.
    std::string typed = codes[3];
    // Raises a to z and leaves digits and the separator alone: 'b' - 'a' + 'A' is 'B'.
    for (char& c : typed) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_TRUE(ConsoleAdmins::useRecoveryCode(dataDir, "alice", " " + typed + " ").done());
    // The same code in its original spelling. It was spent in capitals with blanks around it, so
    // both spellings have to lead to one entry.
    const AdminOutcome again = ConsoleAdmins::useRecoveryCode(dataDir, "alice", codes[3]);
    ASSERT_FALSE(again.done());
    EXPECT_EQ(AdminRefusal::UNKNOWN, again.refusal->kind);
    EXPECT_FALSE(ConsoleAdmins::useRecoveryCode(dataDir, "alice", "aaaaa-aaaaa").done());
    // One fewer and no more: the two refused attempts used up nothing.
    EXPECT_EQ(ConsoleAdmins::RECOVERY_CODES - 1, admin("alice").recovery.size());

    // A key from the admin command, or none, leaves no recovery code.
    std::string secret;
    ASSERT_TRUE(ConsoleAdmins::enrolTotp(dataDir, "alice", secret).done());
    EXPECT_TRUE(admin("alice").recovery.empty());
    // codes[0] was never used, so it is refused because the new enrolment cleared the list, not
    // because it was spent.
    EXPECT_FALSE(ConsoleAdmins::useRecoveryCode(dataDir, "alice", codes[0]).done());
}

TEST_F(ConsoleAdminsTest, AnOlderProgramsLinesReadAsFullEnabledAdministratorsAtVersionZero)
{
    {
        // The inner block closes the file before it is listed.
        std::ofstream file(folder + "/dat/console-admins.txt", std::ios::binary);
        // Both lines end before the role, the state and the version, so these have to be filled in
        // on reading. The second line has a fourth field, which the first leaves empty.
        file << "old3:$y$hash::\nold5:$y$hash::abcd:\n";
    }
    const auto admins = listed();
    ASSERT_EQ(2u, admins.size());
    for (const ConsoleAdmins::Admin& each : admins) {
        EXPECT_EQ("full", each.role) << each.name;
        EXPECT_TRUE(each.enabled) << each.name;
        EXPECT_EQ(0, each.version) << each.name;
    }
    // Its next write gives each its fields; the one edited moves on.
    ConsoleAdmins::Change change;
    change.role = "read-only";
    ASSERT_TRUE(ConsoleAdmins::change(dataDir, "old5", change).done());
    EXPECT_EQ(0, admin("old3").version);
    EXPECT_EQ(1, admin("old5").version);
    // The line nobody edited is written out in full all the same: three empty fields after the
    // hash, then role, state and version. Its version stays 0, so being rewritten does not count
    // as an edit.
    EXPECT_NE(std::string::npos, fileText().find("old3:$y$hash::::full:enabled:0\n")) << fileText();
}

// Each role as given, and as the file keeps it, against the permission
// each write of the admin API's route groups needs.
TEST_F(ConsoleAdminsTest, EachRoleHoldsItsPermissionsAndTheFileKeepsThem)
{
    add("root", "root secret");
    struct Case {
        const char* name;
        const char* role;
        std::vector<std::string> permissions;
        std::vector<std::string> writable;
    };
    const std::vector<std::string> all = RoleRights::permissions();
    // The vectors are compared place by place, so the order counts. held() does not keep the order
    // given: guard is added with hooks, bans and must hold bans, hooks.
    const Case cases[] = {
        {"everything", "full", {}, all},
        {"helpdesk", "accounts-and-shares", {}, {"accounts", "groups", "shares"}},
        {"auditor", "read-only", {}, {}},
        {"guard", "custom", {"hooks", "bans"}, {"bans", "hooks"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ConsoleAdmins::add(dataDir, c.name, [] { return std::string("pw"); }, c.role, c.permissions).done())
            << c.name;
        const ConsoleAdmins::Admin kept = admin(c.name);
        EXPECT_EQ(c.role, kept.role) << c.name;
        EXPECT_EQ(c.writable, RoleRights::held(kept.role, kept.permissions)) << c.name;
        for (const std::string& group : all) {
            const std::string path = "/" + group + "/x";
            // The expected answer comes from the table: helpdesk may PATCH /shares/x but not
            // /bans/x. The GET below has to pass for each role, the auditor without a single
            // permission included.
            const bool may = std::find(c.writable.begin(), c.writable.end(), group) != c.writable.end();
            EXPECT_EQ(may, RoleRights::permits(kept.role, kept.permissions, RoleRights::neededFor("PATCH", path)))
                << c.name << " " << group;
            EXPECT_TRUE(RoleRights::permits(kept.role, kept.permissions, RoleRights::neededFor("GET", path)))
                << c.name << " reads " << group;
        }
        // The backup holds every hash and wrapped secret: full alone reads
        // it, and full alone restores one.
        const bool full = c.writable == all;
        EXPECT_EQ(full, RoleRights::permits(kept.role, kept.permissions, RoleRights::neededFor("GET", "/backup")))
            << c.name;
        EXPECT_EQ(full, RoleRights::permits(kept.role, kept.permissions, RoleRights::neededFor("POST", "/restore")))
            << c.name;
    }
    // A role that is none, a named role with a list, a custom one with an
    // unknown or no permission: refused at their field, nothing written.
    const std::string before = fileText();
    const auto password = [] { return std::string("pw"); };
    EXPECT_EQ("role", ConsoleAdmins::add(dataDir, "x", password, "root").refusal->field);
    EXPECT_EQ("permissions", ConsoleAdmins::add(dataDir, "x", password, "full", {"bans"}).refusal->field);
    EXPECT_EQ("permissions", ConsoleAdmins::add(dataDir, "x", password, "custom", {"files"}).refusal->field);
    EXPECT_EQ("permissions", ConsoleAdmins::add(dataDir, "x", password, "custom", {}).refusal->field);
    EXPECT_EQ(before, fileText());
}

TEST_F(ConsoleAdminsTest, TheLastEnabledFullAdministratorStays)
{
    add("root", "root secret");
    add("other", "other secret");
    ConsoleAdmins::Change demote;
    demote.role = "read-only";
    // Leaves root as the one enabled full administrator. That this demotion succeeds shows that
    // the rule guards the last one, not each of them.
    ASSERT_TRUE(ConsoleAdmins::change(dataDir, "other", demote).done());
    const std::string before = fileText();
    ConsoleAdmins::Change off;
    off.enabled = false;
    // The three ways to lose the last one: removal, a lesser role, and being disabled. Each is
    // refused at the field "role", even where the role itself was not to change. As the array is
    // filled before the loop, the file comparison below covers all three.
    const AdminOutcome refused[] = {ConsoleAdmins::remove(dataDir, "root"), ConsoleAdmins::change(dataDir, "root", demote),
                                    ConsoleAdmins::change(dataDir, "root", off)};
    for (const AdminOutcome& outcome : refused) {
        ASSERT_FALSE(outcome.done());
        EXPECT_EQ(AdminRefusal::INPUT, outcome.refusal->kind);
        EXPECT_EQ("role", outcome.refusal->field);
    }
    EXPECT_EQ(before, fileText());
    // With another full one, either may go.
    ConsoleAdmins::Change promote;
    promote.role = "full";
    // other is full again, so root can now be disabled and later removed.
    ASSERT_TRUE(ConsoleAdmins::change(dataDir, "other", promote).done());
    EXPECT_TRUE(ConsoleAdmins::change(dataDir, "root", off).done());
    std::time_t now = NOW;
    long long step = 0;
    // That an account is disabled is told to someone who knows its password; with a wrong one the
    // answer is WRONG_PASSWORD, as for an enabled account.
    EXPECT_EQ(ConsoleAdmins::Check::DISABLED, ConsoleAdmins::check(admin("root"), "root secret", "", now, step));
    EXPECT_EQ(ConsoleAdmins::Check::WRONG_PASSWORD, ConsoleAdmins::check(admin("root"), "wrong", "", now, step));
    EXPECT_TRUE(ConsoleAdmins::remove(dataDir, "root").done());
}

TEST_F(ConsoleAdminsTest, EveryEditMovesTheVersionOnAndAStaleOneChangesNothing)
{
    add("root", "root secret");
    add("bob", "bob secret");
    // A newly added administrator starts at 1, while a line without a version reads as 0.
    EXPECT_EQ(1, admin("bob").version);
    ConsoleAdmins::Change change;
    change.role = "read-only";
    // The version an edit was based on. It must equal the stored one, which then goes up by one: 1
    // becomes 2 here, and the password change made against 2 leads to 3.
    change.version = 1;
    ASSERT_TRUE(ConsoleAdmins::change(dataDir, "bob", change).done());
    EXPECT_EQ(2, admin("bob").version);
    EXPECT_EQ(1, admin("root").version);  // an edit of another leaves it
    ASSERT_TRUE(ConsoleAdmins::changePassword(dataDir, "bob", [] { return std::string("new"); }, 2).done());
    EXPECT_EQ(3, admin("bob").version);

    const std::string before = fileText();
    // bob is at 3, and these edits come with 1, 2, 2 and 0. The 0 is compared like any other
    // number, as it is the version of an older line and does not mean "no version given".
    const AdminOutcome stale[] = {
        ConsoleAdmins::change(dataDir, "bob", change),  // still says 1
        ConsoleAdmins::remove(dataDir, "bob", 2),
        ConsoleAdmins::changePassword(dataDir, "bob", [] { return std::string("other"); }, 2),
        ConsoleAdmins::dropTotp(dataDir, "bob", 0),
    };
    for (const AdminOutcome& outcome : stale) {
        ASSERT_FALSE(outcome.done());
        EXPECT_EQ(AdminRefusal::STALE, outcome.refusal->kind);
        // The refusal carries the current version as its status, so a caller can tell how far on
        // the record is without reading the message.
        EXPECT_EQ(3, outcome.refusal->status);
        EXPECT_NE(std::string::npos, std::string(outcome.refusal->what()).find("at version 3")) << outcome.refusal->what();
    }
    EXPECT_EQ(before, fileText());
    // With the version that is current the removal goes through, so it was the number alone that
    // stopped the one above.
    EXPECT_TRUE(ConsoleAdmins::remove(dataDir, "bob", 3).done());
}
