// WebDAV's lock table: who may lock what, who may change what while it is
// locked, and how a lock ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/webdav/DavIf.h"
#include "orva3/webdav/DavLocks.h"

using orva3::webdav::DavIf;
using orva3::webdav::DavLocks;

namespace {

// Gives each test a fresh table whose time is the clock field: the table calls back for the time,
// so a test moves it by adding seconds to clock, without waiting.
class DavLocksTest : public ::testing::Test {
protected:
    std::int64_t clock = 1000;
    DavLocks locks{[this] { return clock; }};

    // Takes a lock of 60 seconds that has to succeed. The check is an EXPECT because an ASSERT
    // cannot return from a function that gives back a value; after a failure the caller goes on
    // with the lock as the table left it.
    DavLocks::Lock take(const std::string& key, bool deep = false, const std::string& holder = "alice")
    {
        DavLocks::Lock lock;
        EXPECT_TRUE(locks.lock(key, deep, 60, "", holder, key, lock)) << key;
        return lock;
    }
};

}  // namespace

TEST_F(DavLocksTest, AResourceIsLockedOnceAndADeepLockHoldsEverythingBelowIt)
{
    // The locks granted on the way stay in the table, so the order of the attempts counts: the
    // deep lock on /srv/a is refused because /srv/a/file below it is locked, while a lock of depth
    // 0 there covers the folder alone and meets no other.
    DavLocks::Lock lock;
    take("/srv/a/file");
    EXPECT_FALSE(locks.lock("/srv/a/file", false, 60, "", "bob", "", lock)) << "a second lock on it";
    EXPECT_TRUE(locks.lock("/srv/a/file2", false, 60, "", "bob", "", lock)) << "a name beside it";
    EXPECT_FALSE(locks.lock("/srv/a", true, 60, "", "bob", "", lock)) << "a deep lock above a lock";
    EXPECT_TRUE(locks.lock("/srv/a", false, 60, "", "bob", "", lock)) << "the folder itself, depth 0";

    take("/srv/b", true);
    EXPECT_FALSE(locks.lock("/srv/b/x/y", false, 60, "", "bob", "", lock)) << "below a deep lock";
    // Being below is a matter of whole names: /srv/bb begins with the characters of /srv/b, but no
    // slash follows them, so the deep lock does not reach it.
    EXPECT_TRUE(locks.lock("/srv/bb", false, 60, "", "bob", "", lock)) << "a name that only begins alike";
}

TEST_F(DavLocksTest, AChangeNeedsTheTokenOfEveryCoveringLockAndTheHolderThatTookIt)
{
    // Both locks are alice's and stay held through all the cases, one on a single file and one
    // deep.
    const DavLocks::Lock file = take("/srv/a/file");
    const DavLocks::Lock deep = take("/srv/d", true);
    struct Case {
        const char* key;
        bool below;
        std::vector<std::string> tokens;
        const char* holder;
        bool may;
    };
    // A row passes when each lock that covers the key is answered by its token and its holder. The
    // file's token in bob's hands is refused, and alice's own token of the file does not open
    // /srv/d/x/y, which the deep lock covers. Changing /srv/a itself needs no token though a file
    // in it is locked; with below set, it does.
    const Case cases[] = {
        {"/srv/a/file", false, {}, "alice", false},
        {"/srv/a/file", false, {file.token}, "alice", true},
        {"/srv/a/file", false, {file.token}, "bob", false},
        {"/srv/a/other", false, {}, "alice", true},
        {"/srv/a", false, {}, "alice", true},
        // A folder removed with all it holds needs the locks below it.
        {"/srv/a", true, {}, "alice", false},
        {"/srv/a", true, {file.token}, "alice", true},
        {"/srv/d/x/y", false, {}, "alice", false},
        {"/srv/d/x/y", false, {deep.token}, "alice", true},
        {"/srv/d/x/y", false, {file.token}, "alice", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.may, locks.mayChange(c.key, c.below, c.tokens, c.holder)) << c.key << " by " << c.holder;
}

TEST_F(DavLocksTest, LocksEndAtUnlockAtTheirTimeOutAndWhenTheirResourceGoes)
{
    // The two refused attempts must leave the lock as it was, since the third unlocks it with the
    // same token.
    const DavLocks::Lock first = take("/srv/a");
    EXPECT_FALSE(locks.unlock("/srv/a", first.token, "bob")) << "another's token";
    EXPECT_FALSE(locks.unlock("/srv/other", first.token, "alice")) << "a resource the lock does not cover";
    EXPECT_TRUE(locks.unlock("/srv/a", first.token, "alice"));
    EXPECT_TRUE(locks.covering("/srv/a").empty());

    const DavLocks::Lock timed = take("/srv/t");
    // The lock is taken at 1000 and would end at 1060. The refresh at 1059 counts its 60 seconds
    // from then, to 1119, so the lock is still there at 1118 and gone at 1120.
    clock += 59;
    DavLocks::Lock refreshed;
    EXPECT_TRUE(locks.refresh("/srv/t", timed.token, "alice", 60, refreshed));
    clock += 59;
    EXPECT_EQ(1u, locks.covering("/srv/t").size()) << "the refresh gave it its time again";
    clock += 2;
    EXPECT_TRUE(locks.covering("/srv/t").empty()) << "timed out";
    EXPECT_TRUE(locks.mayChange("/srv/t", false, {}, "bob"));

    // The name below is locked first, and the folder then with depth 0, so these are two separate
    // locks. Forgetting the folder has to drop both, not just the one whose key is equal.
    take("/srv/m/x");
    take("/srv/m", false);
    locks.forget("/srv/m");
    EXPECT_TRUE(locks.covering("/srv/m").empty());
    EXPECT_TRUE(locks.covering("/srv/m/x").empty());
}

TEST_F(DavLocksTest, TokensAreUniqueUuidsAndTimeoutsAreHeldToTheirBounds)
{
    const DavLocks::Lock a = take("/srv/1");
    const DavLocks::Lock b = take("/srv/2");
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(0u, a.token.rfind("opaquelocktoken:", 0));
    // The scheme with its colon is 16 characters, and a UUID written with its hyphens is 36.
    EXPECT_EQ(16u + 36u, a.token.size());
    // Without a usable wish the timeout is 600 seconds; a wish is held between 1 and 3600.
    // 4100000000 does not fit a signed 32-bit number and must still end at the upper bound, not
    // wrap to a negative one.
    EXPECT_EQ(600, DavLocks::timeoutOf(""));
    EXPECT_EQ(30, DavLocks::timeoutOf("Second-30"));
    EXPECT_EQ(3600, DavLocks::timeoutOf("Infinite, Second-4100000000"));
    EXPECT_EQ(3600, DavLocks::timeoutOf("Second-4100000000"));
    EXPECT_EQ(1, DavLocks::timeoutOf("Second-0"));
    EXPECT_EQ(600, DavLocks::timeoutOf("Second-x, Minute-3"));
    const std::string xml = locks.activeLockXml(a);
    EXPECT_NE(std::string::npos, xml.find("<D:locktoken><D:href>" + a.token + "</D:href></D:locktoken>"));
    EXPECT_NE(std::string::npos, xml.find("<D:timeout>Second-60</D:timeout>"));
}

TEST(DavIf, ListsOfTokensAndTagsHoldWhenAnyListHoldsWhole)
{
    // The resource is empty for a list without a tag and the URL for a tagged one. A different
    // token holds in each case, so the rows show that the list's own resource reaches the
    // callback.
    const auto tokenHolds = [](const std::string& resource, const std::string& token) {
        return token == (resource.empty() ? "opaquelocktoken:mine" : "opaquelocktoken:there");
    };
    const auto tag = [](const std::string& resource) { return resource.empty() ? std::string("\"1-2\"") : ""; };
    struct Case {
        const char* header;
        bool parses;
        bool holds;
    };
    // "(Not <DAV:no-lock>)" holds because that token is never held. The last row is refused
    // because an untagged list is followed by a tagged one, and a header is to be of one kind
    // throughout.
    const Case cases[] = {
        {"(<opaquelocktoken:mine>)", true, true},
        {"(<opaquelocktoken:other>)", true, false},
        {"(<opaquelocktoken:other>) (<opaquelocktoken:mine>)", true, true},
        {"(<opaquelocktoken:mine> [\"1-2\"])", true, true},
        {"(<opaquelocktoken:mine> [\"9-9\"])", true, false},
        {"(Not <opaquelocktoken:other>)", true, true},
        {"(Not <DAV:no-lock>)", true, true},
        {"(<DAV:no-lock>)", true, false},
        {"<https://h/dav/x> (<opaquelocktoken:there>)", true, true},
        {"<https://h/dav/x> (<opaquelocktoken:mine>)", true, false},
        {"", false, false},
        {"()", false, false},
        {"(<unclosed)", false, false},
        {"<https://h/dav/x>", false, false},
        {"garbage", false, false},
        {"(<opaquelocktoken:mine>) <https://h/dav/x> (<a>)", false, false},
    };
    for (const Case& c : cases) {
        DavIf parsed;
        EXPECT_EQ(c.parses, DavIf::parse(c.header, parsed)) << c.header;
        if (c.parses) {
            EXPECT_EQ(c.holds, parsed.holds(tokenHolds, tag)) << c.header;
        }
    }
    DavIf parsed;
    // The tokens are gathered from all lists in the order written, a negated one among them;
    // entity tags are left out.
    ASSERT_TRUE(DavIf::parse("<https://h/dav/x> (<opaquelocktoken:a> [\"t\"]) (Not <opaquelocktoken:b>)", parsed));
    EXPECT_EQ((std::vector<std::string>{"opaquelocktoken:a", "opaquelocktoken:b"}), parsed.tokens());
}
