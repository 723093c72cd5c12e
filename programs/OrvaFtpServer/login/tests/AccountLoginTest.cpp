// The login every protocol makes, driven by a protocol of a few lines that
// is not FTP: what it answers for each kind of account, what it writes and
// scores, the session limit it holds, and the home it opens.
#include <gtest/gtest.h>
#include <liboath/oath.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <win32/path.h>

#include "../../services/AccountActivity.h"
#include "../../services/ProgramGlobals.h"
#include "../../records/AccountPassword.h"
#include "../../records/TotpKey.h"
#include "../AccountLogin.h"
#include "../ShareOwner.h"
#include "orva3/session/SessionFiles.h"

namespace {

const char* const PASSWORD = "right-one";
// A client's public key, and its fingerprint as SSH proves it.
const char* const KEY_LINE = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAINYic2sIfHoBP3I9RO8/Slt+PmH7urrGAAalU+yC7rWi steps";
const char* const KEY_FINGERPRINT = "SHA256:w2PJtUOC86DGSgICZxYYx7oYXFRJTd2cCDihudslkwE";

// A protocol's session as far as the login goes: it asks, keeps what an
// accepted login gives, and tells what happened in a word.
class TestProtocol : public LoginParty {
public:
    std::string logIn(const std::string& user, const std::string& password, const std::string& address = "127.0.0.1",
                      bool tls = false)
    {
        request.user = user;
        request.password = password;
        request.shownPassword = password;
        request.address = address;
        request.port = 40000;
        request.tls = tls;
        request.listener = "test";
        AccountLogin::Outcome outcome = AccountLogin::logIn(request, seat, *this);
        endedBy = outcome.endedBy != nullptr ? outcome.endedBy : "";
        resolved = outcome.resolved;
        if (outcome.result != AccountLogin::Result::ACCEPTED) return wordOf(outcome.result);
        // What every protocol's session does with an accepted login: its
        // files are the home's storage under the account's policy.
        files = std::make_unique<orva3::session::SessionFiles>(std::move(outcome.storage));
        files->setPolicy(outcome.resolved.policy);
        storage = &files->storage();
        policy = outcome.resolved.policy;
        AccountLogin::enter(outcome, *storage, request, *this);
        return wordOf(outcome.result);
    }

    void record(int code, const orva3::type::PairList&, const char*, int) override { records.push_back(code); }
    std::string shownText(const std::string& text) const override { return text; }
    std::string recordUser() const override { return request.user; }
    void offend(Offence) override { ++offences; }
    // Its events reach its records, as a session's own subscriber.
    void emit(orva3::session::Event& event) override
    {
        events.push_back(event);
        eventRecords.take(event);
    }
    bool allows(orva3::session::Event& event, std::string& reason) override
    {
        return orva3::session::Events::allows(event, reason);
    }

    static std::string wordOf(AccountLogin::Result result)
    {
        switch (result) {
        case AccountLogin::Result::ACCEPTED: return "accepted";
        case AccountLogin::Result::BANNED: return "banned";
        case AccountLogin::Result::REFUSED: return "refused";
        case AccountLogin::Result::HOME_MISSING: return "home missing";
        case AccountLogin::Result::NOT_ADMITTED: return "not admitted";
        case AccountLogin::Result::PROTOCOL_REFUSED: return "protocol refused";
        case AccountLogin::Result::SESSION_LIMIT: return "session limit";
        case AccountLogin::Result::CODE_NEEDED: return "code needed";
        case AccountLogin::Result::STEP_NEEDED: return "step needed";
        case AccountLogin::Result::UNAVAILABLE: return "unavailable";
        case AccountLogin::Result::STORAGE_AWAY: return "storage away";
        }
        return "?";
    }

    AccountLogin::Request request;
    AccountSeat seat;
    // The step that ended the last login ("" none) and its resolved account.
    std::string endedBy;
    orva3::session::ResolvedAccount resolved;
    std::unique_ptr<orva3::session::SessionFiles> files;
    orva3::storage::Storage* storage = nullptr;
    orva3::session::SessionPolicy policy;
    std::vector<int> records;
    std::vector<orva3::session::Event> events;
    int offences = 0;
    EventRecords eventRecords{*this, "AccountLoginTest"};
};

std::string win32Path(const std::string& linuxPath)
{
    std::string text;
    win32::fromLinuxPath(linuxPath, text);
    return text;
}

class AccountLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-login-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* home : {"alice/in", "erin", "frank", "quota", "ruled/ro"}) std::filesystem::create_directories(root + "/" + home);
        std::ofstream(root + "/quota/kept.bin") << std::string(300, 'q');
        keptConfig = dataConfig;
        keptAccounts = dataAccountList;
        keptSettings = dataAccountSettings;
        keptLdap = dataLdap;
        dataConfig.setRootDir(win32Path(root));
        DataAccountSettings settings;
        settings.setMakeHomeAtLogin(false);
        dataAccountSettings = settings;
        dataAccountList.clear();
        add("alice", 1, "/alice", "/in", {});
        add("bob", 0, "/alice", "", {});
        AccountLimits expired;
        expired.expires = "2001-01-01";
        add("carol", 1, "/alice", "", expired);
        AccountLimits elsewhere;
        elsewhere.allowFrom = "10.0.0.0/8";
        add("dave", 1, "/alice", "", elsewhere);
        AccountLimits secured;
        secured.requireTls = true;
        add("erin", 1, "/erin", "", secured);
        AccountLimits single;
        single.maxSessions = 1;
        add("frank", 1, "/frank", "", single);
        add("gina", 1, "/gone", "", {});
        AccountLimits quota;
        quota.quotaBytes = 1000;
        add("quota", 1, "/quota", "", quota);
        AccountLimits ruled;
        ruled.quotaBytes = 10;
        ruled.folderRules = "/ro=list,download";
        add("ruled", 1, "/ruled", "", ruled);
        AccountLimits factor;
        factor.totpSecret = TotpKey::make();
        secret = factor.totpSecret;
        add("tess", 1, "/alice", "", factor);
        // Two steps over SSH: a key then the password; a key then the code
        // (of tess's key); the code named without a key to give it; and a
        // group's steps its member takes.
        AccountLimits keyThenPassword;
        keyThenPassword.sshKeys = KEY_LINE;
        keyThenPassword.sshSteps = "publickey,password";
        add("kip", 1, "/alice", "", keyThenPassword);
        AccountLimits keyThenCode = keyThenPassword;
        keyThenCode.sshSteps = "publickey,keyboard-interactive";
        keyThenCode.totpSecret = secret;
        add("kit", 1, "/alice", "", keyThenCode);
        keyThenCode.totpSecret.clear();
        add("kim", 1, "/alice", "", keyThenCode);
        keptGroups = dataGroupList;
        dataGroupList.clear();
        DataAccount group;
        group.setName("stepped");
        group.limits().sshSteps = "publickey,password";
        int id = 0;
        ASSERT_EQ(1, dataGroupList.add(group, id));
        AccountLimits member;
        member.sshKeys = KEY_LINE;
        add("mel", 1, "/alice", "", member, "stepped");
    }

    void TearDown() override
    {
        dataConfig = keptConfig;
        dataAccountList = keptAccounts;
        dataAccountSettings = keptSettings;
        dataLdap = keptLdap;
        dataGroupList = keptGroups;
        std::filesystem::remove_all(root);
    }

    void add(const std::string& name, int status, const std::string& home, const std::string& loginDir,
             const AccountLimits& limits, const std::string& groups = {})
    {
        DataAccount account;
        account.setName(name);
        // One slow hash for every account.
        static const auto stored = AccountPassword::make(PASSWORD);
        account.setPassword(stored);
        account.setStatus(status);
        account.setUserDir(home);
        account.setLoginDir(loginDir);
        account.setLimits(limits);
        account.setGroups(groups);
        int id = 0;
        ASSERT_EQ(1, dataAccountList.add(account, id));
    }

    // The code of tess's key at the moment given (liboath, as an app makes it).
    std::string codeAt(std::time_t moment) const
    {
        char* key = nullptr;
        std::size_t length = 0;
        EXPECT_EQ(OATH_OK, oath_base32_decode(secret.data(), secret.size(), &key, &length));
        char code[7] = {};
        EXPECT_EQ(OATH_OK, oath_totp_generate(key, length, moment, TotpKey::TIME_STEP, 0, TotpKey::DIGITS, code));
        std::free(key);
        return code;
    }

    std::string root;
    std::string secret;
    DataConfig keptConfig;
    DataAccountList keptAccounts;
    DataAccountSettings keptSettings;
    DataLdap keptLdap;
    DataAccountList keptGroups;
};

}  // namespace

TEST_F(AccountLoginTest, EachKindOfAccountGetsItsOutcomeRecordAndScore)
{
    const struct {
        const char* user;
        const char* password;
        const char* address;
        bool tls;
        const char* result;
        std::vector<int> records;
        int offences;
    } cases[] = {
        {"alice", PASSWORD, "127.0.0.1", false, "accepted", {2000005, 2000022}, 0},
        {"alice", "wrong", "127.0.0.1", false, "refused", {3000002}, 1},
        {"nobody", PASSWORD, "127.0.0.1", false, "refused", {3000002}, 1},
        {"bob", PASSWORD, "127.0.0.1", false, "refused", {3000002}, 1},
        {"carol", PASSWORD, "127.0.0.1", false, "not admitted", {3000064}, 0},
        {"dave", PASSWORD, "127.0.0.1", false, "not admitted", {3000063}, 0},
        {"dave", PASSWORD, "10.1.2.3", false, "accepted", {2000005}, 0},
        {"erin", PASSWORD, "127.0.0.1", false, "not admitted", {3000065}, 0},
        {"erin", PASSWORD, "127.0.0.1", true, "accepted", {2000005}, 0},
        {"gina", PASSWORD, "127.0.0.1", false, "home missing", {3000100}, 0},
    };
    for (const auto& c : cases) {
        TestProtocol session;
        EXPECT_EQ(c.result, session.logIn(c.user, c.password, c.address, c.tls)) << c.user << " " << c.address;
        EXPECT_EQ(c.records, session.records) << c.user << " " << c.address;
        EXPECT_EQ(c.offences, session.offences) << c.user << " " << c.address;
        EXPECT_EQ(c.result == std::string("accepted"), session.storage != nullptr) << c.user;
    }
    // A name no account can hold logs in as nobody, whatever the password.
    TestProtocol unnamed;
    unnamed.request.hasSystemForm = false;
    EXPECT_EQ("refused", unnamed.logIn("alice", PASSWORD));
}

// Each step ends the login with its own result and records, and the steps
// after it do not run: an account refused at one step for several reasons
// hears only of the first (no home made, no expiry told, no seat taken).
TEST_F(AccountLoginTest, EachStepEndsTheLoginWithItsOwnResultAndTheLaterOnesDoNotRun)
{
    DataAccountSettings settings;
    settings.setMakeHomeAtLogin(true);
    dataAccountSettings = settings;
    AccountLimits late;
    late.expires = "2001-01-01";
    add("late", 1, "/late", "", late);
    AccountLimits ftpless = late;
    ftpless.protocols = "sftp";
    add("ftpless", 1, "/ftpless", "", ftpless);
    AccountLimits missingAndLate = late;
    add("gone-late", 1, "/gone-late", "", missingAndLate);
    const struct {
        const char* user;
        const char* password;
        bool makeHome;
        const char* step;
        const char* result;
        std::vector<int> records;
        int offences;
        const char* homeMade;  // a home folder the login made ("" none)
    } cases[] = {
        {"ftpless", "wrong", true, "prove", "refused", {3000002}, 1, ""},
        {"bob", PASSWORD, true, "prove", "refused", {3000002}, 1, ""},
        {"tess", PASSWORD, true, "prove", "code needed", {}, 0, ""},
        {"ftpless", PASSWORD, true, "protocol", "protocol refused", {3000780}, 0, ""},
        {"gone-late", PASSWORD, false, "home", "home missing", {3000100}, 0, ""},
        {"late", PASSWORD, true, "account", "not admitted", {2000101, 3000064}, 0, "late"},
        {"frank", PASSWORD, true, "", "accepted", {2000005}, 0, ""},
        {"frank", PASSWORD, true, "account", "session limit", {3000066}, 0, ""},
    };
    std::vector<std::unique_ptr<TestProtocol>> kept;
    for (const auto& c : cases) {
        DataAccountSettings homes;
        homes.setMakeHomeAtLogin(c.makeHome);
        dataAccountSettings = homes;
        auto session = std::make_unique<TestProtocol>();
        session->request.protocol = AccountProtocols::Protocol::FTP;
        const std::string trace = std::string(c.user) + " " + c.password;
        EXPECT_EQ(c.result, session->logIn(c.user, c.password)) << trace;
        EXPECT_EQ(c.step, session->endedBy) << trace;
        EXPECT_EQ(c.records, session->records) << trace;
        EXPECT_EQ(c.offences, session->offences) << trace;
        for (const char* home : {"late", "ftpless", "gone-late"})
            EXPECT_EQ(home == std::string(c.homeMade), std::filesystem::exists(root + "/" + home)) << trace << " " << home;
        std::filesystem::remove_all(root + "/late");
        // No refused login holds a place among its account's sessions.
        if (c.result != std::string("accepted")) {
            EXPECT_EQ("", session->seat.account()) << trace;
            EXPECT_EQ(c.user == std::string("frank") ? 1 : 0, AccountActivity::global().sessionsOf(c.user)) << trace;
        }
        kept.push_back(std::move(session));
    }
}

// An accepted login's account, resolved once for whatever protocol asked.
TEST_F(AccountLoginTest, AnAcceptedLoginResolvesTheAccountItsSessionKeeps)
{
    TestProtocol session;
    ASSERT_EQ("accepted", session.logIn("ruled", PASSWORD));
    EXPECT_EQ("", session.endedBy);
    EXPECT_EQ("ruled", session.resolved.name);
    EXPECT_EQ(orva3::session::ResolvedAccount::Source::LOCAL, session.resolved.source);
    EXPECT_EQ(orva3::storage::StorageLocation::Kind::LOCAL, session.resolved.location.kind);
    EXPECT_NE(std::string::npos, session.resolved.location.where.find("ruled")) << session.resolved.location.where;
    ASSERT_EQ(1u, session.resolved.policy.folders.size());
    EXPECT_EQ("/ro", session.resolved.policy.folders[0].path);
    ASSERT_NE(nullptr, session.resolved.policy.usage);
    EXPECT_FALSE(session.resolved.isDirectoryUser());
}

TEST_F(AccountLoginTest, TheHomeIsTheStorageAndTheLoginFolderItsCurrentOne)
{
    TestProtocol session;
    ASSERT_EQ("accepted", session.logIn("alice", PASSWORD));
    EXPECT_EQ("/in", session.storage->currentFolder());
    orva3::storage::Fault fault = orva3::storage::Fault::FAILED;
    std::unique_ptr<orva3::storage::FileWriter> file =
        session.storage->openWrite("/made.txt", orva3::storage::Storage::WriteMode::NEW, 0, fault);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(2, file->write("ok", 2));
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(root + "/alice/made.txt"));
    // The home's own root: nothing above it is reached.
    EXPECT_EQ("", session.storage->placeOf("/../erin"));
}

TEST_F(AccountLoginTest, TheSessionLimitHoldsUntilASessionLeaves)
{
    TestProtocol first;
    TestProtocol second;
    ASSERT_EQ("accepted", first.logIn("frank", PASSWORD));
    EXPECT_EQ("session limit", second.logIn("frank", PASSWORD));
    EXPECT_EQ(std::vector<int>{3000066}, second.records);
    EXPECT_EQ(1, AccountActivity::global().sessionsOf("frank"));
    first.seat.leave();
    EXPECT_EQ("accepted", second.logIn("frank", PASSWORD));
    // A login refused afterwards gives its place back.
    EXPECT_EQ("refused", second.logIn("frank", "wrong"));
    EXPECT_EQ(0, AccountActivity::global().sessionsOf("frank"));
}

TEST_F(AccountLoginTest, AQuotaIsCountedFromTheHomeAtTheFirstLogin)
{
    TestProtocol session;
    ASSERT_EQ("accepted", session.logIn("quota", PASSWORD));
    ASSERT_NE(nullptr, session.policy.usage);
    EXPECT_EQ(300, session.policy.usage->getUsage().bytes);
    EXPECT_EQ(1, session.policy.usage->getUsage().files);
    EXPECT_EQ(700, session.policy.usage->roomFor(0));
}

// What a login gives any protocol: its files answer under the account's
// rules and quota, with no FTP in between.
TEST_F(AccountLoginTest, TheAccountsRulesAndQuotaHoldOverTheFilesOfItsLogin)
{
    TestProtocol session;
    ASSERT_EQ("accepted", session.logIn("ruled", PASSWORD));
    using orva3::session::SessionFiles;
    using orva3::session::SessionPolicy;
    SessionFiles& files = *session.files;
    const SessionFiles::Answer refused = files.check(SessionPolicy::OP_MKDIR, "/ro/sub");
    EXPECT_EQ(SessionFiles::Verdict::REFUSED, refused.verdict);
    EXPECT_EQ("/ro/sub", refused.place);
    EXPECT_TRUE(files.check(SessionPolicy::OP_LIST, "/ro").done());
    EXPECT_TRUE(files.check(SessionPolicy::OP_MKDIR, "/sub").done());

    std::int64_t existing = 0;
    EXPECT_EQ(SessionPolicy::OP_UPLOAD, files.uploadOperation("/new.bin", false, 0, existing));
    std::unique_ptr<SessionFiles::Upload> upload;
    ASSERT_TRUE(files.startUpload("/new.bin", false, 0, existing, upload).done());
    ASSERT_NE(nullptr, upload->reservation());
    EXPECT_EQ(10, upload->reservation()->take(64)) << "the home's room of 10 bytes";
    orva3::storage::Fault fault = orva3::storage::Fault::NONE;
    auto writer = files.storage().openWrite("/new.bin", orva3::storage::Storage::WriteMode::NEW, 0, fault);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(10, writer->write("0123456789", 10));
    writer.reset();
    upload->finish();
    EXPECT_EQ(10, session.policy.usage->getUsage().bytes);
    std::unique_ptr<SessionFiles::Upload> more;
    EXPECT_EQ(SessionFiles::Verdict::BYTES_FULL, files.startUpload("/new.bin", true, 0, 10, more).verdict);
}

TEST_F(AccountLoginTest, ASecondFactorIsAskedAfterTheFirstAndTakenOnce)
{
    const std::time_t now = std::time(nullptr);
    // The code of now, then the next step's (a clock a step ahead): each
    // taken while the server's clock is within a step of its own.
    const std::string current = codeAt(now);
    const std::string next = codeAt(now + TotpKey::TIME_STEP);
    const std::string wrongCode = current == "000000" ? "111111" : "000000";
    // A protocol that brings the code after the password's last colon
    // (FTP, WebDAV), or apart (SSH: none yet, then the one asked for).
    const struct {
        const char* what;
        bool inPassword;
        std::optional<std::string> code;
        std::string password;
        const char* result;
        std::vector<int> records;
        int offences;
    } cases[] = {
        {"no code", true, std::nullopt, PASSWORD, "refused", {3000002}, 1},
        {"a wrong code", true, std::nullopt, std::string(PASSWORD) + ":" + wrongCode, "refused", {3000002}, 1},
        {"a wrong password", true, std::nullopt, "wrong:" + current, "refused", {3000002}, 1},
        {"the first factor alone", false, std::nullopt, PASSWORD, "code needed", {}, 0},
        {"a wrong password alone", false, std::nullopt, "wrong", "refused", {3000002}, 1},
        {"an empty code asked for", false, std::string(), PASSWORD, "refused", {3000002}, 1},
        {"the code of now", true, std::nullopt, std::string(PASSWORD) + ":" + current, "accepted", {2000005}, 0},
        {"that code again", true, std::nullopt, std::string(PASSWORD) + ":" + current, "refused", {3000002}, 1},
        {"the next step's code, asked for", false, next, PASSWORD, "accepted", {2000005}, 0},
        {"that code again, asked for", false, next, PASSWORD, "refused", {3000002}, 1},
        {"the code of now after it", true, std::nullopt, std::string(PASSWORD) + ":" + current, "refused", {3000002}, 1},
    };
    for (const auto& c : cases) {
        TestProtocol session;
        session.request.codeInPassword = c.inPassword;
        session.request.code = c.code;
        EXPECT_EQ(c.result, session.logIn("tess", c.password)) << c.what;
        EXPECT_EQ(c.records, session.records) << c.what;
        EXPECT_EQ(c.offences, session.offences) << c.what;
    }
    // A web client's later connection of a login that proved the factor:
    // the password alone, asked no code, and still the right one.
    for (const auto& [password, result] : {std::pair<std::string, std::string>{PASSWORD, "accepted"},
                                           std::pair<std::string, std::string>{"wrong", "refused"}}) {
        TestProtocol proven;
        proven.request.factorProven = true;
        EXPECT_EQ(result, proven.logIn("tess", password)) << password;
    }
    // An account without the factor takes its password whole, colon and all.
    TestProtocol plain;
    plain.request.codeInPassword = true;
    EXPECT_EQ("refused", plain.logIn("alice", std::string(PASSWORD) + ":" + current));
}

// A single sign-on's login: the provider proved who the user is, so no
// password or code is asked and every other step holds as for a password's;
// a name no account holds, or a disabled account, is refused at the
// sign-on's own step, recorded, and scored as no guess.
TEST_F(AccountLoginTest, ASingleSignOnIsALoginWithoutItsPasswordAndItsRefusalsGuessNothing)
{
    AccountLimits sftpOnly;
    sftpOnly.protocols = "sftp";
    add("sftp-only", 1, "/alice", "", sftpOnly);
    const struct {
        const char* user;
        const char* result;
        const char* step;
        std::vector<int> records;
    } cases[] = {
        {"alice", "accepted", "", {2000005, 2000022}},
        {"tess", "accepted", "", {2000005}},
        {"nobody", "refused", "sign-on", {3000002}},
        {"bob", "refused", "sign-on", {3000002}},
        {"anonymous", "refused", "sign-on", {3000002}},
        {"sftp-only", "protocol refused", "protocol", {3000780}},
        {"carol", "not admitted", "account", {3000064}},
        {"dave", "not admitted", "account", {3000063}},
    };
    for (const auto& c : cases) {
        TestProtocol session;
        session.request.signedOn = true;
        EXPECT_EQ(c.result, session.logIn(c.user, "")) << c.user;
        EXPECT_EQ(c.step, session.endedBy) << c.user;
        EXPECT_EQ(c.records, session.records) << c.user;
        EXPECT_EQ(0, session.offences) << c.user;
    }
    // Without the sign-on, the same empty password is a wrong one.
    TestProtocol withoutSignOn;
    EXPECT_EQ("refused", withoutSignOn.logIn("alice", ""));
    EXPECT_EQ(1, withoutSignOn.offences);
}

// A share link's use of a name none of the accounts holds asks the
// directory only whether it finds the user (never the user's password):
// a directory that does not answer refuses it for now, scoring nothing,
// while a local account's link is not held up by it.
TEST_F(AccountLoginTest, ADirectoryUsersLinkWaitsForTheDirectoryAndScoresNothing)
{
    DataLdap ldap;
    // A port on loopback nobody listens on.
    ldap.setText(LdapSettings::SERVERS, "ldaps://127.0.0.1:9");
    ldap.setText(LdapSettings::BASE, "dc=example,dc=com");
    ldap.setText(LdapSettings::DEFAULT_ACCOUNT, "alice");
    ldap.setNumber(LdapSettings::TIMEOUT, 1);
    dataLdap = ldap;

    TestProtocol link;
    link.request.byShare = true;
    EXPECT_EQ("unavailable", link.logIn("zed", ""));
    EXPECT_EQ(std::vector<int>{3000760}, link.records);
    EXPECT_EQ(0, link.offences);
    TestProtocol local;
    local.request.byShare = true;
    EXPECT_EQ("accepted", local.logIn("alice", ""));

    DataAccount account;
    EXPECT_EQ(ShareOwner::Found::UNAVAILABLE, ShareOwner::find("zed", account));
    EXPECT_EQ(ShareOwner::Found::ACCOUNT, ShareOwner::find("alice", account));
    EXPECT_EQ("alice", account.getName());
    dataLdap = DataLdap();
    EXPECT_EQ(ShareOwner::Found::GONE, ShareOwner::find("zed", account));
    EXPECT_EQ(-1, account.getId());
}

// An account's SSH steps (its own, or its group's): each method given in
// its order is answered by the next one asked, nothing scored; the last
// one logs in; a method out of order, or alone, is refused as a wrong
// secret is; a wrong secret at any step too. Other protocols keep their
// password (and code after a colon).
TEST_F(AccountLoginTest, AnAccountsSshStepsAreAskedInTheirOrderAndNoneAloneLogsIn)
{
    const std::time_t now = std::time(nullptr);
    const std::string current = codeAt(now);
    const std::string wrongCode = current == "000000" ? "111111" : "000000";
    const std::vector<std::string> key{"publickey"}, password{"password"}, keyThenPassword{"publickey", "password"};
    const struct {
        const char* what;
        const char* user;
        std::vector<std::string> methods;
        bool withKey;
        std::string password;
        std::optional<std::string> code;
        const char* result;
        const char* next;
        int offences;
    } cases[] = {
        {"the key, first of two", "kip", key, true, "", std::nullopt, "step needed", "password", 0},
        {"the key and the password", "kip", keyThenPassword, true, PASSWORD, std::nullopt, "accepted", "", 0},
        {"the key and a wrong password", "kip", keyThenPassword, true, "wrong", std::nullopt, "refused", "", 1},
        {"the password alone", "kip", password, false, PASSWORD, std::nullopt, "refused", "", 1},
        {"the password then the key", "kip", {"password", "publickey"}, true, PASSWORD, std::nullopt, "refused", "",
         1},
        {"the group's steps: the key", "mel", key, true, "", std::nullopt, "step needed", "password", 0},
        {"the group's steps: the password alone", "mel", password, false, PASSWORD, std::nullopt, "refused", "", 1},
        {"the group's steps: both", "mel", keyThenPassword, true, PASSWORD, std::nullopt, "accepted", "", 0},
        {"the key, the code asked", "kit", key, true, "", std::nullopt, "code needed", "keyboard-interactive", 0},
        {"the key and a wrong code", "kit", key, true, "", wrongCode, "refused", "", 1},
        {"the password and the code", "kit", password, false, PASSWORD, current, "refused", "", 1},
        {"the key and the code", "kit", key, true, "", current, "accepted", "", 0},
        {"the code named, no key to give it", "kim", key, true, "", std::nullopt, "code needed",
         "keyboard-interactive", 0},
        {"and no code it gives", "kim", key, true, "", current, "refused", "", 1},
    };
    for (const auto& c : cases) {
        TestProtocol session;
        session.request.methodsAsked = true;
        session.request.methods = c.methods;
        session.request.keyFingerprint = c.withKey ? KEY_FINGERPRINT : "";
        session.request.code = c.code;
        session.request.protocol = AccountProtocols::Protocol::SFTP;
        EXPECT_EQ(c.result, session.logIn(c.user, c.password)) << c.what;
        EXPECT_EQ(c.offences, session.offences) << c.what;
    }
    // What proved it, in order, and what is asked next.
    TestProtocol both;
    both.request.methodsAsked = true;
    both.request.methods = keyThenPassword;
    both.request.keyFingerprint = KEY_FINGERPRINT;
    both.request.user = "kip";
    both.request.password = PASSWORD;
    AccountLogin::Outcome outcome = AccountLogin::logIn(both.request, both.seat, both);
    EXPECT_EQ(AccountLogin::Result::ACCEPTED, outcome.result);
    EXPECT_EQ("publickey,password", outcome.methods);
    both.request.methods = key;
    both.seat.leave();
    outcome = AccountLogin::logIn(both.request, both.seat, both);
    EXPECT_EQ("password", outcome.nextMethod);
    EXPECT_STREQ("prove", outcome.endedBy);
    // Only an account that begins with a key is asked whether it takes one.
    EXPECT_TRUE(AccountLogin::wouldTakeKey("kip", KEY_FINGERPRINT));
    // FTP keeps the password: the steps are SSH's.
    TestProtocol ftp;
    EXPECT_EQ("accepted", ftp.logIn("kip", PASSWORD));
}
