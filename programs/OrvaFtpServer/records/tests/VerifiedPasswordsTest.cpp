#include "../VerifiedPasswords.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

#include "../AccountPassword.h"
#include "../DataAccountList.h"
#include "RecordsTestSupport.h"

namespace {

// A cache whose clock the test moves.
class VerifiedPasswordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache.setClock([this] { return now; });
    }

    VerifiedPasswords cache;
    ULONGLONG now = 1000;
};

}  // namespace

TEST_F(VerifiedPasswordsTest, OnlyTheSameNameStoredFormAndPasswordMatch)
{
    cache.remember("alice", "stored-1", "secret");
    EXPECT_TRUE(cache.isVerified("alice", "stored-1", "secret"));
    const struct {
        const char* name;
        const char* stored;
        const char* password;
    } misses[] = {
        {"alice", "stored-1", "Secret"},  {"alice", "stored-1", "secret "}, {"alice", "stored-1", ""},
        {"alice", "stored-2", "secret"},  {"Alice", "stored-1", "secret"},  {"bob", "stored-1", "secret"},
        // The parts are kept apart: moving bytes between them matches nothing.
        {"alice", "stored-1s", "ecret"},  {"alicestored-1", "", "secret"},
    };
    for (const auto& miss : misses) {
        EXPECT_FALSE(cache.isVerified(miss.name, miss.stored, miss.password))
            << miss.name << " " << miss.stored << " " << miss.password;
    }
    // A wrong password leaves the right one known.
    EXPECT_TRUE(cache.isVerified("alice", "stored-1", "secret"));
    cache.forget("alice");
    EXPECT_FALSE(cache.isVerified("alice", "stored-1", "secret"));
    EXPECT_EQ(0u, cache.size());
}

TEST_F(VerifiedPasswordsTest, BoundedInSizeAndAge)
{
    cache.configure(3, 60);
    for (const char* name : {"a", "b", "c", "d"}) {
        cache.remember(name, "s", "p");
        now += 1000;
    }
    // The oldest went to make room.
    EXPECT_EQ(3u, cache.size());
    EXPECT_FALSE(cache.isVerified("a", "s", "p"));
    EXPECT_TRUE(cache.isVerified("b", "s", "p"));
    // Past the age an entry matches no more.
    now += 58000;  // b is 61 s old, d 59 s
    EXPECT_FALSE(cache.isVerified("b", "s", "p"));
    EXPECT_TRUE(cache.isVerified("d", "s", "p"));
    // An expired entry makes room before a live one goes.
    cache.remember("e", "s", "p");
    cache.remember("f", "s", "p");
    EXPECT_TRUE(cache.isVerified("d", "s", "p"));
    EXPECT_TRUE(cache.isVerified("e", "s", "p"));
    EXPECT_TRUE(cache.isVerified("f", "s", "p"));
    // Smaller bounds drop the oldest at once; 0 keeps nothing.
    cache.configure(1, 60);
    EXPECT_EQ(1u, cache.size());
    EXPECT_TRUE(cache.isVerified("f", "s", "p"));
    for (const auto& bounds : {std::pair{0, 60}, std::pair{10, 0}}) {
        cache.configure(bounds.first, bounds.second);
        cache.remember("g", "s", "p");
        EXPECT_FALSE(cache.isVerified("g", "s", "p")) << bounds.first << " " << bounds.second;
        EXPECT_EQ(0u, cache.size());
    }
}

// Logins of one account and password at once: one checks the hash, the
// others wait for how it went; another password never waits on it.
TEST_F(VerifiedPasswordsTest, LoginsAtOnceWaitForTheOneCheckOfTheirPassword)
{
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "the check went right" : "the check went wrong");
        cache.clear();
        auto first = std::make_unique<VerifiedPasswords::Login>(cache, "alice", "s", "p");
        ASSERT_FALSE(first->verified());
        bool secondVerified = true;
        std::thread second([&] {
            VerifiedPasswords::Login login(cache, "alice", "s", "p");
            secondVerified = login.verified();
        });
        while (cache.waiting() == 0) std::this_thread::yield();
        // Nothing else waits: another password of the account, another account.
        for (const auto& other : {std::pair{"alice", "q"}, std::pair{"bob", "p"}}) {
            VerifiedPasswords::Login login(cache, other.first, "s", other.second);
            EXPECT_FALSE(login.verified()) << other.first << " " << other.second;
        }
        first->checked(right);
        second.join();
        // A wrong check is no one else's answer: the waiting login checked
        // for itself (and, not saying how, kept nothing).
        EXPECT_EQ(right, secondVerified);
        EXPECT_EQ(right, cache.isVerified("alice", "s", "p"));
        first.reset();
        EXPECT_EQ(0u, cache.waiting());
    }
    // A Login that goes without a word (its check failed on the way) lets
    // the next one check; with the cache off nothing is held or waited for.
    {
        VerifiedPasswords::Login gone(cache, "carol", "s", "p");
        ASSERT_FALSE(gone.verified());
    }
    VerifiedPasswords::Login next(cache, "carol", "s", "p");
    EXPECT_FALSE(next.verified());
    next.checked(true);
    EXPECT_TRUE(VerifiedPasswords::Login(cache, "carol", "s", "p").verified());
    cache.configure(0, 60);
    VerifiedPasswords::Login off(cache, "dave", "s", "p");
    EXPECT_FALSE(VerifiedPasswords::Login(cache, "dave", "s", "p").verified());
}

// The server's list: a verified password spares the hash until the
// account's password, status or name changes, or it goes.
TEST(VerifiedPasswordsListTest, AnAccountsChangeEmptiesItsEntry)
{
    VerifiedPasswords& cache = VerifiedPasswords::global();
    cache.clear();
    DataAccountList list;
    for (const char* name : {"alice", "bob", "carol", "dave", "erin"}) {
        DataAccount account;
        account.setName(name);
        account.setStatus(1);
        account.setPassword(AccountPassword::make("secret"));
        list.addLoaded(account);
    }
    const auto storedOf = [&](const char* name) { return list.findByName(name).getPassword().getStored(); };
    const auto verified = [&](const char* name) { return cache.isVerified(name, storedOf(name), "secret"); };
    for (const char* name : {"alice", "bob", "carol", "dave", "erin"}) {
        EXPECT_FALSE(verified(name)) << name;
        EXPECT_TRUE(list.checkPassword(name, "secret")) << name;
        EXPECT_TRUE(verified(name)) << name;
    }
    EXPECT_FALSE(list.checkPassword("alice", "wrong"));
    EXPECT_TRUE(verified("alice"));

    const std::string aliceStored = storedOf("alice");
    DataAccount alice = list.findByName("alice");
    alice.setPassword(AccountPassword::make("secret"));  // the same password, set again
    list.update("alice", alice);
    EXPECT_FALSE(cache.isVerified("alice", aliceStored, "secret"));
    EXPECT_FALSE(verified("alice"));
    EXPECT_TRUE(list.checkPassword("alice", "secret"));
    EXPECT_FALSE(list.checkPassword("alice", "wrong"));

    DataAccount bob = list.findByName("bob");
    bob.setStatus(0);  // disabled
    list.update("bob", bob);
    EXPECT_FALSE(verified("bob"));

    const std::string carolStored = storedOf("carol");
    list.remove("carol");
    EXPECT_FALSE(cache.isVerified("carol", carolStored, "secret"));

    // A whole list put in its place (a reload, the window's Apply): the
    // changed account forgets, the others keep theirs.
    DataAccountList reloaded(list);
    DataAccount dave = reloaded.findByName("dave");
    dave.setPassword(AccountPassword::make("other"));
    reloaded.update("dave", dave);
    cache.remember("dave", storedOf("dave"), "secret");  // as if logged in meanwhile
    list = reloaded;
    EXPECT_FALSE(cache.isVerified("dave", reloaded.findByName("dave").getPassword().getStored(), "secret"));
    EXPECT_TRUE(verified("erin"));
    EXPECT_TRUE(list.checkPassword("dave", "other"));
    EXPECT_FALSE(list.checkPassword("dave", "secret"));
    cache.clear();
}
