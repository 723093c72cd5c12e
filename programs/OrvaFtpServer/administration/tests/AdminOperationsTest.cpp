// The administration operations as their callers meet them, from one table
// of steps run in order on an installation whose records are the data
// folder's files and on one whose records are a real PostgreSQL started by
// the test: each step is done or refused with its kind and the field it
// names, a refused step changes nothing (the lists, the settings files, the
// ban list), and what a done step leaves is read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "../../records/AccessSettings.h"
#include "../../records/AccountFields.h"
#include "../../records/AccountPassword.h"
#include "../../records/ConfigSettings.h"
#include "../../records/DataConfig.h"
#include "../../records/DataNetwork.h"
#include "../../records/NetworkSettings.h"
#include "../../records/StoreSettings.h"
#include "../../store/StoreSchema.h"
#include "../../store/StoreSiteSettings.h"
#include "../../store/tests/TestPostgres.h"
#include "../AccountOperations.h"
#include "../BanOperations.h"
#include "../GroupOperations.h"
#include "../RuleOperations.h"
#include "../SettingsOperations.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/type/Password.h"

using orva3::session::SessionPolicy;

namespace {

// An installation in a temporary folder: what it tells and warns of kept,
// its edits counted.
class TestInstallation : public AdminInstallation {
public:
    // Takes the data folder in the form the server uses. The test of the steps makes a new one for
    // each step, so what it told and counted belongs to that step alone.
    explicit TestInstallation(std::string dataDir) : dataDir(std::move(dataDir)) {}

    const std::string& getDataDir() override { return dataDir; }
    void tell(const std::string& line) override { told.push_back(line); }
    void warn(const std::string& line) override { warned.push_back(line); }

    std::vector<std::string> told;
    std::vector<std::string> warned;
    // Goes up with each call of edited(). A done step is expected to leave it at 1 and a refused
    // one at 0, which shows that a refusal came before the edit was through.
    int edits = 0;

protected:
    // Does nothing, so that no check of a holder stands in the way of the edits made here.
    void checkHolder() override {}
    void edited() override { ++edits; }

private:
    std::string dataDir;
};

// Where the records live in a run: FILES writes no store settings, STORE writes some that lead to
// the test's PostgreSQL.
enum class Kind { FILES, STORE };

// One server for the whole suite, as starting one for each test would be slow; a test gets a fresh
// schema instead. Null before the suite is set up and after it is torn down.
TestPostgres* postgres = nullptr;

// Gives each test a data folder and an empty database of its own, for either kind, so that the
// tests can run in any order and alone.
class AdminOperationsTest : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        orva3::lib::Xerces::initialize();
        // The key file has to be named before Password::initialize. One named by the environment
        // is left as it is; otherwise the one in the source tree is taken.
        if (std::getenv("ORVA_KEY_FILE") == nullptr)
            orva3::type::Password::setKeyFile(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/OrvaPasswordKey.txt");
        orva3::type::Password::initialize();
        postgres = new TestPostgres();
    }

    static void TearDownTestSuite()
    {
        delete postgres;
        postgres = nullptr;
    }

    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the folder's real name
        // over the six X.
        char pattern[] = "/tmp/orva_admin_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        for (const char* below : {"/cnf", "/dat", "/ftproot"}) ASSERT_EQ(0, mkdir((folder + below).c_str(), 0700));
        // One folder under two names: folder is the plain path for the test's own system calls,
        // dataDir the form with a drive letter that the code under test is given.
        dataDir = "C:" + folder;
        // The values the steps start from. The settings steps move the control timeout from 300 to
        // 90 and later to 120, so a value read back cannot be one that was there before.
        DataConfig config;
        config.setPort(2121);
        config.setRootDir(dataDir + "\\ftproot");
        config.setControlTimeout(300);
        config.setDataTimeout(300);
        config.setUserNumber(10);
        AccessSettings writer;
        ASSERT_EQ(1, writer.write(dataDir + ConfigSettings::file().path, config));
        StoreConnection connection(postgres->conninfo(), "");
        // Dropped and made anew for both kinds, since the server is shared and an earlier test's
        // records would still be in it. The run on files has the tables too, which lets a test
        // show that nothing reached them.
        connection.exec("DROP SCHEMA public CASCADE");
        connection.exec("CREATE SCHEMA public");
        StoreSchema::migrate(connection, StoreSchema::latest());
        // Written last, when the tables it leads to are there. From then on an installation on
        // this folder finds its records in the database.
        if (GetParam() == Kind::STORE) {
            SettingsRecord store(StoreSettings::file());
            store.setText(StoreSettings::STORE, StoreSettings::POSTGRESQL);
            store.setText(StoreSettings::CONNECTION, postgres->conninfo());
            ASSERT_EQ(1, writer.write(dataDir + StoreSettings::file().path, store));
        }
    }

    // Runs after a failed test as well, so no folder is left behind by one.
    void TearDown() override { ASSERT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str())); }

    // Everything an operation may change: the lists where they live, the
    // settings files, the ban list.
    std::string state()
    {
        // A reader of its own, so that the lists come from where they are kept and not from
        // anything the installation under test may still hold.
        TestInstallation reader(dataDir);
        std::ostringstream all;
        for (DataAccount account : reader.readAccounts().getList()) {
            // Blanked in a copy, so the password does not show in the account's line. A step that
            // sets one has to be checked by other means, as the steps do with
            // AccountPassword::check.
            account.setPassword(orva3::type::Password());
            all << account.toString() << "\n";
        }
        for (DataFailure rule : reader.readFailures().getList()) all << rule.toString() << "\n";
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/cnf")) {
            std::ifstream file(entry.path(), std::ios::binary);
            all << entry.path() << file.rdbuf();
        }
        std::vector<Ban> bans;
        BanOperations::list(reader, bans);
        for (const Ban& ban : bans) all << ban.address << ban.until << "\n";
        return all.str();
    }

    std::string folder;
    std::string dataDir;
};

// An edit with a name and options by key; the rest (a new name, a version, the making of a home)
// stays unset until the step sets it.
AccountEdit edit(const std::string& name, std::vector<std::pair<std::string, std::string>> options = {})
{
    AccountEdit made;
    made.name = name;
    made.options = std::move(options);
    return made;
}

// The operations take a function rather than a text, so a test can also see whether a password was
// asked for. The text is captured by value and outlives the argument.
AccountOperations::PasswordSource password(const std::string& text)
{
    return [text] { return text; };
}

// A password asked for where none may be.
std::string noPassword()
{
    // Marks the test as failed but does not stop it; the word returned lets the operation run on,
    // so that the step's other expectations are still looked at.
    ADD_FAILURE() << "a password was asked for";
    return "x";
}

// Name and kind are always given here, so a step on a wrong kind or a missing code fails for that
// alone. With noReply the options need no code.
RuleEdit rule(const char* name, const char* kind, std::vector<std::pair<std::string, std::string>> options,
              bool noReply = false)
{
    RuleEdit made;
    made.name = name;
    made.kind = kind;
    made.options = std::move(options);
    made.noReply = noReply;
    return made;
}

// Reads the list anew at each call, so a check sees what was written and not what the operation
// held in memory.
DataAccount accountOf(AdminInstallation& installation, const std::string& name)
{
    return installation.readAccounts().findByName(name);
}

// In the order of the list, which is the order of the rules: a move shows as the same names in
// another order.
std::vector<std::string> ruleNames(AdminInstallation& installation)
{
    std::vector<std::string> names;
    for (const DataFailure& each : installation.readFailures().getList()) names.push_back(each.getName());
    return names;
}

// One row of the table. The same installation is passed to run and to check, so a check can also
// look at what the operation told.
struct Step {
    const char* what;
    std::function<AdminOutcome(AdminInstallation&)> run;
    // Done (nullopt) or the refusal's kind and field.
    std::optional<std::pair<AdminRefusal, const char*>> refused;
    // What a done step leaves, read back (null: nothing to look at).
    std::function<void(AdminInstallation&)> check;
};

using R = AdminRefusal;

// Receives the id of an added rule. The steps themselves name rules by fixed ids, given in the
// order of adding: busy is 1, quiet 2, late 3. An id is not a position: after the first move quiet
// stands first and is still 2.
int ruleId = 0;

// A public key of a desk's client (its private half thrown away).
const std::string DESK_KEY = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBcSfrXkcRHBPidlwnj+S0na0IO7+XSB0DSQVVWoSWAJ desk key";
// Differs from the desk's key, so that an account can hold two and both must come back, a line
// each.
const std::string SECOND_KEY =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAeEd3XS6bHtxRQxciQa/g7Z/RqMJ2V6Q2giIUPfWb+E second key";
// Belongs to DESK_KEY: the step that removes the key names it by this, so the two have to be
// changed together.
const std::string DESK_FINGERPRINT = "SHA256:kfNq7WHnPBEwguU+faa07vFb3VM+aoCDX4i3pJBIYBQ";

// Built once and run by both kinds. The order matters, as later steps live on what earlier ones
// left: alice becomes alicia, anonymous is added and removed, and rule 1 is gone before late is
// added. A step put in between that adds a rule would shift the ids named further down.
const std::vector<Step>& steps()
{
    static const std::vector<Step> table = {
        {"an account with a folder rule and a quota",
         [](AdminInstallation& in) {
             AccountEdit made = edit("alice", {{"dir", "/alice"},
                                               {"folder-rule", "/in=upload,list"},
                                               {"quota-bytes", "10M"},
                                               {"download-limit", "512"},
                                               {"require-tls", "on"}});
             made.makeHome = true;
             return AccountOperations::add(in, made, password("alice-pw"));
         },
         std::nullopt,
         [](AdminInstallation& in) {
             const DataAccount alice = accountOf(in, "alice");
             EXPECT_EQ("/alice", alice.getUserDir());
             // "10M" counts in steps of 1024: 10 times 2 to the 20th is 10485760 bytes.
             EXPECT_EQ(10LL << 20, alice.getLimits().quotaBytes);
             EXPECT_EQ(512, alice.getLimits().downloadLimit);
             EXPECT_TRUE(alice.getLimits().requireTls);
             // Typed as "upload,list" and read back in another order and spacing: the rights are
             // kept in a form of their own, not as typed.
             EXPECT_EQ("/in=list, upload", alice.getLimits().folderRules);
             EXPECT_EQ(AccountPassword::RIGHT, AccountPassword::check(alice.getPassword(), "alice-pw"));
         }},
        {"the same name again", [](AdminInstallation& in) { return AccountOperations::add(in, edit("alice", {{"dir", "/a"}}), password("pw")); },
         std::pair{R::TAKEN, "name"}, nullptr},
        {"no home", [](AdminInstallation& in) { return AccountOperations::add(in, edit("bob"), password("pw")); },
         std::pair{R::INPUT, "dir"}, nullptr},
        {"a blank in the name",
         [](AdminInstallation& in) { return AccountOperations::add(in, edit("b ob", {{"dir", "/b"}}), password("pw")); },
         std::pair{R::INPUT, "name"}, nullptr},
        {"a home that leaves the root",
         [](AdminInstallation& in) { return AccountOperations::add(in, edit("bob", {{"dir", "/../etc"}}), password("pw")); },
         std::pair{R::INPUT, "dir"}, nullptr},
        {"a speed past its bound",
         [](AdminInstallation& in) {
             // The home is good, so the refusal can only come from the speed. Its field is written
             // with an underscore, download_limit, where the option's key has a hyphen;
             // folder_rules, add_key and remove_key follow the same way.
             return AccountOperations::add(in, edit("bob", {{"dir", "/b"}, {"download-limit", "2000000"}}), password("pw"));
         },
         std::pair{R::INPUT, "download_limit"}, nullptr},
        {"deny and allow together",
         [](AdminInstallation& in) {
             // Each of the two would do alone. Given together they are refused, and allow is the
             // one named.
             return AccountOperations::add(in, edit("bob", {{"dir", "/b"}, {"deny", "upload"}, {"allow", "list"}}),
                                           password("pw"));
         },
         std::pair{R::INPUT, "allow"}, nullptr},
        {"folder rules that are none",
         [](AdminInstallation& in) {
             return AccountOperations::add(in, edit("bob", {{"dir", "/b"}, {"folder-rules", "/in=fly"}}), password("pw"));
         },
         std::pair{R::INPUT, "folder_rules"}, nullptr},
        {"an empty password",
         [](AdminInstallation& in) {
             return AccountOperations::add(in, edit("bob", {{"dir", "/b"}}), [] {
                 // The source refuses by itself, and this must come out of add as the add's own
                 // refusal. The return below is never reached but gives the lambda the type a
                 // password source needs.
                 refuseAdmin(AdminRefusal::INPUT, "the password is empty; nothing changed", "password");
                 return std::string();
             });
         },
         std::pair{R::INPUT, "password"}, nullptr},
        {"anonymous, asked no password, may only list and download",
         [](AdminInstallation& in) { return AccountOperations::add(in, edit("anonymous", {{"dir", "/pub"}}), noPassword); },
         std::nullopt,
         [](AdminInstallation& in) {
             // The edit said nothing of rights, so these come from the add itself, by the
             // account's name.
             EXPECT_EQ(AccountFields::anonymousDenied(), accountOf(in, "anonymous").getPermission());
         }},
        {"a second anonymous in other letters",
         [](AdminInstallation& in) { return AccountOperations::add(in, edit("Anonymous", {{"dir", "/pub"}}), noPassword); },
         std::pair{R::TAKEN, "name"}, nullptr},
        {"a renaming with a rule taken away and the whole set replaced",
         [](AdminInstallation& in) {
             // Two options that meet: the whole set becomes /out and /in, and the single rule with
             // nothing after its sign takes /in away again. Only /out=download is left of them.
             AccountEdit changed = edit("alice", {{"folder-rules", "/out=download\n/in=upload"}, {"folder-rule", "/in="}});
             changed.rename = "alicia";
             return AccountOperations::change(in, changed);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             EXPECT_FALSE(in.readAccounts().exists("alice"));
             EXPECT_EQ("/out=download", accountOf(in, "alicia").getLimits().folderRules);
             // Not named in the change, so the quota from the first step has to come through the
             // renaming untouched.
             EXPECT_EQ(10LL << 20, accountOf(in, "alicia").getLimits().quotaBytes);
         }},
        {"a change that says nothing", [](AdminInstallation& in) { return AccountOperations::change(in, edit("alicia")); },
         std::pair{R::INPUT, ""}, nullptr},
        {"a change of nobody",
         [](AdminInstallation& in) { return AccountOperations::change(in, edit("nobody", {{"max-sessions", "2"}})); },
         std::pair{R::UNKNOWN, "name"}, nullptr},
        {"an account made anonymous by a change",
         [](AdminInstallation& in) {
             AccountEdit changed = edit("alicia");
             // Refused as INPUT and not as TAKEN, although an account anonymous is there at this
             // point: an account cannot turn into that one by a new name, in capitals either.
             changed.rename = "ANONYMOUS";
             return AccountOperations::change(in, changed);
         },
         std::pair{R::INPUT, "name"}, nullptr},
        {"an SFTP key added twice, kept once, with the methods",
         [](AdminInstallation& in) {
             // The second text holds the same key below a remark line and with a line end. What is
             // kept is the key once, with neither the remark nor a second copy.
             return AccountOperations::change(
                 in, edit("alicia", {{"add-key", DESK_KEY}, {"add-key", "# the desk\n" + DESK_KEY + "\n"},
                                     {"ssh-methods", "publickey"}}));
         },
         std::nullopt,
         [](AdminInstallation& in) {
             const DataAccount alicia = accountOf(in, "alicia");
             EXPECT_EQ(DESK_KEY + "\n", alicia.getLimits().sshKeys);
             EXPECT_EQ("publickey", alicia.getLimits().sshMethods);
         }},
        {"text that is no public key",
         [](AdminInstallation& in) { return AccountOperations::change(in, edit("alicia", {{"add-key", "ssh-ed25519 AAAA"}})); },
         std::pair{R::INPUT, "add_key"}, nullptr},
        {"a key the account does not hold",
         [](AdminInstallation& in) {
             // The account is there, so this is INPUT on the key; UNKNOWN is what a missing
             // account or rule is answered with.
             return AccountOperations::change(in, edit("alicia", {{"remove-key", "SHA256:nothing"}}));
         },
         std::pair{R::INPUT, "remove_key"}, nullptr},
        {"an SFTP key removed by its fingerprint",
         [](AdminInstallation& in) { return AccountOperations::change(in, edit("alicia", {{"remove-key", DESK_FINGERPRINT}})); },
         std::nullopt, [](AdminInstallation& in) { EXPECT_EQ("", accountOf(in, "alicia").getLimits().sshKeys); }},
        {"disabled", [](AdminInstallation& in) { return AccountOperations::setEnabled(in, "alicia", false); }, std::nullopt,
         [](AdminInstallation& in) { EXPECT_EQ(0, accountOf(in, "alicia").getStatus()); }},
        {"a new password", [](AdminInstallation& in) { return AccountOperations::setPassword(in, "alicia", password("new")); },
         std::nullopt,
         [](AdminInstallation& in) {
             // Held against the new word by the check, since the state compared around the steps
             // shows no password.
             EXPECT_EQ(AccountPassword::RIGHT, AccountPassword::check(accountOf(in, "alicia").getPassword(), "new"));
         }},
        {"a password for anonymous",
         [](AdminInstallation& in) { return AccountOperations::setPassword(in, "anonymous", noPassword); },
         std::pair{R::INPUT, "password"}, nullptr},
        {"removed", [](AdminInstallation& in) { return AccountOperations::remove(in, "anonymous"); }, std::nullopt,
         [](AdminInstallation& in) { EXPECT_FALSE(in.readAccounts().exists("anonymous")); }},
        {"removed again", [](AdminInstallation& in) { return AccountOperations::remove(in, "anonymous"); },
         std::pair{R::UNKNOWN, "name"}, nullptr},

        {"a rule", [](AdminInstallation& in) { return RuleOperations::add(in, rule("busy", "login", {{"code", "421"}}), ruleId); },
         std::nullopt, [](AdminInstallation& in) { EXPECT_EQ(std::vector<std::string>{"busy"}, ruleNames(in)); }},
        {"a silent rule of a command",
         [](AdminInstallation& in) {
             // Without a code, which noReply makes up for. The second rule added, so it gets id 2,
             // by which the following steps name it.
             return RuleOperations::add(in, rule("quiet", "other", {{"method", "SITE"}, {"address", "192.0.2.0/24"}}, true),
                                        ruleId);
         },
         std::nullopt, nullptr},
        {"a reply code the server has not",
         [](AdminInstallation& in) { return RuleOperations::add(in, rule("x", "login", {{"code", "999"}}), ruleId); },
         std::pair{R::INPUT, "code"}, nullptr},
        {"neither a code nor no reply",
         [](AdminInstallation& in) { return RuleOperations::add(in, rule("x", "login", {}), ruleId); },
         std::pair{R::INPUT, "code"}, nullptr},
        {"the kind other without its command",
         [](AdminInstallation& in) { return RuleOperations::add(in, rule("x", "other", {{"code", "500"}}), ruleId); },
         std::pair{R::INPUT, "method"}, nullptr},
        {"a kind that is none",
         [](AdminInstallation& in) { return RuleOperations::add(in, rule("x", "sideways", {{"code", "500"}}), ruleId); },
         std::pair{R::INPUT, "kind"}, nullptr},
        {"an address that is none",
         [](AdminInstallation& in) {
             // The code is one the server has, so the address is what is refused: 300 is more than
             // a part of an IPv4 address can be.
             return RuleOperations::add(in, rule("x", "login", {{"code", "530"}, {"address", "300.1.1.1"}}), ruleId);
         },
         std::pair{R::INPUT, "address"}, nullptr},
        {"moved first", [](AdminInstallation& in) { return RuleOperations::move(in, "2", "1"); }, std::nullopt,
         [](AdminInstallation& in) { EXPECT_EQ((std::vector<std::string>{"quiet", "busy"}), ruleNames(in)); }},
        {"moved past the end", [](AdminInstallation& in) { return RuleOperations::move(in, "2", "3"); },
         std::pair{R::INPUT, "position"}, nullptr},
        {"changed to a kind that needs no command, leaving it",
         [](AdminInstallation& in) {
             RuleEdit changed;
             changed.kind = "download";
             // The rule had no reply until now. Giving a code also turns it into one that replies,
             // without the edit having to say so.
             changed.give("code", "550");
             return RuleOperations::change(in, "2", changed);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             const DataFailure quiet = in.readFailures().findById(2);
             EXPECT_EQ(DataFailure::REQUEST_DOWNLOAD, quiet.getRequestType());
             // The command SITE belonged to the kind other. With the new kind it is emptied rather
             // than left behind.
             EXPECT_EQ("", quiet.getMethod());
             EXPECT_EQ(DataFailure::RESPONSE_REPLY, quiet.getResponseType());
             EXPECT_EQ(550, quiet.getCode());
         }},
        {"a change of a rule that is not there",
         [](AdminInstallation& in) {
             RuleEdit changed;
             changed.name = "y";
             // 9 is a well-formed id that no rule has, hence UNKNOWN on id; the step with the id
             // "x" is refused as INPUT on the same field.
             return RuleOperations::change(in, "9", changed);
         },
         std::pair{R::UNKNOWN, "id"}, nullptr},
        {"switched off", [](AdminInstallation& in) { return RuleOperations::setEnabled(in, "1", false); }, std::nullopt,
         [](AdminInstallation& in) { EXPECT_FALSE(in.readFailures().findById(1).isEnable()); }},
        {"a rule removed", [](AdminInstallation& in) { return RuleOperations::remove(in, "1"); }, std::nullopt,
         [](AdminInstallation& in) { EXPECT_EQ(std::vector<std::string>{"quiet"}, ruleNames(in)); }},
        {"an id that is no number", [](AdminInstallation& in) { return RuleOperations::remove(in, "x"); },
         std::pair{R::INPUT, "id"}, nullptr},

        {"settings of a machine and of the site",
         [](AdminInstallation& in) {
             // One setting of the machine and one of the site in a single set, so both ways of
             // writing are taken in one edit.
             return SettingsOperations::set(in, {{"control-timeout", "90"}, {"download-limit", "256"}});
         },
         std::nullopt,
         [](AdminInstallation& in) {
             std::vector<SettingsOperations::Setting> settings;
             ASSERT_TRUE(SettingsOperations::read(in, settings).done());
             std::map<std::string, long long> numbers;
             // The number is taken from each setting, those holding text too; only the two looked
             // up below mean anything here.
             for (const SettingsOperations::Setting& setting : settings)
                 numbers[setting.row().adminKey] = setting.value.number;
             EXPECT_EQ(90, numbers["control-timeout"]);
             EXPECT_EQ(256, numbers["download-limit"]);
         }},
        {"a port past its bound", [](AdminInstallation& in) { return SettingsOperations::set(in, {{"control-timeout", "5"}, {"port", "70000"}}); },
         std::pair{R::INPUT, "port"}, nullptr},
        {"a passive range upside down",
         [](AdminInstallation& in) {
             // Each port is within its own bounds, so the rows let both through. It is the rule
             // between them that refuses, 60000 being above 59999, and the field is the first key
             // of that file in the set.
             return SettingsOperations::set(in, {{"passive-port-first", "60000"}, {"passive-port-last", "59999"}});
         },
         std::pair{R::INPUT, "passive-port-first"}, nullptr},
        {"a setting that is none", [](AdminInstallation& in) { return SettingsOperations::set(in, {{"colour", "blue"}}); },
         std::pair{R::INPUT, "colour"}, nullptr},

        // An editor that gives the lists and a settings file whole (the
        // settings window): what it changed is checked as the words are.
        {"the accounts given whole: one added, one changed, one removed",
         [](AdminInstallation& in) {
             // Starts from the list as it is kept, so the accounts not touched here go back as
             // they were and must not be told as changed.
             DataAccountList accounts = in.readAccounts();
             DataAccount carol;
             carol.setName("carol");
             carol.setUserDir("/carol");
             carol.setStatus(1);
             int id = 0;
             accounts.add(carol, id);
             DataAccount alicia = accounts.findByName("alicia");
             alicia.setRemaker("desk");
             accounts.update("alicia", alicia);
             accounts.remove("anonymous");
             return AccountOperations::replace(in, accounts);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             EXPECT_EQ("/carol", accountOf(in, "carol").getUserDir());
             EXPECT_EQ("desk", accountOf(in, "alicia").getRemaker());
             // The test hands its steps a TestInstallation, which is what makes this cast hold; a
             // check run on another kind of installation could not use it.
             const auto& told = static_cast<TestInstallation&>(in).told;
             // Compared as a whole, order included, so a line told for an account that did not
             // change would fail the step.
             EXPECT_EQ((std::vector<std::string>{"account alicia changed", "account carol added"}), told);
         }},
        {"the accounts given whole with a changed home that leaves the root",
         [](AdminInstallation& in) {
             DataAccountList accounts = in.readAccounts();
             DataAccount carol = accounts.findByName("carol");
             // The list takes the path without a word; it is replace that holds the changed
             // account to its rules.
             carol.setUserDir("/../etc");
             accounts.update("carol", carol);
             return AccountOperations::replace(in, accounts);
         },
         std::pair{R::INPUT, "dir"}, nullptr},
        {"the accounts given whole with a new name holding a blank",
         [](AdminInstallation& in) {
             DataAccountList accounts = in.readAccounts();
             DataAccount carol = accounts.findByName("carol");
             carol.setName("car ol");
             // Found by the name it has in the list, while the record given carries the new one.
             accounts.update("carol", carol);
             return AccountOperations::replace(in, accounts);
         },
         std::pair{R::INPUT, "name"}, nullptr},
        {"the accounts given whole with one made anonymous",
         [](AdminInstallation& in) {
             DataAccountList accounts = in.readAccounts();
             DataAccount carol = accounts.findByName("carol");
             // No anonymous account exists any more at this point, so the refusal is for the
             // change itself and not for a name in use.
             carol.setName("anonymous");
             accounts.update("carol", carol);
             return AccountOperations::replace(in, accounts);
         },
         std::pair{R::INPUT, "name"}, nullptr},
        {"the accounts given whole with two SFTP keys, a line each, as the dialog keeps them",
         [](AdminInstallation& in) {
             DataAccountList accounts = in.readAccounts();
             DataAccount carol = accounts.findByName("carol");
             carol.limits().sshKeys = DESK_KEY + "\n" + SECOND_KEY + "\n";
             accounts.update("carol", carol);
             return AccountOperations::replace(in, accounts);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             EXPECT_EQ(DESK_KEY + "\n" + SECOND_KEY + "\n", accountOf(in, "carol").getLimits().sshKeys);
         }},
        {"the accounts given whole with a control character among the keys",
         [](AdminInstallation& in) {
             DataAccountList accounts = in.readAccounts();
             DataAccount carol = accounts.findByName("carol");
             // The control character stands at the start of the second line, between two good
             // keys. The field is named sshKeys here, whereas a key given as a word is refused
             // under add_key.
             carol.limits().sshKeys = DESK_KEY + "\n\x01" + SECOND_KEY + "\n";
             accounts.update("carol", carol);
             return AccountOperations::replace(in, accounts);
         },
         std::pair{R::INPUT, "sshKeys"}, nullptr},
        {"the rules given whole: one added replying",
         [](AdminInstallation& in) {
             // Built by its setters and without an id; adding it to the list gives it one. It
             // becomes 3 although rule 1 is gone, so a removed rule's id is not given out again.
             DataFailure added;
             added.setName("late");
             added.setEnable(true);
             added.setRequestType(DataFailure::REQUEST_LOGIN);
             added.setResponseType(DataFailure::RESPONSE_REPLY);
             added.setCode(421);
             DataFailureList rules = in.readFailures();
             rules.add(added);
             return RuleOperations::replace(in, rules);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             EXPECT_EQ((std::vector<std::string>{"quiet", "late"}), ruleNames(in));
             EXPECT_EQ(std::vector<std::string>{"rule 3 added"}, static_cast<TestInstallation&>(in).told);
         }},
        {"the rules given whole in another order",
         [](AdminInstallation& in) {
             const DataFailureList current = in.readFailures();
             DataFailureList reversed;
             // append keeps the ids the rules have. With the same rules under the same ids the two
             // lists differ in nothing but their order.
             for (int id : {3, 2}) reversed.append(current.findById(id));
             // A list built anew does not know the highest id given so far, so it is carried over
             // from the one it replaces.
             reversed.setMaxId(current.getMaxId());
             return RuleOperations::replace(in, reversed);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             EXPECT_EQ((std::vector<std::string>{"late", "quiet"}), ruleNames(in));
             // The one line told: no rule counts as changed for having moved.
             EXPECT_EQ(std::vector<std::string>{"rules put in a new order"}, static_cast<TestInstallation&>(in).told);
         }},
        {"the rules given whole with a reply code the server has not",
         [](AdminInstallation& in) {
             DataFailureList rules = in.readFailures();
             DataFailure late = rules.findById(3);
             // late replies, so its code is looked at; the list itself takes 999, and the refusal
             // comes from replace.
             late.setCode(999);
             rules.update(3, late);
             return RuleOperations::replace(in, rules);
         },
         std::pair{R::INPUT, "code"}, nullptr},
        {"the rules given whole with an address that is none",
         [](AdminInstallation& in) {
             DataFailureList rules = in.readFailures();
             DataFailure late = rules.findById(3);
             // Taken by the list as well. The code is still the good 421, as the step before was
             // refused, so the address alone is at fault.
             late.setCondIpAddress("300.1.1.1");
             rules.update(3, late);
             return RuleOperations::replace(in, rules);
         },
         std::pair{R::INPUT, "address"}, nullptr},
        {"a settings file given whole",
         [](AdminInstallation& in) {
             SettingsRecord config = in.readSettings(ConfigSettings::file());
             // One value of a record just read, the rest as kept: 120 takes the place of the 90
             // set earlier.
             config.setNumber(ConfigSettings::CONTROL_TIMEOUT, 120);
             return SettingsOperations::replace(in, config);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             EXPECT_EQ(120, in.readSettings(ConfigSettings::file()).getInt(ConfigSettings::CONTROL_TIMEOUT));
         }},
        {"a settings file given whole with a port past its bound",
         [](AdminInstallation& in) {
             SettingsRecord config = in.readSettings(ConfigSettings::file());
             // The record holds the number without checking it. The row's bound is applied by
             // replace, and being a row's refusal it names that row's key; a port goes up to
             // 65535.
             config.setNumber(ConfigSettings::PORT, 70000);
             return SettingsOperations::replace(in, config);
         },
         std::pair{R::INPUT, "port"}, nullptr},

        {"a prefix banned",
         [](AdminInstallation& in) {
             Ban made;
             // 600 is how long the ban is to last, which the check reads back as the distance
             // between its start and its end.
             return BanOperations::add(in, "2001:db8:1:2::/64", 600, made);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             std::vector<Ban> bans;
             ASSERT_TRUE(BanOperations::list(in, bans).done());
             ASSERT_EQ(1u, bans.size());
             EXPECT_EQ(600, bans.front().until - bans.front().since);
         }},
        {"a ban of no address",
         [](AdminInstallation& in) {
             Ban made;
             // A host's name is refused as it stands; a ban is of an address or a prefix.
             return BanOperations::add(in, "example.com", 0, made);
         },
         std::pair{R::INPUT, "address"}, nullptr},
        {"the prefix lifted by a client's address in it",
         [](AdminInstallation& in) {
             std::vector<std::string> lifted;
             // The address and the prefix share their first 64 bits, 2001:db8:1:2, so the address
             // lies in it. The ban goes as a whole; none is left for the rest of the prefix.
             return BanOperations::remove(in, "2001:db8:1:2::77", lifted);
         },
         std::nullopt,
         [](AdminInstallation& in) {
             std::vector<Ban> bans;
             ASSERT_TRUE(BanOperations::list(in, bans).done());
             EXPECT_TRUE(bans.empty());
         }},
        {"a lift of no ban",
         [](AdminInstallation& in) {
             std::vector<std::string> lifted;
             // A good address that no ban covers, so UNKNOWN and not INPUT.
             return BanOperations::remove(in, "198.51.100.1", lifted);
         },
         std::pair{R::UNKNOWN, "address"}, nullptr},
    };
    return table;
}

TEST_P(AdminOperationsTest, EachStepIsDoneOrRefusedNamingItsFieldAndARefusalChangesNothing)
{
    for (const Step& step : steps()) {
        // Taken anew before each step, as the done steps in between change it.
        const std::string before = state();
        TestInstallation installation(dataDir);
        const AdminOutcome outcome = step.run(installation);
        if (!step.refused) {
            // Stops the test rather than going on, since the steps after this one build on what it
            // should have left.
            ASSERT_TRUE(outcome.done()) << step.what << ": " << outcome.refusal->what();
            EXPECT_EQ(1, installation.edits) << step.what;
            EXPECT_FALSE(installation.told.empty()) << step.what;
            if (step.check) step.check(installation);
            // The rest of the loop is for refusals; a done step has been told, counted and read
            // back by now.
            continue;
        }
        ASSERT_FALSE(outcome.done()) << step.what;
        EXPECT_EQ(step.refused->first, outcome.refusal->kind) << step.what << ": " << outcome.refusal->what();
        EXPECT_EQ(step.refused->second, outcome.refusal->field) << step.what << ": " << outcome.refusal->what();
        // The kind and the field are for programs; an administrator sees the text, so it must not
        // be empty.
        EXPECT_NE("", std::string(outcome.refusal->what())) << step.what;
        EXPECT_EQ(0, installation.edits) << step.what;
        // Compared by content and not just by the count of edits, so a write made outside an edit
        // would show here too.
        EXPECT_EQ(before, state()) << step.what;
    }
}

TEST_P(AdminOperationsTest, TheSiteSettingsReachTheStoreAndAMachinesOwnStayInItsFiles)
{
    TestInstallation installation(dataDir);
    // Both settings live in the same file's table, yet one is the site's and the other the
    // machine's: the split goes by the row and not by the file.
    ASSERT_TRUE(SettingsOperations::set(installation, {{"download-limit", "256"}, {"passive-port-first", "50010"}}).done());
    StoreConnection connection(postgres->conninfo(), "");
    // A record with its defaults, not read from the folder, so a value in it other than a default
    // can only have come from the store.
    SettingsRecord network(NetworkSettings::file());
    const int firstPort = network.getInt(NetworkSettings::PASSIVE_PORT_FIRST);
    const bool taken = StoreSiteSettings::apply(StoreSiteSettings::load(connection), network);
    // With files as the source the tables are there but hold no site settings, so there is nothing
    // to take, and the limit stays at its default 0.
    EXPECT_EQ(GetParam() == Kind::STORE, taken);
    EXPECT_EQ(GetParam() == Kind::STORE ? 256 : 0, network.getNumber(NetworkSettings::DOWNLOAD_LIMIT));
    // The passive range belongs to the machine.
    EXPECT_EQ(firstPort, network.getInt(NetworkSettings::PASSIVE_PORT_FIRST));
}

// Two editors of one account, one group: each write moves the record's
// version on where it is kept (the files, the store); an editor that read
// an older one is refused and changes nothing; the settings window's whole
// list moves on only the accounts it changed.
TEST_P(AdminOperationsTest, EachWriteMovesTheVersionOnAndAStaleEditChangesNothing)
{
    TestInstallation installation(dataDir);
    // Reads the list at each call, so it is the version as kept that is compared, not one an edit
    // carries.
    const auto versionOf = [&](const char* name) { return accountOf(installation, name).getVersion(); };
    ASSERT_TRUE(AccountOperations::add(installation, edit("bob", {{"dir", "/bob"}}), password("bob-pw-1")).done());
    ASSERT_TRUE(
        AccountOperations::add(installation, edit("carol", {{"dir", "/carol"}}), password("carol-pw-1")).done());
    EXPECT_EQ(1, versionOf("bob"));

    AccountEdit quota = edit("bob", {{"quota-bytes", "1M"}});
    // The version bob has now, so the edit goes through and moves it to 2.
    quota.version = 1;
    ASSERT_TRUE(AccountOperations::change(installation, quota).done());
    EXPECT_EQ(2, versionOf("bob"));

    // The other editor read version 1 too.
    const std::string before = state();
    // Carries the version from before the first editor's write. Were it let through, the quota
    // would end at 5M, and the first editor's 1M would be lost unseen.
    AccountEdit remark = edit("bob", {{"quota-bytes", "5M"}});
    remark.version = 1;
    // A write made with an old version. The lambdas hold the test's locals by reference, so the
    // rows are of use only within this test.
    struct Stale {
        const char* what;
        std::function<AdminOutcome()> run;
    };
    const Stale stale[] = {
        {"a change", [&] { return AccountOperations::change(installation, remark); }},
        {"a switch", [&] { return AccountOperations::setEnabled(installation, "bob", false, 1); }},
        {"a password", [&] { return AccountOperations::setPassword(installation, "bob", password("bob-pw-2"), 1); }},
        {"a remove", [&] { return AccountOperations::remove(installation, "bob", 1); }},
    };
    for (const Stale& each : stale) {
        const AdminOutcome outcome = each.run();
        ASSERT_FALSE(outcome.done()) << each.what;
        EXPECT_EQ(AdminRefusal::STALE, outcome.refusal->kind) << each.what;
        // The field names the version and none of the edit's options, so a caller can tell a stale
        // edit from a wrong word.
        EXPECT_EQ("version", outcome.refusal->field) << each.what;
        EXPECT_EQ(before, state()) << each.what;
        // Looked at after each one: a refused write must not move the version on either, or the
        // next row would be refused for another reason.
        EXPECT_EQ(2, versionOf("bob")) << each.what;
    }
    // 1M is 1024 times 1024, or 1048576: the first editor's quota stands.
    EXPECT_EQ(1048576, accountOf(installation, "bob").getLimits().quotaBytes);

    // Every write the editor named moves it on, a switch to what it is too;
    // one that names none is taken.
    ASSERT_TRUE(AccountOperations::setEnabled(installation, "bob", true).done());
    EXPECT_EQ(3, versionOf("bob"));

    // The window's whole list: what it changed moves on, the rest keeps
    // its version.
    DataAccountList copy = installation.readAccounts();
    // Copied before the change, so list and base differ in carol alone, and that difference is
    // what counts as the window's edit.
    const DataAccountList base = copy;
    DataAccount carol = copy.findByName("carol");
    carol.setRemaker("from the window");
    copy.update("carol", carol);
    ASSERT_TRUE(AccountOperations::replace(installation, copy, &base).done());
    // bob was in the list that was written but did not differ from the base, so he stays at 3
    // while carol goes from 1 to 2.
    EXPECT_EQ(3, versionOf("bob"));
    EXPECT_EQ(2, versionOf("carol"));

    // The same call as the refused one above, now with the version bob really has.
    ASSERT_TRUE(AccountOperations::remove(installation, "bob", 3).done());
    EXPECT_FALSE(installation.readAccounts().exists("bob"));

    AccountEdit group = edit("staff", {{"quota-files", "10"}});
    ASSERT_TRUE(GroupOperations::add(installation, group).done());
    EXPECT_EQ(1, GroupOperations::read(installation).findByName("staff").getVersion());
    // 0 is a version named, not the lack of one, so it is checked and refused against the group's
    // 1.
    group.version = 0;
    const AdminOutcome staleGroup = GroupOperations::change(installation, group);
    ASSERT_FALSE(staleGroup.done());
    EXPECT_EQ(AdminRefusal::STALE, staleGroup.refusal->kind);
    group.version = 1;
    // The same edit as the add, its quota unchanged, and still the version moves from 1 to 2.
    ASSERT_TRUE(GroupOperations::change(installation, group).done());
    EXPECT_EQ(2, GroupOperations::read(installation).findByName("staff").getVersion());
    // 1 was right until the change just made. The refusal leaves the group there for the next line
    // to remove with 2.
    EXPECT_FALSE(GroupOperations::remove(installation, "staff", 1).done());
    EXPECT_TRUE(GroupOperations::remove(installation, "staff", 2).done());
}

// Runs each test once for each place the records can live; the ending Files or Store in a test's
// name tells which of them failed.
INSTANTIATE_TEST_SUITE_P(Sources, AdminOperationsTest, ::testing::Values(Kind::FILES, Kind::STORE),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::FILES ? "Files" : "Store";
                         });

}  // namespace
