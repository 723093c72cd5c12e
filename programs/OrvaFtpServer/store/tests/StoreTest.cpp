// The store's schema, lists and registry against a real PostgreSQL started
// by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "../../records/AccountFields.h"
#include "../../records/FailureFields.h"
#include "../../records/AccountPassword.h"
#include "../../records/ObjectStoreSettings.h"
#include "../StoreAccountHolds.h"
#include "../StoreBanTable.h"
#include "../StoreCodeSteps.h"
#include "../StoreLists.h"
#include "../StoreNodes.h"
#include "../StoreSchema.h"
#include "../StoreSessions.h"
#include "../StoreShares.h"
#include "../StoreSiteSettings.h"
#include "../StoreTransferText.h"
#include "TestPostgres.h"
#include "orva3/type/Password.h"

namespace {

class StoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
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
        connection = std::make_unique<StoreConnection>(postgres->conninfo(), "");
        connection->exec("DROP SCHEMA public CASCADE");
        connection->exec("CREATE SCHEMA public");
    }

    static TestPostgres* postgres;
    std::unique_ptr<StoreConnection> connection;
};

TestPostgres* StoreTest::postgres = nullptr;

DataAccount account(const std::string& name, const std::string& password, int status)
{
    DataAccount made;
    made.setName(name);
    made.setPassword(AccountPassword::make(password));
    made.setStatus(status);
    made.setUserDir("/" + name);
    made.setRemaker("note of " + name);
    return made;
}

// Every field of each entry, as the file would hold it (the password
// compared by the hash it wraps).
template <typename Record, typename List>
void expectSameLists(std::span<const RecordField<Record>> fields, const List& expected, const List& seen)
{
    const auto want = expected.getList();
    const auto got = seen.getList();
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].getId(), got[i].getId());
        for (const RecordField<Record>& field : fields) {
            if (std::string(field.row.element) == "password")
                EXPECT_EQ(StoreLists::unwrap(field.get(want[i])), StoreLists::unwrap(field.get(got[i])));
            else
                EXPECT_EQ(field.get(want[i]), field.get(got[i])) << field.row.element;
        }
    }
}

TEST_F(StoreTest, TheAdministratorsConnectTimeoutHoldsAndKeepalivesAreSet)
{
    // Without a word of the administrator's: the defaults.
    EXPECT_EQ(connection->option("connect_timeout"), StoreConnection::DEFAULT_CONNECT_TIMEOUT);
    EXPECT_EQ(connection->option("keepalives"), "1");
    EXPECT_EQ(connection->option("keepalives_idle"), StoreConnection::DEFAULT_KEEPALIVE_IDLE);
    EXPECT_EQ(connection->option("tcp_user_timeout"), StoreConnection::DEFAULT_USER_TIMEOUT);
    // The administrator's own keywords win over every default.
    StoreConnection chosen(postgres->conninfo() + " connect_timeout=17 keepalives_idle=9 keepalives_count=2", "");
    EXPECT_EQ(chosen.option("connect_timeout"), "17");
    EXPECT_EQ(chosen.option("keepalives_idle"), "9");
    EXPECT_EQ(chosen.option("keepalives_count"), "2");
    EXPECT_EQ(chosen.option("keepalives_interval"), StoreConnection::DEFAULT_KEEPALIVE_INTERVAL);
    // The encoding stays the program's, whatever the string says.
    StoreConnection latin(postgres->conninfo() + " client_encoding=LATIN1", "");
    EXPECT_EQ(latin.option("client_encoding"), "UTF8");
}

TEST_F(StoreTest, ANodesNameIsOneLiveConnectionsAndFreeOnceItEnds)
{
    std::string holder;
    auto first = std::make_unique<StoreConnection>(postgres->conninfo(), "");
    ASSERT_TRUE(StoreNodes::claim(*first, "ftp1-3f2a9c1e@127.0.0.11:21", holder)) << holder;
    // The same connection may claim again; another node's name is free.
    EXPECT_TRUE(StoreNodes::claim(*first, "ftp1-3f2a9c1e@127.0.0.11:21", holder));
    EXPECT_TRUE(StoreNodes::claim(*connection, "ftp1-3f2a9c1e@127.0.0.12:21", holder)) << holder;
    StoreConnection second(postgres->conninfo(), "");
    EXPECT_FALSE(StoreNodes::claim(second, "ftp1-3f2a9c1e@127.0.0.11:21", holder));
    EXPECT_NE(std::string::npos, holder.find("orva-ftpd on ")) << holder;
    EXPECT_NE(std::string::npos, holder.find("since ")) << holder;
    // Gone with its connection (a killed server's too), once PostgreSQL has
    // seen the connection end.
    first.reset();
    bool free = false;
    for (const std::time_t deadline = std::time(nullptr) + 60; !free && std::time(nullptr) < deadline;)
        free = StoreNodes::claim(second, "ftp1-3f2a9c1e@127.0.0.11:21", holder);
    EXPECT_TRUE(free) << holder;
}

TEST_F(StoreTest, NodesAreListedWhileTheyRunAndShowWhenTheyStopAnswering)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    StoreNodes::announce(*connection, "b@127.0.0.12:21", "ftp 21");
    StoreNodes::announce(*connection, "a@127.0.0.11:21", "ftp 21, sftp 22");
    std::vector<StoreNodes::Node> nodes = StoreNodes::list(*connection);
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ("a@127.0.0.11:21", nodes[0].name);
    EXPECT_EQ("ftp 21, sftp 22", nodes[0].addresses);
    EXPECT_EQ(StoreNodes::host(), nodes[0].host);
    EXPECT_EQ(getpid(), nodes[0].pid);
    EXPECT_TRUE(nodes[0].answering && nodes[1].answering);

    // Unseen for longer than its silence: listed, not answering; its next
    // beat brings it back. Announced again by the same process (the store
    // came back), its start stays.
    connection->exec("UPDATE node SET seen = now() - interval '1 hour', started = now() - interval '2 hours'");
    nodes = StoreNodes::list(*connection);
    EXPECT_FALSE(nodes[0].answering || nodes[1].answering);
    const std::string started = nodes[0].started;
    StoreNodes::beat(*connection, "a@127.0.0.11:21");
    StoreNodes::announce(*connection, "b@127.0.0.12:21", "ftp 2121");
    nodes = StoreNodes::list(*connection);
    EXPECT_TRUE(nodes[0].answering && nodes[1].answering);
    EXPECT_EQ(started, nodes[1].started);
    EXPECT_EQ("ftp 2121", nodes[1].addresses);

    StoreNodes::leave(*connection, "a@127.0.0.11:21");
    nodes = StoreNodes::list(*connection);
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ("b@127.0.0.12:21", nodes[0].name);
}

TEST_F(StoreTest, ASecondFactorsStepIsTakenOnceOnTheSiteAndOnlyForward)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    ASSERT_TRUE(StoreSchema::uses(*connection, StoreSchema::CODE_STEPS));
    // Two servers of the site, each with its own connection.
    auto other = std::make_unique<StoreConnection>(postgres->conninfo(), "");
    EXPECT_TRUE(StoreCodeSteps::take(*connection, "alice", 100));
    EXPECT_FALSE(StoreCodeSteps::take(*other, "alice", 100)) << "the same step at another server";
    EXPECT_FALSE(StoreCodeSteps::take(*other, "alice", 99)) << "an earlier step";
    EXPECT_TRUE(StoreCodeSteps::take(*connection, "bob", 99)) << "another account's steps are its own";
    EXPECT_TRUE(StoreCodeSteps::take(*other, "alice", 101));
    EXPECT_FALSE(StoreCodeSteps::take(*connection, "alice", 101));
}

TEST_F(StoreTest, ShareLinksAreTheSitesAndTheirLimitHoldsUnderConcurrentUses)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    ASSERT_TRUE(StoreSchema::uses(*connection, StoreSchema::SHARE_LINKS));
    Share made;
    made.account = "\x95\x5c\x8e\xa6";  // Shift_JIS, a 0x5C second byte
    made.path = "/docs/a.txt";
    made.limit = 5;
    made.addresses = "10.0.0.0/8";
    made.madeBy = "web:alice";
    const Share kept = ShareList::made(made, "pw");
    ASSERT_TRUE(StoreShares::add(*connection, kept));
    EXPECT_FALSE(StoreShares::add(*connection, kept)) << "its id and token are held";
    Share other = ShareList::made(made, "");
    other.account = "bob";
    other.kind = Share::Kind::DROP;
    other.folder = true;
    ASSERT_TRUE(StoreShares::add(*connection, other));

    const std::optional<Share> found = StoreShares::findByToken(*connection, kept.token);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(kept.account, found->account) << "the name reads back byte for byte";
    EXPECT_EQ(kept.passwordHash, found->passwordHash);
    EXPECT_EQ(std::make_tuple(kept.id, kept.path, kept.created, kept.limit, kept.addresses, kept.madeBy),
              std::make_tuple(found->id, found->path, found->created, found->limit, found->addresses, found->madeBy));
    EXPECT_TRUE(ShareList::passwordHolds(*found, "pw"));
    EXPECT_FALSE(StoreShares::findByToken(*connection, kept.id).has_value()) << "an id is no token";
    const std::vector<Share> bobs = StoreShares::read(*connection, "bob");
    ASSERT_EQ(1u, bobs.size());
    EXPECT_TRUE(bobs[0].folder && bobs[0].kind == Share::Kind::DROP);

    // Uses through four servers at once: no more than the limit are taken.
    std::atomic<int> taken{0}, usedUp{0};
    std::vector<std::thread> servers;
    for (int server = 0; server < 4; ++server)
        servers.emplace_back([&] {
            StoreConnection own(postgres->conninfo(), "");
            for (int use = 0; use < 5; ++use)
                ++(StoreShares::take(own, kept.token) == ShareList::Use::TAKEN ? taken : usedUp);
        });
    for (std::thread& server : servers) server.join();
    EXPECT_EQ(5, taken.load());
    EXPECT_EQ(15, usedUp.load());
    EXPECT_EQ(5, StoreShares::findByToken(*connection, kept.token)->uses);
    EXPECT_EQ(ShareList::Use::TAKEN, StoreShares::take(*connection, other.token)) << "no limit";

    EXPECT_FALSE(StoreShares::revoke(*connection, kept.id, "bob").has_value()) << "not bob's to revoke";
    EXPECT_EQ(kept.id, StoreShares::revoke(*connection, kept.id)->id);
    EXPECT_EQ(ShareList::Use::GONE, StoreShares::take(*connection, kept.token));
    EXPECT_EQ(1u, StoreShares::revokeAccount(*connection, "bob"));
    EXPECT_TRUE(StoreShares::read(*connection).empty());
}

// Object stores share their file's group: each store's rows are the
// site's under a group of its own, and a server that reads them meets the
// stores it did not hold, once.
TEST_F(StoreTest, EachObjectStoresRowsAreTheSitesUnderItsOwnGroup)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    SettingsRecord east(ObjectStoreSettings::keep("site-east"));
    SettingsRecord west(ObjectStoreSettings::keep("site-west"));
    east.set(ObjectStoreSettings::BUCKET, SettingValue{.text = "east-bucket"});
    west.set(ObjectStoreSettings::BUCKET, SettingValue{.text = "west-bucket"});
    StoreSiteSettings::save(*connection, {&east, &west});
    const StoreSiteSettings::Values values = StoreSiteSettings::load(*connection);
    EXPECT_EQ("east-bucket", values.at({"object-store.site-east", "bucket"}));
    EXPECT_EQ("west-bucket", values.at({"object-store.site-west", "bucket"}));

    StoreSiteSettings::Values other = values;
    other[{"object-store.site-north", "bucket"}] = "north-bucket";
    const std::vector<const SettingsFile*> made = StoreSiteSettings::keepStores(other);
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(&ObjectStoreSettings::file("site-north"), made.front());
    EXPECT_TRUE(StoreSiteSettings::keepStores(other).empty());
    SettingsRecord north(*made.front());
    EXPECT_TRUE(StoreSiteSettings::apply(other, north));
    EXPECT_EQ("north-bucket", north.getText(ObjectStoreSettings::BUCKET));
    EXPECT_FALSE(StoreSiteSettings::apply(other, north));
}

TEST_F(StoreTest, MigratesFromTheFirstSchemaKeepingItsRows)
{
    EXPECT_EQ(0, StoreSchema::version(*connection));
    EXPECT_EQ(0, StoreSchema::migrate(*connection, 1));
    EXPECT_EQ(1, StoreSchema::version(*connection));
    EXPECT_THROW(StoreSchema::requireFit(*connection), StoreError);
    connection->exec("INSERT INTO account (position, id, name, password_hash, permission, change_date, fail_count,"
                     " status, user_dir, login_dir, remaker, create_uid, create_date, update_uid, update_date)"
                     " VALUES (1, 7, $1, $2, 0, '', 2, 1, '/', '', '', 0, '', 0, '')",
                     {std::string("carol"), std::string("$y$j9T$salt$hash")});

    EXPECT_EQ(1, StoreSchema::migrate(*connection, StoreSchema::latest()));
    EXPECT_EQ(StoreSchema::latest(), StoreSchema::version(*connection));
    EXPECT_NO_THROW(StoreSchema::requireFit(*connection));
    const DataAccountList accounts = StoreLists::loadAccounts(*connection);
    const DataAccount carol = accounts.findByName("carol");
    EXPECT_EQ(7, carol.getId());
    EXPECT_EQ(2, carol.getFailCount());
    EXPECT_EQ("$y$j9T$salt$hash", StoreLists::unwrap(carol.getPassword().getStored()));
    EXPECT_EQ(0, StoreSessions::list(*connection).size());
    // A second migration has nothing to do.
    EXPECT_EQ(StoreSchema::latest(), StoreSchema::migrate(*connection, StoreSchema::latest()));
}

// What a server does on its store, one statement of every kind on every
// table: none may name what the store lacks or miss what it added.
void workOnEveryTable(StoreConnection& store)
{
    DataAccountList accounts;
    int id = 0;
    DataAccount alice = account("alice", "pw of alice", 1);
    accounts.add(alice, id);
    DataFailureList failures;
    DataFailure rule;
    rule.setName("rule");
    failures.add(rule);
    {
        StoreTransaction transaction(store);
        StoreLists::lockForEdit(store);
        StoreLists::saveAccounts(store, accounts);
        StoreLists::saveFailures(store, failures);
        transaction.commit();
    }
    StoreLists::addFailCounts(store, {{"alice", 1}});
    EXPECT_EQ(1, StoreLists::loadAccounts(store).findByName("alice").getFailCount());
    EXPECT_EQ(1u, StoreLists::loadFailures(store).getList().size());

    const long long now = static_cast<long long>(std::time(nullptr));
    StoreBanTable bans(store, "a:21", 3600);
    EXPECT_TRUE(bans.add({"192.0.2.5", now, now + 600, 1, 5, "guesses"})) << bans.lastError();
    std::vector<std::string> claimed;
    EXPECT_TRUE(bans.claim(claimed)) << bans.lastError();
    EXPECT_EQ(1u, bans.list().size());
    EXPECT_TRUE(bans.remove("192.0.2.5")) << bans.lastError();

    const LiveSession session{"a:21", 1, "alice", "192.0.2.1:4000", "2026/01/02 03:04:05.006", "", "sftp"};
    StoreSessions::publish(store, "a:21", {session});
    ASSERT_EQ(1u, StoreSessions::list(store).size());
    EXPECT_EQ("alice", StoreSessions::list(store)[0].account);
    StoreSessions::askEnd(store, {"a:21", StoreSessions::EndRequest::Match::ACCOUNT, "alice", "asked", ""});
    EXPECT_EQ(1u, StoreSessions::takeEnds(store, "a:21").size());

    std::string holder;
    EXPECT_TRUE(StoreNodes::claim(store, "a:21", holder)) << holder;
    StoreNodes::announce(store, "a:21", "ftp 21");
    StoreNodes::beat(store, "a:21");
    EXPECT_EQ(1u, StoreNodes::list(store).size());
    StoreNodes::leave(store, "a:21");

    int others = 0;
    EXPECT_TRUE(StoreAccountHolds::join(store, "alice", "a:21", 2, others));
    StoreAccountHolds::write(store, "alice", {100, 2});
    StoreAccountHolds::Counts site;
    EXPECT_EQ(10, StoreAccountHolds::take(store, "alice", "a:21", {10, 1}, {1000, 5}, site).bytes);
    StoreAccountHolds::settle(store, "alice", "a:21", {10, 1}, {10, 1});
    ASSERT_TRUE(StoreAccountHolds::read(store, "alice", site));
    EXPECT_EQ(110, site.bytes);
    StoreAccountHolds::touch(store, "a:21");
    StoreAccountHolds::leave(store, "alice", "a:21");

    StoreSiteSettings::save(store, {});
    StoreSiteSettings::load(store);
}

// A site is upgraded node by node from the release before: a program runs
// on every store from that release's schema on, newer ones included, until
// the store is contracted past it; and says what to do on any other.
TEST_F(StoreTest, AProgramRunsFromTheReleaseBeforeUntilContractedPastIt)
{
    const int mine = StoreSchema::own();
    const int floor = StoreSchema::oldestServed();
    EXPECT_EQ(StoreSchema::latest(), mine);
    EXPECT_LT(floor, mine);
    const struct {
        int version;
        int oldest;
        const char* says;
    } cases[] = {
        {0, 0, "store init"},
        {floor - 1, 0, "store migrate"},
        {floor, 0, ""},
        {mine - 1, 0, ""},
        {mine, mine, ""},
        {mine + 5, mine, ""},
        {mine + 5, mine + 1, "upgrade this program"},
    };
    for (const auto& one : cases) {
        const std::string why = StoreSchema::unfit(one.version, one.oldest);
        if (std::string(one.says).empty())
            EXPECT_EQ("", why) << one.version << "/" << one.oldest;
        else
            EXPECT_NE(std::string::npos, why.find(one.says)) << one.version << "/" << one.oldest << ": " << why;
    }

    StoreSchema::migrate(*connection, floor - 1);
    EXPECT_THROW(StoreSchema::requireFit(*connection), StoreError);
    StoreSchema::migrate(*connection, floor);
    EXPECT_NO_THROW(StoreSchema::requireFit(*connection));
    // Contracted past this program, as a later release's contract would.
    StoreSchema::migrate(*connection, mine);
    connection->exec("UPDATE store_version SET oldest = $1::integer", {std::to_string(mine + 1)});
    EXPECT_THROW(StoreSchema::requireFit(*connection), StoreError);
    EXPECT_EQ(mine + 1, StoreSchema::level(*connection).oldest);
}

// The contract waits while a node of an older program is seen (a row that
// does not say what it serves is a program's from before it), names it,
// and runs once it is gone or silent; the store then says so.
TEST_F(StoreTest, TheContractWaitsForEveryOlderNodeSeen)
{
    StoreSchema::migrate(*connection, StoreSchema::oldestServed());
    // A node of the release before, as its program writes its row.
    connection->exec("INSERT INTO node (name, host, addresses, pid) VALUES ('old', 'h1', 'ftp 21', 42)");
    EXPECT_EQ(StoreSchema::oldestServed(), StoreSchema::expand(*connection));
    EXPECT_EQ(StoreSchema::latest(), StoreSchema::version(*connection));
    StoreNodes::announce(*connection, "new", "ftp 21");
    const std::vector<StoreNodes::Node> nodes = StoreNodes::list(*connection);
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ(StoreSchema::own(), nodes[0].schema);
    EXPECT_EQ(0, nodes[1].schema);
    ASSERT_EQ((std::vector<int>{StoreSchema::NODE_SCHEMAS, StoreSchema::BAN_VERSIONS}),
              StoreSchema::contractsWaiting(*connection));

    std::vector<StoreSchema::OlderNode> blocking;
    EXPECT_EQ(0, StoreSchema::contract(*connection, blocking));
    ASSERT_EQ(1u, blocking.size());
    EXPECT_EQ("old", blocking[0].name);
    EXPECT_EQ(42, blocking[0].pid);
    EXPECT_EQ(0, StoreSchema::level(*connection).oldest);

    // Silent longer than a node may be: taken as gone, and its row with it.
    connection->exec("UPDATE node SET seen = now() - interval '1 hour' WHERE name = 'old'");
    StoreConnection listener(postgres->conninfo(), "");
    listener.exec("LISTEN orva_store");
    EXPECT_EQ(StoreSchema::BAN_VERSIONS, StoreSchema::contract(*connection, blocking));
    EXPECT_TRUE(blocking.empty());
    EXPECT_EQ(StoreSchema::BAN_VERSIONS, StoreSchema::level(*connection).oldest);
    EXPECT_TRUE(StoreSchema::contractsWaiting(*connection).empty());
    ASSERT_EQ(1u, StoreNodes::list(*connection).size());
    listener.exec("SELECT 1");
    std::vector<std::string> notified;
    ASSERT_TRUE(listener.consumeInput(notified));
    // One a contract.
    EXPECT_EQ(2, std::count(notified.begin(), notified.end(), std::string(StoreSchema::VERSION_NOTICE)));
    // What the contract tightened holds: a row without its schema is refused.
    EXPECT_THROW(connection->exec("INSERT INTO node (name, host, addresses, pid) VALUES ('late', 'h', 'ftp 21', 1)"),
                 StoreError);
    EXPECT_NO_THROW(StoreSchema::requireFit(*connection));
    // Again: nothing waits, nothing done.
    EXPECT_EQ(0, StoreSchema::contract(*connection, blocking));
}

TEST_F(StoreTest, OnAStoreOneVersionOlderNothingItLacksIsNamed)
{
    StoreSchema::migrate(*connection, StoreSchema::latest() - 1);
    workOnEveryTable(*connection);
    // A statement that failed would have aborted the transaction it was in:
    // the store is as the work left it, one version older still.
    EXPECT_EQ(StoreSchema::latest() - 1, StoreSchema::version(*connection));
}

TEST_F(StoreTest, OnTheReleaseBeforesStoreNothingItLacksIsNamed)
{
    StoreSchema::migrate(*connection, StoreSchema::oldestServed());
    workOnEveryTable(*connection);
    EXPECT_EQ(StoreSchema::oldestServed(), StoreSchema::version(*connection));
}

// The version after this one may only add (StoreSchema.h): one that adds a
// column with a default to every table and a table of its own is one this
// program works on.
TEST_F(StoreTest, OnAStoreOneVersionNewerThatOnlyAddedEverythingWorks)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    StoreResult tables = connection->exec("SELECT tablename FROM pg_tables WHERE schemaname = 'public'");
    for (int row = 0; row < tables.rows(); ++row) {
        const std::string table = tables.text(row, 0);
        if (table == "store_version") continue;
        // Names are the schema's own, never a client's: built here alone.
        connection->exec(("ALTER TABLE " + table + " ADD COLUMN later_note text NOT NULL DEFAULT ''").c_str());
    }
    connection->exec("CREATE TABLE later_table (name text PRIMARY KEY)");
    connection->exec("UPDATE store_version SET version = $1::integer", {std::to_string(StoreSchema::latest() + 1)});
    StoreConnection fresh(postgres->conninfo(), "");
    EXPECT_NO_THROW(StoreSchema::requireFit(fresh));
    workOnEveryTable(fresh);
}

TEST_F(StoreTest, EveryStepOfAMigrationIsNotifiedToTheServers)
{
    StoreSchema::migrate(*connection, StoreSchema::latest() - 2);
    StoreConnection listener(postgres->conninfo(), "");
    listener.exec("LISTEN orva_store");
    StoreSchema::migrate(*connection, StoreSchema::latest());
    listener.exec("SELECT 1");
    std::vector<std::string> notified;
    ASSERT_TRUE(listener.consumeInput(notified));
    // One a step; what a step's own statements notify besides is theirs.
    EXPECT_EQ(2, std::count(notified.begin(), notified.end(), std::string(StoreSchema::VERSION_NOTICE)));
    EXPECT_TRUE(StoreSchema::uses(*connection, StoreSchema::latest()));
}

TEST_F(StoreTest, ListsComeBackFieldForFieldWhateverTheirTextHolds)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    DataAccountList accounts;
    int id = 0;
    // Names that would be SQL, or an array's syntax, if they were pasted
    // into a statement; Japanese in Shift_JIS.
    for (const char* name : {"alice", "o'hara\"; DROP TABLE account; --", "{a,b}\\\"", "表示　ユーザ"}) {
        DataAccount made = account(name, std::string("pw of ") + name, 1);
        ASSERT_EQ(1, accounts.add(made, id));
    }
    accounts.setMaxId(40);
    DataFailureList failures;
    DataFailure rule;
    rule.setName("二行の'返答");
    rule.setCode(530);
    rule.setMessage("one\r\ntwo");
    rule.setEnable(true);
    failures.add(rule);
    {
        StoreTransaction transaction(*connection);
        StoreLists::saveAccounts(*connection, accounts);
        StoreLists::saveFailures(*connection, failures);
        transaction.commit();
    }

    expectSameLists<DataAccount>(AccountFields::all(), accounts, StoreLists::loadAccounts(*connection));
    expectSameLists<DataFailure>(FailureFields::all(), failures, StoreLists::loadFailures(*connection));
    EXPECT_EQ(40, StoreLists::loadAccounts(*connection).getMaxId());
    // The store holds the hash, never the installation's wrapping of it.
    StoreResult hashes = connection->exec("SELECT password_hash FROM account WHERE name = $1", {std::string("alice")});
    ASSERT_EQ(1, hashes.rows());
    EXPECT_EQ(0u, hashes.text(0, 0).rfind("$y$", 0));
    EXPECT_TRUE(AccountPassword::check(StoreLists::loadAccounts(*connection).findByName("alice").getPassword(),
                                       "pw of alice") == AccountPassword::RIGHT);
}

TEST_F(StoreTest, RefusesWhatHasNoUtf8FormAndChangesNothing)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    DataAccountList accounts;
    int id = 0;
    DataAccount broken = account(std::string("half\x81"), "pw", 1);
    accounts.add(broken, id);
    {
        StoreTransaction transaction(*connection);
        EXPECT_THROW(StoreLists::saveAccounts(*connection, accounts), StoreError);
    }
    EXPECT_EQ(0u, StoreLists::loadAccounts(*connection).getList().size());
}

TEST_F(StoreTest, FailureCountsAddUpFromEveryServerAndNeverGoBelowZero)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    DataAccountList accounts;
    int id = 0;
    DataAccount alice = account("alice", "pw", 1);
    accounts.add(alice, id);
    StoreTransaction transaction(*connection);
    StoreLists::saveAccounts(*connection, accounts);
    transaction.commit();

    const struct {
        int change;
        int count;
    } steps[] = {{3, 3}, {2, 5}, {-5, 0}, {-4, 0}, {1, 1}};
    for (const auto& step : steps) {
        StoreLists::addFailCounts(*connection, {{"alice", step.change}, {"nobody", 1}});
        EXPECT_EQ(step.count, StoreLists::loadAccounts(*connection).findByName("alice").getFailCount()) << step.change;
    }
}

TEST_F(StoreTest, EachServerReplacesOnlyItsOwnSessionsInTheRegistry)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    // Each with the listener it came through, so the protocol travels too.
    const LiveSession one{"a:21", 1, "alice", "192.0.2.1:4000", "2026/01/02 03:04:05.006", "", "ftp"};
    const LiveSession two{"a:21", 2, "", "192.0.2.2:4001", "2026/01/02 03:04:06.000", "", "sftp"};
    const LiveSession other{"b:21", 1, "表示", "2001:db8::1:4002", "2026/01/02 03:04:07.000", "", "ftps-implicit"};
    StoreSessions::publish(*connection, "a:21", {one, two});
    StoreSessions::publish(*connection, "b:21", {other});
    EXPECT_EQ((std::vector<LiveSession>{one, two, other}), StoreSessions::list(*connection));
    StoreSessions::publish(*connection, "a:21", {two});
    EXPECT_EQ((std::vector<LiveSession>{two, other}), StoreSessions::list(*connection));
    StoreSessions::publish(*connection, "b:21", {});
    EXPECT_EQ((std::vector<LiveSession>{two}), StoreSessions::list(*connection));
    // Changes alone: a transfer's progress, a session gone, one new.
    LiveSession moving = two;
    moving.transfer = "4096 250";
    const LiveSession three{"a:21", 3, "bob", "192.0.2.3:4003", "2026/01/02 03:04:08.000", "", "sftp"};
    StoreSessions::publishChanges(*connection, "a:21", {two}, {moving});
    EXPECT_EQ((std::vector<LiveSession>{moving}), StoreSessions::list(*connection));
    StoreSessions::publishChanges(*connection, "a:21", {moving}, {three});
    EXPECT_EQ((std::vector<LiveSession>{three}), StoreSessions::list(*connection));
}

TEST_F(StoreTest, ASessionPublishedBeforeListenersWereKeptReadsWithNone)
{
    // A server of the version before still publishes its rows while the
    // site moves on; they read with no listener.
    StoreSchema::migrate(*connection, 6);
    connection->exec("INSERT INTO live_session (node, id, account, address, since) VALUES ('a:21', 1, 'alice',"
                     " '192.0.2.1:4000', '2026/01/02 03:04:05.006')");
    StoreSchema::migrate(*connection, StoreSchema::latest());
    EXPECT_EQ((std::vector<LiveSession>{{"a:21", 1, "alice", "192.0.2.1:4000", "2026/01/02 03:04:05.006", "", ""}}),
              StoreSessions::list(*connection));
}

TEST_F(StoreTest, AChangeIsNotifiedButALoginsFailureCountIsNot)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    StoreConnection listener(postgres->conninfo(), "");
    listener.exec("LISTEN orva_store");
    DataAccountList accounts;
    int id = 0;
    DataAccount alice = account("alice", "pw", 1);
    accounts.add(alice, id);
    {
        StoreTransaction transaction(*connection);
        StoreLists::saveAccounts(*connection, accounts);
        transaction.commit();
    }
    StoreLists::addFailCounts(*connection, {{"alice", 1}});
    // A statement on the listener's connection reads what was sent before it.
    listener.exec("SELECT 1");
    std::vector<std::string> notified;
    ASSERT_TRUE(listener.consumeInput(notified));
    EXPECT_EQ((std::vector<std::string>{"account"}), notified);
}

TEST_F(StoreTest, ARequestToEndSessionsWaitsForItsNodeAndIsTakenOnceInOrder)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    StoreConnection listener(postgres->conninfo(), "");
    listener.exec("LISTEN orva_store");
    using Match = StoreSessions::EndRequest::Match;
    // The reason is the records' Shift_JIS; each match kind, and an address of IPv6.
    const std::vector<StoreSessions::EndRequest> asked = {
        {"b:21", Match::ID, "12345", "管理APIで切断されました 要求元=uid=0(root) pid=1", "2026/01/02 03:04:05.006"},
        {"host.example:2121", Match::ADDRESS, "2001:db8::1", "", ""},
        {"b:21", Match::ACCOUNT, "表示", "by\taccount", ""},
    };
    for (const StoreSessions::EndRequest& request : asked) StoreSessions::askEnd(*connection, request);
    listener.exec("SELECT 1");
    std::vector<std::string> notified;
    ASSERT_TRUE(listener.consumeInput(notified));
    ASSERT_EQ(asked.size(), notified.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_TRUE(StoreSessions::isEndNotice(notified[i], asked[i].node)) << notified[i];
        EXPECT_FALSE(StoreSessions::isEndNotice(notified[i], "c:21")) << notified[i];
    }
    // The tables' own notices are no request.
    for (const char* payload : {"account", "ban", "end_session", "end_session\tb:2"})
        EXPECT_FALSE(StoreSessions::isEndNotice(payload, "b:21")) << payload;

    const std::vector<StoreSessions::EndRequest> taken = StoreSessions::takeEnds(*connection, "b:21");
    ASSERT_EQ(2u, taken.size());
    for (const auto& [seen, index] : {std::pair{taken[0], 0}, std::pair{taken[1], 2}}) {
        EXPECT_EQ(asked[index].node, seen.node);
        EXPECT_EQ(asked[index].match, seen.match);
        EXPECT_EQ(asked[index].value, seen.value);
        EXPECT_EQ(asked[index].reason, seen.reason);
        EXPECT_EQ(asked[index].since, seen.since);
    }
    EXPECT_TRUE(StoreSessions::takeEnds(*connection, "b:21").empty());
    // A node that starts again drops what was asked of its earlier run.
    StoreSessions::dropEnds(*connection, "host.example:2121");
    EXPECT_TRUE(StoreSessions::takeEnds(*connection, "host.example:2121").empty());
    EXPECT_THROW(StoreSessions::askEnd(*connection, {"b:21\tc", Match::ACCOUNT, "a", "", ""}), StoreError);
}

TEST_F(StoreTest, BansComeBackFieldForFieldAndEveryChangeIsNotified)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    StoreConnection listener(postgres->conninfo(), "");
    listener.exec("LISTEN orva_store");
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long memory = 3600;
    StoreBanTable table(*connection, "a:21", memory);
    const Ban guessed{"192.0.2.5", now - 10, now + 890, 2, 21, "ログイン失敗×21", 1765000000123456};
    const Ban prefix{"2001:db8:1:2::/64", now - 5, now + 60, 1, 0, "管理者"};
    // Ended, but still a repeat; and one whose memory has passed.
    const Ban remembered{"198.51.100.7", now - 200, now - 100, 1, 20, "TLS失敗×20"};
    const Ban forgotten{"198.51.100.8", now - memory - 200, now - memory - 100, 1, 20, ""};
    ASSERT_TRUE(table.save({guessed, forgotten, remembered}));
    ASSERT_TRUE(table.add(prefix));
    EXPECT_EQ((std::vector<Ban>{remembered, guessed, prefix}), table.list());

    Ban again = guessed;
    again.repeat = 3;
    again.until = now + 86400;
    again.version = guessed.version + 1;  // a ban again is a new ban
    ASSERT_TRUE(table.add(again));
    EXPECT_TRUE(table.remove("2001:db8:1:2::/64"));
    EXPECT_FALSE(table.remove("2001:db8:1:2::/64"));
    EXPECT_EQ("", table.lastError());
    EXPECT_EQ((std::vector<Ban>{remembered, again}), table.list());
    StoreResult maker = connection->exec("SELECT node FROM ban WHERE address = $1", {std::string("192.0.2.5")});
    EXPECT_EQ("a:21", maker.text(0, 0));

    listener.exec("SELECT 1");
    std::vector<std::string> notified;
    ASSERT_TRUE(listener.consumeInput(notified));
    EXPECT_GE(notified.size(), 4u);
    for (const std::string& payload : notified) EXPECT_EQ("ban", payload);

    // A store that went away answers false with its reason.
    connection->exec("DROP TABLE ban");
    EXPECT_FALSE(table.add(guessed));
    EXPECT_NE("", table.lastError());
}

// The bans' versions come with an expand: the bans a store of the version
// before holds keep their rows (at version 0), a ban written since keeps
// its version, and one an older program writes again in place of another
// is at 0, never at the replaced ban's version, until the contract.
TEST_F(StoreTest, BansKeepTheirRowsAsTheirVersionsComeAndAnOlderWriteIsAtZero)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    StoreSchema::migrate(*connection, StoreSchema::BAN_VERSIONS - 1);
    const Ban before{"192.0.2.5", now - 10, now + 890, 1, 21, "ログイン失敗×21"};
    {
        StoreBanTable older(*connection, "a:21", 3600);
        ASSERT_TRUE(older.add(before));
    }
    EXPECT_EQ(StoreSchema::BAN_VERSIONS - 1, StoreSchema::expand(*connection));
    StoreConnection fresh(postgres->conninfo(), "");
    StoreBanTable table(fresh, "b:21", 3600);
    EXPECT_EQ(std::vector<Ban>{before}, table.list()) << "kept, at version 0";
    Ban again = before;
    again.until = now + 1800;
    again.version = 1765000000000001;
    ASSERT_TRUE(table.add(again));
    EXPECT_EQ(std::vector<Ban>{again}, table.list());

    // An older program's ban of the address again: it never names the version.
    const char* const OLDER_PUT =
        "INSERT INTO ban (address, score, reason, node, since, until, repeat, claimed)"
        " VALUES ($1, 0, 'x', 'old', to_timestamp($2::bigint), to_timestamp($3::bigint), 1, 'old')"
        " ON CONFLICT (address) DO UPDATE SET since = EXCLUDED.since, until = EXCLUDED.until";
    fresh.exec(OLDER_PUT, {std::string("192.0.2.5"), std::to_string(now), std::to_string(now + 600)});
    EXPECT_EQ(0, table.list().at(0).version) << "not the replaced ban's version";
    fresh.exec("UPDATE ban SET claimed = 'c:21'");
    ASSERT_TRUE(table.add(again));
    fresh.exec("UPDATE ban SET claimed = 'd:21'");
    EXPECT_EQ(again.version, table.list().at(0).version) << "a claim is no new ban";

    connection->exec("DELETE FROM node");
    std::vector<StoreSchema::OlderNode> blocking;
    EXPECT_EQ(StoreSchema::BAN_VERSIONS, StoreSchema::contract(*connection, blocking));
    StoreResult trigger = fresh.exec("SELECT count(*) FROM pg_trigger WHERE tgname = 'ban_unversioned'");
    EXPECT_EQ("0", trigger.text(0, 0));
}

// A ban's event is one on the site: a node's own ban is never claimed by
// another, the command line's is claimed by exactly one of the nodes that
// race for it, and a claim wakes no follower.
TEST_F(StoreTest, ABanIsClaimedOnceOnTheSiteAndOnlyWhenNoNodeMadeIt)
{
    StoreSchema::migrate(*connection, StoreSchema::latest());
    const long long now = static_cast<long long>(std::time(nullptr));
    StoreBanTable byNode(*connection, "a:21", 3600);
    ASSERT_TRUE(byNode.add({"192.0.2.5", now, now + 600, 1, 0, "管理者"}));
    std::vector<std::string> claimed;
    ASSERT_TRUE(byNode.claim(claimed));
    EXPECT_TRUE(claimed.empty()) << "its maker told it already";

    const char* const nodes[] = {"b:21", "c:21", "d:21", "e:21"};
    for (const char* address : {"192.0.2.6", "192.0.2.7"}) {
        StoreBanTable byCommand(*connection, "", 3600);
        ASSERT_TRUE(byCommand.add({address, now, now + 600, 1, 0, "管理者"}));
        std::vector<std::string> none;
        ASSERT_TRUE(byCommand.claim(none));
        EXPECT_TRUE(none.empty()) << "the command line tells nothing";

        StoreConnection listener(postgres->conninfo(), "");
        listener.exec("LISTEN orva_store");
        std::vector<std::vector<std::string>> claims(std::size(nodes));
        std::vector<std::thread> racing;
        for (std::size_t i = 0; i < std::size(nodes); ++i)
            racing.emplace_back([&, i] {
                StoreConnection own(postgres->conninfo(), "");
                StoreBanTable table(own, nodes[i], 3600);
                EXPECT_TRUE(table.claim(claims[i]));
            });
        for (std::thread& thread : racing) thread.join();
        std::size_t claimedBy = 0;
        for (const std::vector<std::string>& each : claims) {
            if (each.empty()) continue;
            ++claimedBy;
            EXPECT_EQ((std::vector<std::string>{address}), each);
        }
        EXPECT_EQ(1u, claimedBy) << address;
        listener.exec("SELECT 1");
        std::vector<std::string> notified;
        ASSERT_TRUE(listener.consumeInput(notified));
        EXPECT_TRUE(notified.empty()) << "a claim is no change of the list";
    }
}

// The site's limits: sessions and room are taken under the account's
// limits whatever node asks, at once from many nodes too, and a node that
// is no longer seen stops holding them.
TEST_F(StoreTest, SessionsAndRoomAreTakenUnderTheAccountsLimitsOnTheWholeSite)
{
    namespace Holds = StoreAccountHolds;
    StoreSchema::migrate(*connection, StoreSchema::latest());
    int others = -1;
    for (const char* node : {"a:21", "a:21", "b:21"}) EXPECT_TRUE(Holds::join(*connection, "alice", node, 3, others));
    EXPECT_EQ(2, others) << "b's login saw a's two sessions";
    EXPECT_FALSE(Holds::join(*connection, "alice", "c:21", 3, others)) << "the site's fourth";
    EXPECT_EQ(3, others);
    Holds::leave(*connection, "alice", "a:21");
    EXPECT_TRUE(Holds::join(*connection, "alice", "c:21", 3, others));
    EXPECT_TRUE(Holds::join(*connection, "bob", "c:21", 3, others)) << "another account's limit is its own";

    // Nodes taking room at once, block by block: never more than the quota.
    Holds::write(*connection, "alice", {1000, 1});
    constexpr int NODES = 4;
    const Holds::Counts quota{1 << 20, 0};
    std::atomic<std::int64_t> taken{0};
    std::vector<std::thread> nodes;
    for (int index = 0; index < NODES; ++index) {
        nodes.emplace_back([&, index] {
            StoreConnection own(postgres->conninfo(), "");
            Holds::Counts site;
            for (;;) {
                const Holds::Counts got = Holds::take(own, "alice", "n" + std::to_string(index), {65536, 1}, quota, site);
                taken += got.bytes;
                EXPECT_EQ(1, got.files) << "no file quota: every entry granted";
                if (got.bytes < 65536) break;
            }
        });
    }
    for (std::thread& node : nodes) node.join();
    EXPECT_EQ((1 << 20) - 1000, taken.load());
    Holds::Counts site;
    EXPECT_EQ(0, Holds::take(*connection, "alice", "n9", {1, 0}, quota, site).bytes);
    EXPECT_EQ(1000, site.bytes);
    // n0 wrote 100 bytes of what it held and gives the rest back.
    Holds::settle(*connection, "alice", "n0", {(1 << 20) - 1000, 0}, {100, 1});
    ASSERT_TRUE(Holds::read(*connection, "alice", site));
    EXPECT_EQ(1100, site.bytes);
    EXPECT_EQ(2, site.files);
    // A node not seen for a while holds nothing: its room is free again.
    connection->exec("UPDATE account_hold SET seen = now() - interval '1 hour'");
    EXPECT_EQ(500, Holds::take(*connection, "alice", "n9", {500, 0}, quota, site).bytes);
    EXPECT_TRUE(Holds::join(*connection, "alice", "c:21", 2, others)) << "nor its sessions (c's own one counts)";
    EXPECT_EQ(0, others);
    // A node back from an outage writes what it holds whole; touching its
    // rows tells it the others' sessions.
    Holds::replace(*connection, "a:21", {{"alice", {2, {0, 0}}}});
    EXPECT_EQ((std::map<std::string, int>{{"alice", 2}}), Holds::touch(*connection, "c:21"));
    EXPECT_FALSE(Holds::read(*connection, "nobody", site)) << "never counted";
}

TEST(StoreTransferTextTest, ReadsOnlyItsOwnForm)
{
    EXPECT_EQ("1048576 2500", StoreTransferText::format(1048576, 2500));
    const struct {
        const char* text;
        bool read;
        long long bytes;
        long long milliseconds;
    } cases[] = {
        {"1048576 2500", true, 1048576, 2500},
        {"0 0", true, 0, 0},
        {"", false, 0, 0},
        {"12", false, 0, 0},
        {"-1 5", false, 0, 0},
        {"1 2x", false, 0, 0},
        {"1  2", false, 0, 0},
    };
    for (const auto& each : cases) {
        long long bytes = 0;
        long long milliseconds = 0;
        EXPECT_EQ(each.read, StoreTransferText::read(each.text, bytes, milliseconds)) << each.text;
        EXPECT_EQ(each.bytes, bytes) << each.text;
        EXPECT_EQ(each.milliseconds, milliseconds) << each.text;
    }
}

}  // namespace
