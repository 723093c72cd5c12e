/*
 * Drives DataAccountList through adding, loading, lookup, update, removal, password checks,
 * copying and use from two threads. Accounts enter in two ways: add hands out a new id and raises
 * maxId, while addLoaded keeps the id it is given and leaves maxId alone; both refuse a name
 * already present. Later calls find the account mostly by its exact name. The tests build on this
 * by loading accounts with chosen ids, setting maxId separately and then watching which id the
 * next add gives.
 */
#include "../AccountPassword.h"
#include "../DataAccountList.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "../DataLock.h"
#include "RecordsTestSupport.h"
#include "orva3/convert/HashSha256.h"

namespace {

// The default id of 0 suits accounts meant for add, which overwrites it; those meant for addLoaded
// bring their own.
DataAccount named(const std::string& name, int id = 0)
{
    DataAccount account;
    account.setName(name);
    account.setId(id);
    return account;
}

// The old stored form of a password: the encoded SHA-256 digest.
std::string digestOf(const std::string& text)
{
    orva3::convert::HashSha256 hash;
    return hash.toHexString(text);
}

// Takes the digest, not the password itself, so the tests can set up accounts in the old form that
// AccountPassword::make does not produce.
orva3::type::Password storedPassword(const std::string& digest)
{
    orva3::type::Password password;
    password.encode(digest);
    return password;
}

}  // namespace

// GoogleTest builds a new fixture object for each test, so each one starts with an empty list and
// a maxId of 0.
class DataAccountListTest : public ::testing::Test {
protected:
    void SetUp() override { records_test::useDistributionKeys(); }
    DataAccountList list;
};

// The next id is one above the larger of maxId and the highest id present. A successful add
// answers 1 and writes the id to three places: the out parameter, the caller's record and maxId.
TEST_F(DataAccountListTest, AddHandsOutIdsAboveMaxIdAndEveryIdPresent)
{
    int id = 0;
    DataAccount first = named("a");
    EXPECT_EQ(1, list.add(first, id));
    EXPECT_EQ(1, id);
    EXPECT_EQ(1, first.getId());
    EXPECT_EQ(1, list.getMaxId());

    // Highest id 3 present, maxId above it: maxId wins.
    list.clear();
    list.addLoaded(named("x", 3));
    list.setMaxId(10);
    DataAccount next = named("y");
    list.add(next, id);
    EXPECT_EQ(11, id);

    // maxId below the highest id: the id present wins, maxId follows it.
    list.clear();
    list.addLoaded(named("x", 3));
    list.setMaxId(2);
    // The record is built anew because the earlier add wrote id 11 into it.
    next = named("y");
    list.add(next, id);
    EXPECT_EQ(4, id);
    EXPECT_EQ(4, list.getMaxId());
    EXPECT_EQ(4, list.findByName("y").getId());
}

// After three adds maxId is 3. Removing c leaves 2 as the highest id present, but maxId stays at
// 3, so d gets 4 and never the id that c had.
TEST_F(DataAccountListTest, RemovedIdsAreNotHandedOutAgain)
{
    int id = 0;
    for (const char* name : {"a", "b", "c"}) {
        DataAccount account = named(name);
        list.add(account, id);
    }
    EXPECT_EQ(1, list.remove("c"));
    DataAccount account = named("d");
    list.add(account, id);
    EXPECT_EQ(4, id);
}

TEST_F(DataAccountListTest, DuplicateNameIsRefusedWithoutChangingAnything)
{
    int id = 0;
    DataAccount first = named("user");
    list.add(first, id);
    DataAccount again = named("user", 55);
    // A marker that no add in this test would hand out, so a refused add that wrote to its out
    // parameter would show.
    int untouched = 99;
    EXPECT_EQ(-1, list.add(again, untouched));
    EXPECT_EQ(99, untouched);
    EXPECT_EQ(55, again.getId());
    EXPECT_EQ(1, list.getMaxId());
    // The name alone decides: a different id does not make the account acceptable.
    EXPECT_EQ(-1, list.addLoaded(named("user", 8)));
    EXPECT_EQ(1u, list.getList().size());

    // Case counts: another letter case is another account.
    DataAccount other = named("User");
    EXPECT_EQ(1, list.add(other, id));
    EXPECT_EQ(2u, list.getList().size());
}

// Names must be unique here but ids need not be: 5 is taken twice and -2 is kept as it stands.
TEST_F(DataAccountListTest, AddLoadedKeepsTheIdBroughtAndLeavesMaxId)
{
    EXPECT_EQ(1, list.addLoaded(named("a", 5)));
    EXPECT_EQ(1, list.addLoaded(named("b", 5)));
    EXPECT_EQ(1, list.addLoaded(named("c", -2)));
    EXPECT_EQ(0, list.getMaxId());
    const auto all = list.getList();
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(5, all[1].getId());
    EXPECT_EQ(-2, all[2].getId());
}

TEST_F(DataAccountListTest, UpdateRemoveAndFailCountsActOnTheNamedAccountOnly)
{
    list.addLoaded(named("a", 1));
    list.addLoaded(named("b", 2));
    list.addLoaded(named("c", 3));

    // Update looks the account up by its old name and replaces the whole record, name and id
    // included, at the same position. The second call with "b" therefore finds nothing and answers
    // 0.
    DataAccount renamed = named("bb", 20);
    renamed.setStatus(1);
    EXPECT_EQ(1, list.update("b", renamed));
    EXPECT_EQ(0, list.update("b", renamed));
    EXPECT_EQ(20, list.findByName("bb").getId());
    EXPECT_EQ(1, list.findById(20).getStatus());
    EXPECT_EQ("bb", list.getList()[1].getName());

    EXPECT_TRUE(list.incrementFailCount("a"));
    EXPECT_TRUE(list.incrementFailCount("a"));
    EXPECT_EQ(2, list.findByName("a").getFailCount());
    EXPECT_TRUE(list.resetFailCount("a"));
    EXPECT_EQ(0, list.findByName("a").getFailCount());
    EXPECT_FALSE(list.incrementFailCount("nobody"));
    // A count read from the file at the largest value stays there.
    DataAccount counted = list.findByName("c");
    // One more would overflow a signed int, which is undefined behaviour. The call still answers
    // true because the account was found, and the count stays where it is.
    counted.setFailCount(std::numeric_limits<int>::max());
    list.update("c", counted);
    EXPECT_TRUE(list.incrementFailCount("c"));
    EXPECT_EQ(std::numeric_limits<int>::max(), list.findByName("c").getFailCount());
    EXPECT_FALSE(list.resetFailCount("nobody"));

    EXPECT_EQ(1, list.remove("a"));
    EXPECT_EQ(0, list.remove("a"));
    const auto all = list.getList();
    ASSERT_EQ(2u, all.size());
    // Removal closes the gap and keeps the order of the accounts that remain.
    EXPECT_EQ("bb", all[0].getName());
    EXPECT_EQ("c", all[1].getName());
    EXPECT_EQ(0, list.getMaxId());  // untouched by all of it
}

TEST_F(DataAccountListTest, ExistsAndExistsOther)
{
    list.addLoaded(named("a", 1));
    EXPECT_TRUE(list.exists("a"));
    EXPECT_FALSE(list.exists("A"));
    EXPECT_FALSE(list.exists(""));
    // existsOther asks whether an account with a different id has the name. Account 1 does not
    // clash with itself, but the same name asked for on behalf of id 2 does.
    EXPECT_FALSE(list.existsOther("a", 1));
    EXPECT_TRUE(list.existsOther("a", 2));
    EXPECT_FALSE(list.existsOther("b", 2));
}

TEST_F(DataAccountListTest, FailedLookupsAnswerAClearedAccountWithIdMinusOne)
{
    list.addLoaded(named("a", 1));
    // The braces make a temporary array holding both results, and the range-based for keeps it
    // alive until the loop ends, so the reference stays valid.
    for (const DataAccount& none : {list.findByName("zz"), list.findById(42)}) {
        // A cleared account has id 0, so -1 is what tells a failed lookup from a new record.
        EXPECT_EQ(-1, none.getId());
        EXPECT_EQ("", none.getName());
        EXPECT_EQ(0, none.getStatus());
        EXPECT_NE(std::string::npos, DataAccount(none).toString().find("id=[-1]"));
    }
}

TEST_F(DataAccountListTest, GetListIsACopy)
{
    list.addLoaded(named("a", 1));
    // Had getList handed out the list's own records, the rename below would make "a" disappear
    // from the list.
    auto copy = list.getList();
    copy[0].setName("changed");
    EXPECT_TRUE(list.exists("a"));
}

TEST_F(DataAccountListTest, CheckPassword)
{
    const std::string digest = digestOf("secret");
    // SHA-256 gives 32 bytes, written here as two hexadecimal digits each.
    ASSERT_EQ(64u, digest.size());
    DataAccount user = named("user", 1);
    user.setPassword(AccountPassword::make("secret"));
    user.setStatus(0);  // disabled: the list does not care
    list.addLoaded(user);
    // This account never gets a password, so its stored text is empty.
    list.addLoaded(named("empty", 2));
    DataAccount broken = named("broken", 3);
    orva3::type::Password damaged;
    // setStored puts the text in as it is, without encoding it, which stands for a damaged entry
    // in the file.
    damaged.setStored("garbage");
    broken.setPassword(damaged);
    list.addLoaded(broken);
    DataAccount old = named("old", 5);
    old.setPassword(storedPassword(digest));  // the form before the salted hash
    list.addLoaded(old);

    EXPECT_TRUE(list.checkPassword("user", "secret"));
    EXPECT_FALSE(list.checkPassword("user", "wrong"));
    // The digest of the right password is refused like any wrong text: what is typed must be the
    // password, whichever form is stored.
    EXPECT_FALSE(list.checkPassword("user", digest));
    EXPECT_FALSE(list.checkPassword("USER", "secret"));
    EXPECT_FALSE(list.checkPassword("nobody", "secret"));
    EXPECT_TRUE(list.checkPassword("old", "secret"));
    EXPECT_FALSE(list.checkPassword("old", digest));  // the stored digest is no password
    EXPECT_FALSE(list.checkPassword("old", "wrong"));
    // A password that decodes to nothing matches nothing, not even nothing.
    EXPECT_FALSE(list.checkPassword("empty", "secret"));
    EXPECT_FALSE(list.checkPassword("empty", ""));
    EXPECT_FALSE(list.checkPassword("broken", ""));

    // anonymous takes any password, but only under its exact stored name.
    EXPECT_FALSE(list.checkPassword("anonymous", ""));
    list.addLoaded(named("anonymous", 4));
    EXPECT_TRUE(list.checkPassword("anonymous", ""));
    EXPECT_TRUE(list.checkPassword("anonymous", "guest@example"));
    EXPECT_FALSE(list.checkPassword("Anonymous", ""));
}

// rewriteOldPassword answers true only when it has replaced the stored form. It needs the right
// password, since the new hash is made from the plain text, which the old digest cannot give back.
TEST_F(DataAccountListTest, AnOldFormPasswordIsRewrittenOnlyByItsOwnPassword)
{
    DataAccount old = named("old", 1);
    old.setPassword(storedPassword(digestOf("secret")));
    list.addLoaded(old);
    DataAccount current = named("current", 2);
    current.setPassword(AccountPassword::make("secret"));
    list.addLoaded(current);
    // Kept so that the comparison after the refused call shows that the stored text was not
    // touched.
    const std::string currentStored = list.findByName("current").getPassword().getStored();

    // The wrong password comes first: if it caused a rewrite, the right one would no longer
    // succeed below.
    EXPECT_FALSE(list.rewriteOldPassword("old", "wrong"));
    EXPECT_FALSE(list.rewriteOldPassword("current", "secret"));  // already in the current form
    EXPECT_EQ(currentStored, list.findByName("current").getPassword().getStored());
    EXPECT_TRUE(list.rewriteOldPassword("old", "secret"));
    orva3::type::Password rewritten = list.findByName("old").getPassword();
    // The stored text is encoded, so it has to be decoded before the form of the hash inside can
    // be recognised.
    EXPECT_TRUE(AccountPassword::isCurrentForm(rewritten.decode()));
    EXPECT_TRUE(list.checkPassword("old", "secret"));
    EXPECT_FALSE(list.checkPassword("old", "wrong"));
    EXPECT_FALSE(list.rewriteOldPassword("old", "secret"));  // once
}

TEST_F(DataAccountListTest, TextFormListsClassNameOnly)
{
    list.addLoaded(named("a", 1));
    list.setMaxId(9);
    EXPECT_EQ("className=[DataAccountList]", list.toString());
}

TEST_F(DataAccountListTest, CopyAndAssignmentCarryAccountsAndMaxId)
{
    list.addLoaded(named("a", 1));
    list.setMaxId(9);
    DataAccountList copy(list);
    DataAccountList assigned;
    // The target starts with an account of its own, so finding just "a" afterwards proves that
    // assignment replaces the content and does not merge it.
    assigned.addLoaded(named("old", 1));
    assigned = list;
    for (const DataAccountList* each : {&copy, &assigned}) {
        EXPECT_EQ(9, each->getMaxId());
        ASSERT_EQ(1u, each->getList().size());
        EXPECT_EQ("a", each->getList()[0].getName());
    }
}

TEST_F(DataAccountListTest, ApplyWhileSessionsCountFailuresStaysConsistent)
{
    // One thread assigns working copies while another counts failures and
    // looks accounts up, as the settings window and sessions do. Under the
    // lock every lookup sees one whole list.
    DataAccountList working;
    // Ids run one ahead of the names, so user49 has id 50, as the other thread expects.
    for (int i = 0; i < 50; ++i) {
        working.addLoaded(named("user" + std::to_string(i), i + 1));
    }
    // Filled before the thread starts; otherwise its first lookups could find an empty list.
    list = working;
    std::thread session([this] {
        for (int i = 0; i < 2000; ++i) {
            // The resulting count is not checked during the run, because each assignment from
            // working puts it back to 0.
            list.incrementFailCount("user7");
            const DataAccount found = list.findByName("user49");
            EXPECT_EQ(50, found.getId());
            EXPECT_EQ(50u, list.getList().size());
        }
    });
    for (int i = 0; i < 500; ++i) {
        list = working;
    }
    // The thread uses the fixture's list through this, so it must end before the test returns and
    // the fixture is destroyed.
    session.join();

    // Several calls as one step, under the caller's own guard.
    {
        // The calls inside run with the guard already held by this thread. Holding it across the
        // lookup and the reset keeps other users of the lock from changing the account in between.
        DataLock::Guard guard(DataLock::get());
        const DataAccount account = list.findByName("user7");
        list.resetFailCount(account.getName());
        EXPECT_EQ(0, list.findByName("user7").getFailCount());
    }
}

// A file edited by hand can bring the largest int as an id or as maxId: the
// next add is refused, never wrapped into a negative or duplicate id.
TEST_F(DataAccountListTest, IdsStopAtTheLargestInt)
{
    constexpr int LARGEST = std::numeric_limits<int>::max();
    int id = 0;
    // One below the limit leaves exactly one id to hand out, so this add succeeds and the largest
    // int itself is a usable id.
    list.setMaxId(LARGEST - 1);
    DataAccount last = named("last");
    EXPECT_EQ(1, list.add(last, id));
    EXPECT_EQ(LARGEST, id);

    // Both sources of the next id are tried at the limit: an id present with maxId at 0, and maxId
    // itself with an empty list. clear() resets maxId, so the rounds do not affect each other.
    for (const bool fromFile : {false, true}) {
        list.clear();
        if (fromFile) {
            list.addLoaded(named("edited", LARGEST));
        } else {
            list.setMaxId(LARGEST);
        }
        DataAccount refused = named("new", 7);
        int untouched = 99;
        EXPECT_EQ(-1, list.add(refused, untouched)) << fromFile;
        EXPECT_EQ(99, untouched);
        EXPECT_EQ(7, refused.getId());
        EXPECT_FALSE(list.exists("new"));
        // The refusal leaves maxId alone: it stays 0 after addLoaded, which never raised it, and
        // LARGEST where it was set.
        EXPECT_EQ(fromFile ? 0 : LARGEST, list.getMaxId());
    }
}
