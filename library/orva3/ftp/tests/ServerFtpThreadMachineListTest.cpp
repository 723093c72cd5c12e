// MLSD and MLST.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

TEST_F(ServerFtpThreadTest, MlsdGivesFactsOfEveryEntryAsTheSessionMayUseIt) {
    root.write("five.txt", "12345");
    ::chmod(root.path("five.txt").c_str(), 0644);
    setWriteTime(root.path("five.txt"));
    root.write("locked.txt", "x");
    ::chmod(root.path("locked.txt").c_str(), 0444);
    root.dir("docs");
    root.write("docs/inner.txt", "inner");
    ::chmod(root.path("docs").c_str(), 0755);
    root.write("\xe8\xa1\xa8.txt", "sjis");  // 表.txt on disk
    std::filesystem::create_directory(root.outside("elsewhere"));
    std::filesystem::create_directory_symlink(root.outside("elsewhere"), root.path("out"));
    ::chmod(root.path().c_str(), 0755);

    auto client = loggedInClient();
    int data = client->passive();
    client->send("MLSD");
    const std::string opening = client->line();
    const std::string listing = readToEnd(data);
    ::close(data);
    EXPECT_EQ("150 Opening ASCII mode data connection for MLSD (" + std::to_string(listing.size()) +
                  " bytes).",
              opening);
    EXPECT_EQ(COMPLETE, client->line());
    const std::map<std::string, std::string> facts = factsByName(listing);
    EXPECT_EQ((std::set<std::string>{".", "five.txt", "locked.txt", "docs", "\x95\x5c.txt", "out"}),
              [&] {
                  std::set<std::string> names;
                  for (const auto& [name, line] : facts) names.insert(name);
                  return names;
              }())
        << listing;
    EXPECT_EQ("type=file;size=5;modify=20240305090703;perm=adfrw;", facts.at("five.txt"));
    // The listed root: entered, listed, added to, never removed or renamed.
    EXPECT_EQ(0u, facts.at(".").rfind("type=cdir;modify=", 0));
    EXPECT_EQ("perm=celm;", facts.at(".").substr(facts.at(".").rfind(';', facts.at(".").size() - 2) + 1));
    EXPECT_EQ(0u, facts.at("docs").rfind("type=dir;modify=", 0));
    EXPECT_NE(std::string::npos, facts.at("docs").find(";perm=cdeflm;"));
    // Read-only: read and renamed only, as no one writes or deletes it.
    EXPECT_NE(std::string::npos, facts.at("locked.txt").find("type=file;size=1;"));
    EXPECT_NE(std::string::npos, facts.at("locked.txt").find(";perm=fr;"));
    // A link that leads out of the root: the session may do nothing with it.
    EXPECT_NE(std::string::npos, facts.at("out").find(";perm=;"));

    // A folder below: its own entry may be removed and renamed.
    data = client->passive();
    client->send("MLSD /docs/");
    client->line();
    const std::map<std::string, std::string> inner = factsByName(readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    ASSERT_EQ(2u, inner.size());
    EXPECT_NE(std::string::npos, inner.at(".").find(";perm=cdeflm;"));
    EXPECT_EQ(0u, inner.at("inner.txt").rfind("type=file;size=5;", 0));

    // Nothing to list: a file (no directory: 501), a missing folder, a path
    // out of the root, a link out of it. The data connection offered goes
    // with the refusal.
    for (const char* line : {"MLSD five.txt", "MLSD missing", "MLSD ..", "MLSD out"}) {
        data = client->passive();
        EXPECT_EQ(std::string(line) == "MLSD five.txt" ? SYNTAX : NOT_TAKEN, client->ask(line)) << line;
        EXPECT_EQ("", readToEnd(data)) << line;
        ::close(data);
        EXPECT_EQ(CANNOT_OPEN, client->ask("MLSD")) << line;
    }
}

TEST_F(ServerFtpThreadTest, MlstGivesOneEntryOnTheControlConnection) {
    root.write("five.txt", "12345");
    ::chmod(root.path("five.txt").c_str(), 0644);
    setWriteTime(root.path("five.txt"));
    root.dir("docs");
    ::chmod(root.path().c_str(), 0755);
    std::ofstream(root.outside("secret.txt")) << "secret";
    auto client = loggedInClient();
    EXPECT_EQ((std::vector<std::string>{"250-Listing five.txt",
                                        " type=file;size=5;modify=20240305090703;perm=adfrw; five.txt",
                                        "250 End"}),
              client->command("MLST five.txt"));
    const std::vector<std::string> current = client->command("MLST");
    ASSERT_EQ(3u, current.size());
    EXPECT_EQ("250-Listing /", current[0]);
    EXPECT_EQ(0u, current[1].rfind(" type=dir;modify=", 0)) << current[1];
    EXPECT_NE(std::string::npos, current[1].find(";perm=celm; /")) << current[1];
    client->ask("CWD docs");
    const std::vector<std::string> docs = client->command("MLST /docs");
    ASSERT_EQ(3u, docs.size());
    EXPECT_NE(std::string::npos, docs[1].find(";perm=cdeflm; /docs")) << docs[1];
    for (const char* line : {"MLST missing", "MLST ../secret.txt", "MLST /../secret.txt", "MLST ../*"}) {
        EXPECT_EQ(std::vector<std::string>{NOT_TAKEN}, client->command(line)) << line;
    }
    // OPTS MLST chooses the facts shown, in their own order; FEAT marks them.
    EXPECT_EQ("200 MLST OPTS type;size;", client->ask("OPTS mlst Size;TYPE;unique;"));
    EXPECT_EQ(" type=file;size=5; /five.txt", client->command("MLST /five.txt").at(1));
    EXPECT_EQ(" MLST type*;size*;modify;perm;", client->command("FEAT").at(5));
    EXPECT_EQ("200 MLST OPTS", client->ask("OPTS MLST"));
    EXPECT_EQ("  /five.txt", client->command("MLST /five.txt").at(1));
    EXPECT_EQ(SYNTAX, client->ask("OPTS UTF8 MAYBE"));
}
