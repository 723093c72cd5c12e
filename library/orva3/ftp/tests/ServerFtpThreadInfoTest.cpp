// TYPE, SYST, NOOP, HELP, SIZE, MDTM, FEAT and STAT, ALLO, ACCT: one reply
// each.
#include <sstream>

#include "ServerFtpThreadFixture.h"

using namespace session_test;

namespace {

const std::string NOT_SERVED = "504 Command not implemented for that parameter.";

}  // namespace

TEST_F(ServerFtpThreadTest, InformationCommandsAnswerTheirFixedTexts) {
    Client client(port);
    client.reply();
    // The system type clients read to choose their listing parser.
    EXPECT_EQ(std::vector<std::string>{"215 UNIX Type: L8"}, client.command("SYST"));
    // HELP names every command the table serves, by its RFC 959 name (the
    // TLS ones only while TLS is offered).
    const std::vector<std::string> help = {
        "214-The following commands are recognized.",
        "214-    ABOR    ACCT    ALLO    APPE    CDUP    CWD     DELE    EPRT",
        "214-    EPSV    FEAT    HELP    LIST    MDTM    MFMT    MKD     MLSD",
        "214-    MLST    MODE    NLST    NOOP    OPTS    PASS    PASV    PORT",
        "214-    PWD     QUIT    REST    RETR    RMD     RNFR    RNTO    SIZE",
        "214-    STAT    STOR    STRU    SYST    TYPE    USER",
        "214 Help message.",
    };
    EXPECT_EQ(help, client.command("HELP"));
    EXPECT_EQ(help, client.command("HELP LIST"));
    const struct {
        const char* line;
        const std::string& reply;
    } types[] = {
        {"TYPE A", OKAY},   {"TYPE I", OKAY},     {"TYPE B", OKAY},   {"TYPE a", SYNTAX},
        {"TYPE i", SYNTAX}, {"TYPE A N", OKAY},   {"TYPE L 8", OKAY}, {"TYPE", SYNTAX},
        {"TYPE I ", SYNTAX}, {"TYPE E", NOT_SERVED}, {"TYPE A T", NOT_SERVED}, {"TYPE A C", NOT_SERVED},
        {"TYPE L 7", NOT_SERVED}, {"TYPE L", SYNTAX}, {"TYPE A X", SYNTAX},
    };
    for (const auto& item : types) EXPECT_EQ(item.reply, client.ask(item.line)) << item.line;
}

// Every word HELP lists is a command the session answers: none of them is
// taken for an unknown one.
TEST_F(ServerFtpThreadTest, EveryCommandHelpListsIsServed) {
    // The data commands among them find no connection at once.
    server.dataTimeout = 0;
    auto client = loggedInClient();
    std::vector<std::string> words;
    const std::vector<std::string> help = client->command("HELP");
    ASSERT_GT(help.size(), 2u);
    for (std::size_t index = 1; index + 1 < help.size(); ++index) {
        std::istringstream line(help[index].substr(4));
        for (std::string word; line >> word;) words.push_back(word);
    }
    EXPECT_GT(words.size(), 30u);
    for (const std::string& word : words) {
        // QUIT last: it ends the session.
        if (word == "QUIT") continue;
        client->send(word);
        const std::string answer = client->line();
        EXPECT_NE(0u, answer.rfind("500 ", 0)) << word << ": " << answer;
    }
    EXPECT_EQ(0u, client->ask("QUIT").rfind("221 ", 0));
}

TEST_F(ServerFtpThreadTest, SizeAndMdtmDescribeFilesInsideTheRoot) {
    root.write("five.txt", "12345");
    root.write("empty", "");
    root.dir("folder");
    std::ofstream(root.outside("secret.txt")) << "secret";
    setWriteTime(root.path("five.txt"));

    auto client = loggedInClient();
    EXPECT_EQ("213 5", client->ask("SIZE five.txt"));
    EXPECT_EQ("213 0", client->ask("SIZE /empty"));
    // In ASCII type (the default) SIZE is what a RETR would send now: an LF
    // not behind a CR gets one, also across the counting's blocks.
    const struct {
        std::string bytes;
        std::string size;
    } texts[] = {
        {"a\nb\nc\n", "213 9"},
        {"a\r\nb\r\n", "213 6"},
        {"\r\r\n\n", "213 5"},
        {std::string(65535, 'x') + "\r\n", "213 65537"},
        {std::string(65536, 'x') + "\n", "213 65538"},
    };
    for (const auto& text : texts) {
        root.write("text.txt", text.bytes);
        EXPECT_EQ(text.size, client->ask("SIZE text.txt")) << text.size;
    }
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    EXPECT_EQ("213 65537", client->ask("SIZE text.txt"));
    EXPECT_EQ(OKAY, client->ask("TYPE A"));
    EXPECT_EQ("213 20240305090703", client->ask("MDTM five.txt"));
    for (const char* path : {"folder", "missing", "", "../secret.txt", "/../secret.txt"}) {
        EXPECT_EQ(NOT_TAKEN, client->ask(std::string("SIZE ") + path)) << path;
        EXPECT_EQ(NOT_TAKEN, client->ask(std::string("MDTM ") + path)) << path;
    }
}

TEST_F(ServerFtpThreadTest, MfmtSetsAFilesTimeThatMdtmThenTells) {
    root.write("five.txt", "12345");
    root.dir("folder");
    std::ofstream(root.outside("secret.txt")) << "secret";
    auto client = loggedInClient();
    EXPECT_EQ("213 Modify=20210102030405; five.txt", client->ask("MFMT 20210102030405 five.txt"));
    EXPECT_EQ("213 20210102030405", client->ask("MDTM five.txt"));
    // A fraction of a second is let go; a name with blanks is the rest of
    // the line.
    root.write("a b.txt", "x");
    EXPECT_EQ("213 Modify=19991231235959; a b.txt", client->ask("MFMT 19991231235959.123 a b.txt"));
    EXPECT_EQ("213 19991231235959", client->ask("MDTM a b.txt"));
    const struct {
        const char* line;
        const char* code;
    } refused[] = {
        {"MFMT 2021010203040 five.txt", "501"},   // a digit short
        {"MFMT 20211302030405 five.txt", "501"},  // month 13
        {"MFMT 2021010203040x five.txt", "501"},
        {"MFMT 20210102030405", "501"},           // no path
        {"MFMT 20210102030405 missing", "550"},
        {"MFMT 20210102030405 ../secret.txt", "550"},
    };
    for (const auto& line : refused) EXPECT_EQ(line.code, client->ask(line.line).substr(0, 3)) << line.line;
    EXPECT_EQ("213 Modify=20200101000000; folder", client->ask("MFMT 20200101000000 folder"));
}

TEST_F(ServerFtpThreadTest, FeatListsTheExtensionsOneAfterABlankEachBeforeTheLogin) {
    Client client(port);
    client.reply();
    std::vector<std::string> expected = {"211-Extensions supported:",
                                         " EPRT",
                                         " EPSV",
                                         " MDTM",
                                         " MFMT",
                                         " MLST type*;size*;modify*;perm*;",
                                         " REST STREAM",
                                         " SIZE",
                                         " UTF8",
                                         "211 End"};
    EXPECT_EQ(expected, client.command("FEAT"));
    // What a layer above adds comes after them.
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.extraFeature = "AUTH TLS";
    }
    expected.insert(expected.end() - 1, " AUTH TLS");
    EXPECT_EQ(expected, client.command("feat"));
}

// STAT tells the session's status (211) or lists a path on the control
// connection (213); ALLO and ACCT have nothing to do (202).
TEST_F(ServerFtpThreadTest, StatAlloAndAcctAnswerAsRfc959Says) {
    root.write("a.txt", "12345");
    root.dir("docs");
    root.write("docs/inner.txt", "1");
    Client client(port);
    client.reply();
    const std::string superfluous = "202 Command not implemented, superfluous at this site.";
    EXPECT_EQ(superfluous, client.ask("ACCT any"));
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("STAT"));
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("ALLO 100"));
    client.login();
    EXPECT_EQ(superfluous, client.ask("ALLO 100"));
    EXPECT_EQ(superfluous, client.ask("ACCT any"));
    EXPECT_EQ(OKAY, client.ask("TYPE I"));
    const int dataPort = extendedPassivePort(client.ask("EPSV"));
    std::vector<std::string> status = client.command("STAT");
    ASSERT_EQ(8u, status.size());
    EXPECT_EQ("211-Status of this session:", status.front());
    EXPECT_EQ(0u, status[1].rfind(" Connected from 127.0.0.1, port ", 0)) << status[1];
    EXPECT_EQ(" Logged in as anonymous", status[2]);
    EXPECT_EQ(" TYPE: BINARY", status[3]);
    EXPECT_EQ(" MODE: Stream; STRUcture: File", status[4]);
    EXPECT_EQ(" Data connection: passive, listening on port " + std::to_string(dataPort), status[5]);
    EXPECT_EQ(" TLS: not offered", status[6]);
    EXPECT_EQ("211 End of status.", status.back());
    ActiveListener listener;
    client.ask("PORT " + listener.portArgument());
    status = client.command("STAT");
    ASSERT_EQ(8u, status.size());
    EXPECT_EQ(" Data connection: active, to 127.0.0.1, port " + std::to_string(listener.port()), status[5]);

    // A path: its long listing, each line behind a blank, as LIST sends it.
    const std::vector<std::string> file = client.command("STAT a.txt");
    ASSERT_EQ(3u, file.size());
    EXPECT_EQ("213-Status of a.txt:", file[0]);
    EXPECT_EQ(0u, file[1].rfind(" -rw-rw-rw-   1 owner    group                5 ", 0)) << file[1];
    EXPECT_EQ(" a.txt", file[1].substr(file[1].size() - 6));
    EXPECT_EQ("213 End of status.", file[2]);
    const std::vector<std::string> folder = client.command("STAT docs");
    EXPECT_EQ("213-Status of docs:", folder.front());
    EXPECT_EQ(1, std::count_if(folder.begin(), folder.end(), [](const std::string& line) {
                  return line.size() > 10 && line.compare(line.size() - 10, 10, " inner.txt") == 0 && line[0] == ' ';
              }));
    EXPECT_EQ(std::vector<std::string>{NOT_TAKEN}, client.command("STAT missing"));
    EXPECT_EQ(std::vector<std::string>{NOT_TAKEN}, client.command("STAT ../.."));
}
