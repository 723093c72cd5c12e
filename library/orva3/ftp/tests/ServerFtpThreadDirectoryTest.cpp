// PWD, CWD, MKD, DELE, RMD, RNFR, RNTO and their forwarders.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

TEST_F(ServerFtpThreadTest, DirectoryCommandsMoveWithinTheRootOnly) {
    root.dir("pub");
    root.write("file.txt", "x");
    auto client = loggedInClient();
    EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD"));
    // The created path stands between double quotes, a quote in it doubled.
    EXPECT_EQ("257 \"/sub\" created.", client->ask("MKD sub"));
    // The argument runs to the end of the line, blank and quotes included. Of the three quotes
    // that end the path, two stand for the one in the name and the last closes it.
    EXPECT_EQ("257 \"/say \"\"hi\"\"\" created.", client->ask("MKD say \"hi\""));
    EXPECT_TRUE(root.exists("say \"hi\""));
    EXPECT_EQ(NOT_TAKEN, client->ask("MKD sub"));
    EXPECT_EQ(OKAY, client->ask("CWD pub"));
    EXPECT_EQ("257 \"/pub\" is current directory.", client->ask("XPWD"));
    EXPECT_EQ("257 \"/pub/x\" created.", client->ask("XMKD x"));
    EXPECT_TRUE(root.exists("pub/x"));
    // The path is resolved from the current /pub: down to x, back up, and down again, which ends
    // in /pub/x.
    EXPECT_EQ(OKAY, client->ask("CWD x/../x"));
    EXPECT_EQ("257 \"/pub/x\" is current directory.", client->ask("PWD"));
    EXPECT_EQ(OKAY, client->ask("CDUP"));
    EXPECT_EQ(OKAY, client->ask("XCWD /"));
    EXPECT_EQ(OKAY, client->ask("CWD \\pub"));
    EXPECT_EQ(OKAY, client->ask("CWD /"));
    // The session stands in the root here, so CDUP and ".." would leave it. file.txt exists but is
    // no directory. The PWD after each refusal shows that the current directory did not move.
    for (const char* refused : {"CWD ..", "CDUP", "CWD", "CWD    ", "CWD missing", "CWD file.txt",
                                "CWD ../..", "CWD /../.."}) {
        EXPECT_EQ(NOT_TAKEN, client->ask(refused)) << refused;
        EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD")) << refused;
    }
    EXPECT_EQ(NOT_TAKEN, client->ask("MKD ../escape"));
    // "../escape" would land beside the root folder, inside the same scratch folder, which is
    // where this looks.
    EXPECT_FALSE(std::filesystem::exists(root.outside("escape")));
}

TEST_F(ServerFtpThreadTest, RemovalAndRenameFollowTheirRules) {
    root.write("a", "A");
    root.write("keep", "K");
    root.write("taken", "T");
    root.dir("empty");
    root.dir("full/inner");
    auto client = loggedInClient();
    // RMD refuses a file and DELE a folder that still has something in it, yet DELE does remove an
    // empty folder.
    EXPECT_EQ(NOT_TAKEN, client->ask("RMD keep"));
    EXPECT_EQ(NOT_TAKEN, client->ask("DELE full"));
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("DELE empty"));
    EXPECT_EQ(NOT_TAKEN, client->ask("DELE missing"));
    // The order matters: full can be removed only once inner is gone from it.
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("XRMD full/inner"));
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("RMD full"));

    const std::string pending = "350 Requested file action pending further information.";
    const std::string renamed = "250 Requested file action okay, completed.";
    EXPECT_EQ(pending, client->ask("RNFR a"));
    EXPECT_EQ(renamed, client->ask("RNTO b"));
    EXPECT_EQ("A", root.read("b"));
    // The RNFR was used up: a second RNTO has no source.
    root.write("a", "new a");
    // "a" was written again just before, so the refusal can't come from a missing file, only from
    // the missing RNFR.
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO c"));
    EXPECT_FALSE(root.exists("c"));
    EXPECT_EQ("new a", root.read("a"));
    // An existing target is never replaced.
    EXPECT_EQ(pending, client->ask("RNFR keep"));
    // Both contents are compared afterwards, since a refused rename must leave source and target
    // as they were.
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO taken"));
    EXPECT_EQ("K", root.read("keep"));
    EXPECT_EQ("T", root.read("taken"));
    // A missing name is told at once, and leaves no source pending.
    EXPECT_EQ(NOT_TAKEN, client->ask("RNFR missing"));
    // Neither the missing name nor "keep" from the earlier RNFR serves as a source here.
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO other"));
    EXPECT_EQ(pending, client->ask("RNFR keep"));
    // The source is valid this time, so it is the target above the root that is refused; "keep"
    // must still be in its place.
    EXPECT_EQ(NOT_TAKEN, client->ask("RNTO ../../out"));
    EXPECT_TRUE(root.exists("keep"));
}
