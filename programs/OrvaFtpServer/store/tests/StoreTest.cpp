// The store's schema, lists and registry against a real PostgreSQL started
// by the test.
#include <gtest/gtest.h>

#include <memory>

#include "../../records/AccountFields.h"
#include "../../records/FailureFields.h"
#include "../../records/AccountPassword.h"
#include "../StoreLists.h"
#include "../StoreSchema.h"
#include "../StoreSessions.h"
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

TEST_F(StoreTest, MigratesFromTheFirstSchemaKeepingItsRows)
{
    EXPECT_EQ(0, StoreSchema::version(*connection));
    EXPECT_EQ(0, StoreSchema::migrate(*connection, 1));
    EXPECT_EQ(1, StoreSchema::version(*connection));
    EXPECT_THROW(StoreSchema::requireLatest(*connection), StoreError);
    connection->exec("INSERT INTO account (position, id, name, password_hash, permission, change_date, fail_count,"
                     " status, user_dir, login_dir, remaker, create_uid, create_date, update_uid, update_date)"
                     " VALUES (1, 7, $1, $2, 0, '', 2, 1, '/', '', '', 0, '', 0, '')",
                     {std::string("carol"), std::string("$y$j9T$salt$hash")});

    EXPECT_EQ(1, StoreSchema::migrate(*connection, StoreSchema::latest()));
    EXPECT_EQ(StoreSchema::latest(), StoreSchema::version(*connection));
    EXPECT_NO_THROW(StoreSchema::requireLatest(*connection));
    const DataAccountList accounts = StoreLists::loadAccounts(*connection);
    const DataAccount carol = accounts.findByName("carol");
    EXPECT_EQ(7, carol.getId());
    EXPECT_EQ(2, carol.getFailCount());
    EXPECT_EQ("$y$j9T$salt$hash", StoreLists::unwrap(carol.getPassword().getStored()));
    EXPECT_EQ(0, StoreSessions::list(*connection).size());
    // A second migration has nothing to do.
    EXPECT_EQ(StoreSchema::latest(), StoreSchema::migrate(*connection, StoreSchema::latest()));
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
    const LiveSession one{"a:21", 1, "alice", "192.0.2.1:4000", "2026/01/02 03:04:05.006", ""};
    const LiveSession two{"a:21", 2, "", "192.0.2.2:4001", "2026/01/02 03:04:06.000", ""};
    const LiveSession other{"b:21", 1, "表示", "2001:db8::1:4002", "2026/01/02 03:04:07.000", ""};
    StoreSessions::publish(*connection, "a:21", {one, two});
    StoreSessions::publish(*connection, "b:21", {other});
    EXPECT_EQ((std::vector<LiveSession>{one, two, other}), StoreSessions::list(*connection));
    StoreSessions::publish(*connection, "a:21", {two});
    EXPECT_EQ((std::vector<LiveSession>{two, other}), StoreSessions::list(*connection));
    StoreSessions::publish(*connection, "b:21", {});
    EXPECT_EQ((std::vector<LiveSession>{two}), StoreSessions::list(*connection));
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

TEST_F(StoreTest, ARequestToEndSessionsReachesEveryListenerAsItWasAsked)
{
    StoreConnection listener(postgres->conninfo(), "");
    listener.exec("LISTEN orva_store");
    using Match = StoreSessions::EndRequest::Match;
    // The reason is the records' Shift_JIS; each match kind, and an address of IPv6.
    const std::vector<StoreSessions::EndRequest> asked = {
        {"b:21", Match::ID, "12345", "管理APIで切断されました 要求元=uid=0(root) pid=1"},
        {"b:21", Match::ACCOUNT, "表示", "by account"},
        {"host.example:2121", Match::ADDRESS, "2001:db8::1", ""},
    };
    for (const StoreSessions::EndRequest& request : asked) StoreSessions::askEnd(*connection, request);
    listener.exec("SELECT 1");
    std::vector<std::string> notified;
    ASSERT_TRUE(listener.consumeInput(notified));
    ASSERT_EQ(asked.size(), notified.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        StoreSessions::EndRequest read;
        ASSERT_TRUE(StoreSessions::readEndRequest(notified[i], read)) << notified[i];
        EXPECT_EQ(asked[i].node, read.node);
        EXPECT_EQ(asked[i].match, read.match);
        EXPECT_EQ(asked[i].value, read.value);
        EXPECT_EQ(asked[i].reason, read.reason);
    }
    // A tab would move the fields: refused before anything is sent.
    EXPECT_THROW(StoreSessions::askEnd(*connection, {"b:21", Match::ACCOUNT, "a\tb", ""}), StoreError);
    // The tables' own notices are no request.
    StoreSessions::EndRequest none;
    for (const char* payload : {"account", "site_setting", "end_session\tb:21\tname\tx\ty", "end_session\tb:21"})
        EXPECT_FALSE(StoreSessions::readEndRequest(payload, none)) << payload;
}

}  // namespace
