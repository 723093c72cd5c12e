// An account's policy as a session asks it: operations denied, folder rules
// (the longest that holds the path wins), the operations' names and the
// rules' text form, and the quota's room.
#include <gtest/gtest.h>

#include <limits>

#include "orva3/session/AccountUsage.h"
#include "orva3/session/SessionPolicy.h"

using orva3::session::AccountUsage;
using orva3::session::SessionPolicy;

TEST(SessionPolicy, TheLongestRuleThatHoldsThePathDecidesElseTheAccountsOwnSet)
{
    SessionPolicy policy;
    policy.denied = SessionPolicy::ALL_OPERATIONS & ~(SessionPolicy::OP_LIST | SessionPolicy::OP_DOWNLOAD);
    policy.folders = SessionPolicy::readRules("/inbox=upload,list\n/inbox/deep=none\n/pub=download");
    const struct {
        int operation;
        const char* path;
        bool allowed;
    } cases[] = {
        {SessionPolicy::OP_DOWNLOAD, "/", true},
        {SessionPolicy::OP_UPLOAD, "/", false},
        {SessionPolicy::OP_UPLOAD, "/x.txt", false},
        {SessionPolicy::OP_UPLOAD, "/inbox", true},
        {SessionPolicy::OP_UPLOAD, "/inbox/a.txt", true},
        {SessionPolicy::OP_DOWNLOAD, "/inbox/a.txt", false},
        {SessionPolicy::OP_LIST, "/inbox/deep/x", false},
        {SessionPolicy::OP_UPLOAD, "/inboxes/a.txt", false},  // a sibling that begins alike
        {SessionPolicy::OP_LIST, "/pub/a", false},
        {SessionPolicy::OP_DOWNLOAD, "/pub/a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.allowed, policy.allows(c.operation, c.path)) << SessionPolicy::name(c.operation) << " " << c.path;
    // The empty policy allows everything everywhere.
    EXPECT_TRUE(SessionPolicy().allows(SessionPolicy::OP_RMDIR, "/any"));
    // A rule of the home itself holds every path.
    policy.folders = SessionPolicy::readRules("/=list");
    EXPECT_FALSE(policy.allows(SessionPolicy::OP_DOWNLOAD, "/a/b"));
}

// Rules follow names, not folders: no rename may carry a rule's folder
// away or move anything where other operations hold.
TEST(SessionPolicy, ARenameKeepsRulesOnlyWhenNoRulesFolderMovesAndTheSameOperationsHoldAtBothEnds)
{
    SessionPolicy policy;
    policy.folders = SessionPolicy::readRules("/a/hidden=none\n/in/drop=upload\n/pub=list,download,rename");
    const struct {
        const char* from;
        const char* to;
        bool keeps;
    } cases[] = {
        {"/x.txt", "/y.txt", true},             // no rule either side
        {"/x", "/in/x", true},                  // /in itself is governed as the home is
        {"/a", "/b", false},                    // the folder above a rule
        {"/b", "/a", false},                    // onto the folder above a rule: what it holds would fall under it
        {"/a/hidden", "/h", false},             // the rule's own folder
        {"/x", "/a/hidden", false},             // onto a rule's folder
        {"/x", "/a/hidden/x", false},           // into a rule
        {"/in", "/out", false},                 // the folder above a drop box
        {"/in/drop/f", "/f", false},            // out of a drop box
        {"/pub/a.txt", "/pub/b/a.txt", true},   // within one rule
        {"/pub/a.txt", "/a.txt", false},        // out of a rule into the home's own set
        {"/pubs/a.txt", "/a.txt", true},        // a sibling that begins alike is no rule's
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.keeps, policy.keepsRules(c.from, c.to)) << c.from << " -> " << c.to;
    EXPECT_TRUE(policy.holdsRule("/in"));
    EXPECT_FALSE(policy.holdsRule("/"));
    EXPECT_FALSE(policy.holdsRule("/in/dropped"));
    // The empty policy keeps every rename.
    EXPECT_TRUE(SessionPolicy().keepsRules("/a", "/b"));
    // A folder where nothing is allowed is entered by no one, unless it
    // is the way to a rule's folder where something is.
    EXPECT_FALSE(policy.mayEnter("/a/hidden"));
    EXPECT_FALSE(policy.mayEnter("/a/hidden/deep"));
    EXPECT_TRUE(policy.mayEnter("/in/drop"));
    SessionPolicy partner;
    partner.denied = SessionPolicy::ALL_OPERATIONS;
    partner.folders = SessionPolicy::readRules("/inbox=upload\n/inbox/old=none");
    EXPECT_TRUE(partner.mayEnter("/")) << "the way to /inbox";
    EXPECT_TRUE(partner.mayEnter("/inbox"));
    EXPECT_FALSE(partner.mayEnter("/inbox/old"));
    EXPECT_FALSE(partner.mayEnter("/elsewhere"));
    EXPECT_STREQ("any", SessionPolicy::name(SessionPolicy::ANY_OPERATION));
}

TEST(SessionPolicy, OperationsReadAndWriteByName)
{
    int operations = -1;
    EXPECT_TRUE(SessionPolicy::parse(" upload , delete", operations));
    EXPECT_EQ(SessionPolicy::OP_UPLOAD | SessionPolicy::OP_DELETE, operations);
    EXPECT_EQ("upload, delete", SessionPolicy::format(operations));
    EXPECT_TRUE(SessionPolicy::parse("none", operations));
    EXPECT_EQ(0, operations);
    EXPECT_EQ("none", SessionPolicy::format(0));
    EXPECT_TRUE(SessionPolicy::parse("list,download,upload,overwrite,append,delete,rename,mkdir,rmdir", operations));
    EXPECT_EQ(SessionPolicy::ALL_OPERATIONS, operations);
    operations = 5;
    EXPECT_FALSE(SessionPolicy::parse("upload,fly", operations));
    EXPECT_EQ(5, operations);
}

TEST(SessionPolicy, RulesKeepTheirPathsInOneFormAndSkipWhatIsNoRule)
{
    const auto rules = SessionPolicy::readRules("inbox//sub/=upload\r\n/a/../b=list\nnothing\n/x=fly\n/inbox/sub=list");
    ASSERT_EQ(1u, rules.size());
    EXPECT_EQ("/inbox/sub", rules[0].path);
    EXPECT_EQ(SessionPolicy::OP_LIST, rules[0].allowed);  // the later rule of a folder wins
    EXPECT_EQ("/inbox/sub=list\n/p=none", SessionPolicy::writeRules({rules[0], {"/p", 0}}));
    EXPECT_EQ("", SessionPolicy::rulePath("/a/./b"));
    EXPECT_EQ("/", SessionPolicy::rulePath("/"));
}

TEST(AccountUsage, RoomIsTheQuotaLessTheUsageWithWhatAnUploadReplaces)
{
    AccountUsage usage;
    EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), usage.roomFor(0));
    EXPECT_FALSE(usage.filesFull());
    usage.setQuota(1000, 2);
    usage.setUsage({600, 1});
    EXPECT_EQ(400, usage.roomFor(0));
    EXPECT_EQ(700, usage.roomFor(300));
    EXPECT_FALSE(usage.filesFull());
    usage.add(500, 1);
    EXPECT_EQ(0, usage.roomFor(0));
    EXPECT_TRUE(usage.filesFull());
    usage.add(-5000, -5);
    EXPECT_EQ(0, usage.getUsage().bytes);
    EXPECT_EQ(0, usage.getUsage().files);
}
