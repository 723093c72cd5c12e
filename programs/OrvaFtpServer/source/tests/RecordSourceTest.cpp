// Where records live, as its callers meet it: the same edits, ban list and
// running server's calls on the data folder's files and on a real
// PostgreSQL started by the test, and what each does differently where the
// two differ (a store's edit is one transaction; the files are the running
// server's to write back).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../records/AccountPassword.h"
#include "../../records/DataStoreSettings.h"
#include "../../records/NetworkSettings.h"
#include "../../store/StoreSchema.h"
#include "../../store/StoreSiteSettings.h"
#include "../../store/tests/TestPostgres.h"
#include "../FileRecordSource.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/type/Password.h"

namespace {

// The parameter of every test here: which kind of source open() gives.
enum class Kind { FILES, STORE };

// Becomes the last part of the test's name, as in
// Sources/RecordSourceTest.TheBanListIsOneForEveryEditor/Store.
std::string nameOf(Kind kind)
{
    return kind == Kind::FILES ? "Files" : "Store";
}

// Gives each test an empty data folder and a freshly migrated schema, whichever kind it runs on.
// The PostgreSQL server is started once for a suite and shared by its tests, so SetUp has to clear
// what the test before left in it.
class RecordSourceTest : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        orva3::lib::Xerces::initialize();
        // A key file named by the environment wins; otherwise the source tree's own is set, before
        // any test makes or checks a password.
        if (std::getenv("ORVA_KEY_FILE") == nullptr)
            orva3::type::Password::setKeyFile(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/OrvaPasswordKey.txt");
        postgres = new TestPostgres();
    }

    static void TearDownTestSuite()
    {
        delete postgres;
        postgres = nullptr;
    }

    void SetUp() override
    {
        // A writable array, since mkdtemp puts the folder's real name in place of the six X.
        char pattern[] = "/tmp/orva_source_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        ASSERT_EQ(0, mkdir((folder + "/dat").c_str(), 0700));
        // The sources are given the folder with a drive letter, while the helpers below use the
        // plain path. Expected texts differ accordingly: some begin with dataDir, others with
        // folder.
        dataDir = "C:" + folder;
        StoreConnection connection(postgres->conninfo(), "");
        // Dropping the schema with CASCADE takes every table of the previous test with it, so the
        // migration starts from nothing.
        connection.exec("DROP SCHEMA public CASCADE");
        connection.exec("CREATE SCHEMA public");
        StoreSchema::migrate(connection, StoreSchema::latest());
    }

    void TearDown() override { ASSERT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str())); }

    static DataStoreSettings storeSettings(const std::string& conninfo)
    {
        DataStoreSettings settings;
        settings.setText(StoreSettings::STORE, StoreSettings::POSTGRESQL);
        settings.setText(StoreSettings::CONNECTION, conninfo);
        return settings;
    }

    // A new source of the test's kind, as a new process would open it.
    std::unique_ptr<RecordSource> open() const
    {
        // Default settings choose the files, which the status test at the end sees as "store:
        // files".
        if (GetParam() == Kind::FILES) return RecordSources::open(dataDir, DataStoreSettings());
        return RecordSources::open(dataDir, storeSettings(postgres->conninfo()));
    }

    bool exists(const std::string& name) const
    {
        struct stat info {};
        return stat((folder + "/" + name).c_str(), &info) == 0;
    }

    std::string read(const std::string& name) const
    {
        // A file that is not there reads as an empty string, so a test that must tell the two
        // apart asks exists() as well.
        std::ifstream file(folder + "/" + name, std::ios::binary);
        std::ostringstream whole;
        whole << file.rdbuf();
        return whole.str();
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before the next call reads it.
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }

    static TestPostgres* postgres;
    std::string folder;
    std::string dataDir;
};

TestPostgres* RecordSourceTest::postgres = nullptr;

// Accounts with a password derived from the name, so a test can check a login without keeping the
// password: "alice" has "pw of alice".
DataAccountList someAccounts(std::initializer_list<const char*> names)
{
    DataAccountList accounts;
    for (const char* name : names) {
        DataAccount account;
        account.setName(name);
        account.setPassword(AccountPassword::make(std::string("pw of ") + name));
        account.setStatus(1);
        account.setUserDir(std::string("/") + name);
        // add wants somewhere to put an id; the tests compare names and have no use for it.
        int id = 0;
        accounts.add(account, id);
    }
    return accounts;
}

DataFailureList oneRule(const char* name)
{
    DataFailureList failures;
    DataFailure rule;
    rule.setName(name);
    rule.setCode(421);
    rule.setEnable(true);
    failures.add(rule);
    return failures;
}

std::vector<std::string> namesOf(const DataAccountList& accounts)
{
    std::vector<std::string> names;
    for (const DataAccount& account : accounts.getList()) names.push_back(account.getName());
    return names;
}

// Written in one source and read through another, so nothing the first kept in memory can answer
// for the store or the files. The second name is outside ASCII and must come back unchanged from
// both kinds.
TEST_P(RecordSourceTest, AnEditIsReadBackByTheNextEditorWithEveryPasswordThatLogsIn)
{
    {
        std::unique_ptr<RecordSource> source = open();
        source->beginEdit();
        EXPECT_TRUE(source->readAccounts().getList().empty());
        source->writeAccounts(someAccounts({"alice", "表示"}));
        source->writeFailures(oneRule("busy"));
        source->commit();
    }
    // No beginEdit here: a list can be read without an edit, and on a store that takes no editors'
    // lock.
    std::unique_ptr<RecordSource> later = open();
    const DataAccountList accounts = later->readAccounts();
    EXPECT_EQ((std::vector<std::string>{"alice", "表示"}), namesOf(accounts));
    // The stored form of a password is not compared as text; what counts is that the right
    // password is still accepted.
    EXPECT_EQ(AccountPassword::RIGHT, AccountPassword::check(accounts.findByName("alice").getPassword(), "pw of alice"));
    ASSERT_EQ(1u, later->readFailures().getList().size());
    EXPECT_EQ("busy", later->readFailures().getList().front().getName());
}

// One source adds the ban, a second finds it and removes it, as two admin commands run one after
// the other would.
TEST_P(RecordSourceTest, TheBanListIsOneForEveryEditor)
{
    Ban ban;
    ban.address = "192.0.2.0/24";
    ban.since = std::time(nullptr);
    // Ten minutes ahead, so the ban is still running when the second list loads it.
    ban.until = ban.since + 600;
    ban.causes = "管理者";
    {
        // The source is a temporary, gone at the end of this statement, while the list is used on
        // the next one. A list must therefore hold all it needs by itself.
        RecordSource::BanList list = open()->banList(3600);
        ASSERT_TRUE(list.store->add(ban)) << list.failure();
    }
    RecordSource::BanList list = open()->banList(3600);
    std::vector<Ban> bans;
    ASSERT_TRUE(list.store->load(bans)) << list.failure();
    ASSERT_EQ(1u, bans.size());
    EXPECT_EQ(ban.address, bans.front().address);
    EXPECT_EQ(ban.until, bans.front().until);
    EXPECT_TRUE(list.store->remove(ban.address));
    EXPECT_TRUE(list.store->list().empty());
}

// Takes the server's calls in their order: readRunning, noteRunning, writeRunning for an edit made
// inside it, writeBack at its stop. The calls are the same for both kinds; the two branches tell
// where the lists ended up.
TEST_P(RecordSourceTest, TheRunningServerReadsWritesItsOwnEditsAtOnceAndWritesBackWhereItsListsLive)
{
    {
        std::unique_ptr<RecordSource> editor = open();
        editor->beginEdit();
        editor->writeAccounts(someAccounts({"alice"}));
        editor->commit();
    }
    std::unique_ptr<RecordSource> server = open();
    // Starts with a text in it, so the test sees that readRunning empties it and does not merely
    // leave it alone.
    std::string unread = "not cleared";
    const std::optional<RecordSource::Lists> lists = server->readRunning(unread);
    EXPECT_EQ("", unread);
    server->noteRunning();
    const DataAccountList edited = someAccounts({"alice", "bob"});
    // A null list is one the edit did not touch. For the files this means no failure file is made
    // yet, as checked below.
    EXPECT_TRUE(server->writeRunning(&edited, nullptr).empty());
    if (GetParam() == Kind::FILES) {
        // The files' lists are the server's from its start to its stop; an
        // edit made inside it is in its file at once, and the stop writes
        // over it as the server's own, with nothing beside.
        ASSERT_TRUE(lists.has_value());
        EXPECT_EQ(std::vector<std::string>{"alice"}, namesOf(lists->accounts));
        EXPECT_EQ((std::vector<std::string>{"alice", "bob"}), namesOf(open()->readAccounts()));
        EXPECT_FALSE(exists("dat/failure.xml"));
        // The stop gives both lists, so the failure file appears now even though its list is
        // empty.
        EXPECT_TRUE(server->writeBack(someAccounts({"alice", "bob", "carol"}), DataFailureList()).empty());
        EXPECT_EQ((std::vector<std::string>{"alice", "bob", "carol"}), namesOf(open()->readAccounts()));
        EXPECT_TRUE(exists("dat/failure.xml"));
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/dat"))
            EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".xml.")) << entry.path();
    } else {
        // A store's reach the server through its follower; an edit made
        // inside the server wrote its own transaction, and the stop gives
        // nothing back: nothing goes to the files.
        EXPECT_FALSE(lists.has_value());
        EXPECT_TRUE(server->writeBack(edited, DataFailureList()).empty());
        // The list given twice held bob too, yet the store still has alice alone: neither
        // writeRunning nor writeBack wrote to it.
        EXPECT_EQ(std::vector<std::string>{"alice"}, namesOf(open()->readAccounts()));
        EXPECT_FALSE(exists("dat/account.xml"));
        EXPECT_FALSE(exists("dat/failure.xml"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, RecordSourceTest, ::testing::Values(Kind::FILES, Kind::STORE),
                         [](const ::testing::TestParamInfo<Kind>& info) { return nameOf(info.param); });

// What only the store does: its edit is one transaction; it can be away.
using StoreRecordSourceTest = RecordSourceTest;

// Both halves run in one thread, so a lock left behind by the first editor, or a reader that
// waited for the second, would hang the test and not just fail it.
TEST_P(StoreRecordSourceTest, AStoreEditNeverCommittedChangesNothingAndHoldsOffTheNextEditor)
{
    std::unique_ptr<RecordSource> first = open();
    first->beginEdit();
    first->readAccounts();
    first->writeAccounts(someAccounts({"alice"}));
    // Destroying the source with its edit open rolls the transaction back and frees the lists for
    // the next editor.
    first.reset();
    EXPECT_TRUE(open()->readAccounts().getList().empty());

    // A reader outside an edit does not wait for an edit that runs.
    std::unique_ptr<RecordSource> editing = open();
    editing->beginEdit();
    editing->writeAccounts(someAccounts({"bob"}));
    // Bob is written but not committed, so another connection still sees the empty list.
    EXPECT_TRUE(open()->readAccounts().getList().empty());
    editing->commit();
    EXPECT_EQ(std::vector<std::string>{"bob"}, namesOf(open()->readAccounts()));
}

// Saved through the source, then loaded on a separate connection into a fresh record, the way a
// server would take the setting. The value 512 can only have come from the store.
TEST_P(StoreRecordSourceTest, TheSiteSettingsGoWhereEveryServerTakesThemFrom)
{
    SettingsRecord network(NetworkSettings::file());
    network.setNumber(NetworkSettings::DOWNLOAD_LIMIT, 512);
    std::unique_ptr<RecordSource> source = open();
    source->beginEdit();
    source->writeSiteSettings({&network});
    source->commit();
    StoreConnection connection(postgres->conninfo(), "");
    SettingsRecord taken(NetworkSettings::file());
    EXPECT_TRUE(StoreSiteSettings::apply(StoreSiteSettings::load(connection), taken));
    EXPECT_EQ(512, taken.getNumber(NetworkSettings::DOWNLOAD_LIMIT));
}

TEST_P(StoreRecordSourceTest, AStoreThatCannotBeReachedRefusesWithItsReasonAndNothingChanged)
{
    // A host that begins with a slash is a socket folder to libpq; this one does not exist, so the
    // connection fails without any network.
    std::unique_ptr<RecordSource> away = RecordSources::open(dataDir, storeSettings("host=/nonexistent dbname=orva"));
    // Outside the try block because it must not throw: beginEdit does not connect, and the refusal
    // comes with the first read.
    away->beginEdit();
    try {
        away->readAccounts();
        FAIL() << "read from a store that is not there";
    } catch (const RecordSourceError& error) {
        const std::string said = error.what();
        EXPECT_NE(std::string::npos, said.find("nothing changed")) << said;
    }
    std::vector<std::string> lines;
    EXPECT_THROW(away->status([&lines](const std::string& line) { lines.push_back(line); }), RecordSourceError);
    // The line naming the store comes before the attempt to connect, so it is the one line heard.
    // Its parts stand in another order than in the settings given above.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("store: postgresql (dbname=orva host=/nonexistent)", lines.front());
}

INSTANTIATE_TEST_SUITE_P(Store, StoreRecordSourceTest, ::testing::Values(Kind::STORE),
                         [](const ::testing::TestParamInfo<Kind>& info) { return nameOf(info.param); });

// The files' own: a list that does not read, a write-back over a file
// changed by hand, no store behind them.
class FileRecordSourceTest : public RecordSourceTest {};

// Follows one broken file through each call that meets it: an editor's read throws, the server's
// read reports the file in unread and goes on, an edit inside the server throws, and the stop
// names the file in its answer. The file's bytes stay the same throughout.
TEST_P(FileRecordSourceTest, AListFileThatDoesNotReadIsRefusedToEditorsAndNeverWrittenBack)
{
    write("dat/account.xml", "<accounts><account");
    const std::string broken = read("dat/account.xml");
    std::unique_ptr<RecordSource> source = open();
    try {
        source->readAccounts();
        FAIL() << "a broken account file read";
    } catch (const RecordSourceError& error) {
        EXPECT_EQ("the account file does not read: " + folder + "/dat/account.xml", std::string(error.what()));
    }
    std::string unread;
    // Does not throw, unlike readAccounts: a server can start with a list that does not read, and
    // learns from unread which file it was.
    source->readRunning(unread);
    EXPECT_EQ(dataDir + FileRecordSource::ACCOUNT_FILE, unread);
    source->noteRunning();
    const DataAccountList edited = someAccounts({"alice"});
    try {
        source->writeRunning(&edited, nullptr);
        FAIL() << "an edit wrote over an account file that did not read";
    } catch (const RecordSourceError& error) {
        EXPECT_EQ("the account file did not read when the server took it and is left as it is: " + folder +
                      "/dat/account.xml",
                  std::string(error.what()));
    }
    // The refused edit left nothing half done: no failure file was made either.
    EXPECT_FALSE(exists("dat/failure.xml"));
    EXPECT_EQ(std::vector<std::string>{dataDir + FileRecordSource::ACCOUNT_FILE},
              source->writeBack(someAccounts({"alice"}), DataFailureList()));
    EXPECT_EQ(broken, read("dat/account.xml"));
}

// The hand edit is made after the server has read its lists and noted them, so the file is no
// longer the one it took. What the server would write then goes to a file next to it, named in the
// answer.
TEST_P(FileRecordSourceTest, AFileChangedSinceTheServerReadItIsKeptAndItsVersionGoesBeside)
{
    std::unique_ptr<RecordSource> server = open();
    std::string unread;
    server->readRunning(unread);
    server->noteRunning();
    // A second source stands for the hand edit; to the server it is a change it did not make.
    open()->writeAccounts(someAccounts({"byhand"}));
    const std::string edited = read("dat/account.xml");
    // An edit inside the server goes beside the hand edit, as the stop's
    // write-back does.
    const DataAccountList inside = someAccounts({"server"});
    const std::vector<std::string> beside = server->writeRunning(&inside, nullptr);
    ASSERT_EQ(1u, beside.size());
    // rfind from position 0 that answers 0 means the name begins so: the account file's own path,
    // a dot, then a suffix the test leaves open.
    EXPECT_EQ(0u, beside.front().rfind(dataDir + FileRecordSource::ACCOUNT_FILE + std::string("."), 0)) << beside.front();
    EXPECT_EQ(edited, read("dat/account.xml"));
    server->writeBack(someAccounts({"server"}), DataFailureList());
    EXPECT_EQ(edited, read("dat/account.xml"));
    int besideCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/dat"))
        if (entry.path().filename().string().rfind("account.xml.", 0) == 0) ++besideCount;
    // One from the edit inside the server and one from the stop. The second must not take the
    // first one's name, or only one would be counted.
    EXPECT_EQ(2, besideCount);
}

// With files there is no connection to give, so connection() refuses and its text names the
// setting to change. status still answers, with its single line.
TEST_P(FileRecordSourceTest, TheStoresOwnCommandsAreRefusedNamingTheSetting)
{
    std::unique_ptr<RecordSource> source = open();
    try {
        source->connection(true);
        FAIL() << "files gave a store connection";
    } catch (const RecordSourceError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("the store setting is files"));
    }
    std::vector<std::string> lines;
    source->status([&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(std::vector<std::string>{"store: files"}, lines);
}

INSTANTIATE_TEST_SUITE_P(Files, FileRecordSourceTest, ::testing::Values(Kind::FILES),
                         [](const ::testing::TestParamInfo<Kind>& info) { return nameOf(info.param); });

}  // namespace
