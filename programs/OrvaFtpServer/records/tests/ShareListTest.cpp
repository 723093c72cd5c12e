// The share links' file in a data folder of the test's own: shares made
// with fresh random tokens and ids, a password kept only as a hash, the
// file the owner's alone; uses counted up to the limit across readers; a
// share found only by its whole token; revoked by token or id, by its own
// account only when one is named, and every share of a removed account.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../ShareList.h"

namespace {

class ShareListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orva_share_list_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        ASSERT_EQ(0, mkdir((folder + "/dat").c_str(), 0700));
        // The same folder in drive-letter form, as ShareList is given it; the tests look at the
        // file through the plain path in folder.
        dataDir = "C:" + folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string fileText() const
    {
        std::ifstream file(folder + "/dat/share.txt", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Returns what add hands back, with its token and id filled in. A limit of 0 means no limit,
    // and an empty password means none is asked.
    Share made(const std::string& account, const std::string& path, std::int64_t limit = 0,
               const std::string& password = std::string())
    {
        Share share;
        share.account = account;
        share.path = path;
        share.limit = limit;
        return ShareList::add(dataDir, share, password);
    }

    std::string folder;
    std::string dataDir;
};

// Covers what add generates, what it stores and what it refuses.
TEST_F(ShareListTest, SharesGetFreshTokensAndIdsAndThePasswordOnlyAsAHash)
{
    std::set<std::string> tokens;
    std::set<std::string> ids;
    for (int each = 0; each < 20; ++each) {
        const Share share = made("alice", "/docs");
        EXPECT_TRUE(ShareList::isTokenForm(share.token)) << share.token;
        EXPECT_EQ(12u, share.id.size());
        tokens.insert(share.token);
        ids.insert(share.id);
    }
    // The sets drop duplicates, so a size of 20 means no token or id came twice.
    EXPECT_EQ(20u, tokens.size());
    EXPECT_EQ(20u, ids.size());
    const Share locked = made("alice", "/a.txt", 0, "open sesame");
    EXPECT_EQ(std::string::npos, fileText().find("open sesame"));
    EXPECT_TRUE(ShareList::passwordHolds(locked, "open sesame"));
    EXPECT_FALSE(ShareList::passwordHolds(locked, "open sesamE"));
    EXPECT_TRUE(ShareList::passwordHolds(made("alice", "/b.txt"), "anything")) << "no password asks none";
    struct stat facts {};
    ASSERT_EQ(0, stat((folder + "/dat/share.txt").c_str(), &facts));
    // The mask leaves out the file type bits, so only the permissions are compared: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(0600u, facts.st_mode & 0777);
    EXPECT_THROW(made("alice", "/a\tb"), std::invalid_argument) << "a tab would split the line";
    // 20 from the loop, the locked one and /b.txt make 22; the share with the tab threw before
    // anything was added.
    EXPECT_EQ(22u, ShareList::read(dataDir).size()) << "nothing written for the refused one";
}

// Each take reads its state from the data folder, as no reader object is kept between calls.
TEST_F(ShareListTest, UsesAreCountedUpToTheLimit)
{
    const Share limited = made("alice", "/a.txt", 2);
    const Share open = made("alice", "/b.txt");
    EXPECT_EQ(ShareList::Use::TAKEN, ShareList::take(dataDir, limited.token));
    EXPECT_EQ(ShareList::Use::TAKEN, ShareList::take(dataDir, limited.token));
    EXPECT_EQ(ShareList::Use::USED_UP, ShareList::take(dataDir, limited.token));
    // The third take was refused and must not be counted, so uses stays at the limit of 2.
    EXPECT_EQ(2, ShareList::findByToken(dataDir, limited.token)->uses);
    for (int each = 0; each < 5; ++each) EXPECT_EQ(ShareList::Use::TAKEN, ShareList::take(dataDir, open.token));
    // A text that belongs to no share gives GONE, distinct from USED_UP for a share that exists
    // but is spent.
    EXPECT_EQ(ShareList::Use::GONE, ShareList::take(dataDir, std::string(64, 'a')));
}

TEST_F(ShareListTest, AShareIsFoundOnlyByItsWholeToken)
{
    const Share share = made("alice", "/a.txt");
    ASSERT_TRUE(ShareList::findByToken(dataDir, share.token).has_value());
    // One character short, one too many, the id in place of the token, and nothing at all: a
    // lookup by prefix or by id would let one of these through.
    for (const std::string& other : {share.token.substr(0, 63), share.token + "0", share.id, std::string()})
        EXPECT_FALSE(ShareList::findByToken(dataDir, other).has_value()) << other;
}

TEST_F(ShareListTest, RevokedByTokenOrIdByItsOwnAccountAndWithTheAccount)
{
    const Share first = made("alice", "/a.txt");
    const Share second = made("alice", "/b.txt");
    const Share bobs = made("bob", "/c.txt");
    // With an account named, the share must belong to it; without one, as in the next call, the
    // token or id alone is enough.
    EXPECT_FALSE(ShareList::revoke(dataDir, bobs.id, "alice").has_value()) << "not alice's to revoke";
    EXPECT_EQ(first.id, ShareList::revoke(dataDir, first.token)->id);
    EXPECT_EQ(second.id, ShareList::revoke(dataDir, second.id, "alice")->id);
    EXPECT_FALSE(ShareList::revoke(dataDir, second.id).has_value());
    made("bob", "/d.txt");
    EXPECT_TRUE(ShareList::read(dataDir, "alice").empty());
    EXPECT_EQ(2u, ShareList::read(dataDir, "bob").size());
    // The count is /c.txt and /d.txt, which also shows that alice's refused attempt left bob's
    // first share in place.
    EXPECT_EQ(2u, ShareList::revokeAccount(dataDir, "bob"));
    EXPECT_TRUE(ShareList::read(dataDir).empty());
}

}  // namespace
