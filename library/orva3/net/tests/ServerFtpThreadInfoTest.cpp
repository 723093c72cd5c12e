// TYPE, SYST, NOOP, HELP, SIZE, MDTM and FEAT: one reply each.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

TEST_F(ServerFtpThreadTest, InformationCommandsAnswerTheirFixedTexts) {
    Client client(port);
    // Takes the greeting; left unread, it would be read as the answer to SYST.
    client.reply();
    EXPECT_EQ(std::vector<std::string>{"215 Orva Ftp Server.."}, client.command("SYST"));
    const std::vector<std::string> help = {
        "214-The following commands are recognized (* =>'s unimplemented).",
        "214-    USER    PORT    STOR    MSAM*   RNTO    NLST    MKD     CDUP  ",
        "214-    PASS    PASV    APPE    MRSQ*   ABOR    SITE*   XMKD    XCUP* ",
        "214-    ACCT*   TYPE    MLFL*   MRCP*   DELE    SYST    RMD     STOU* ",
        "214-    SMNT*   STRU    MAIL*   ALLO*   CWD     STAT*   XRMD    SIZE  ",
        "214-    REIN*   MODE    MSND*   REST    XCWD    HELP    PWD     MDTM  ",
        "214-    QUIT    RETR    MSOM*   RNFR    LIST    NOOP    XPWD          ",
        "214 Help message.",
    };
    EXPECT_EQ(help, client.command("HELP"));
    EXPECT_EQ(help, client.command("HELP LIST"));
    // The argument must be a single upper case letter with nothing behind it: a lower case one, a
    // second word or a trailing blank is a syntax error.
    const struct {
        const char* line;
        const std::string& reply;
    } types[] = {
        {"TYPE A", OKAY},   {"TYPE I", OKAY},     {"TYPE B", OKAY},   {"TYPE a", SYNTAX},
        {"TYPE i", SYNTAX}, {"TYPE A N", SYNTAX}, {"TYPE L 8", SYNTAX}, {"TYPE", SYNTAX},
        {"TYPE I ", SYNTAX},
    };
    for (const auto& item : types) EXPECT_EQ(item.reply, client.ask(item.line)) << item.line;
}

TEST_F(ServerFtpThreadTest, SizeAndMdtmDescribeFilesInsideTheRoot) {
    root.write("five.txt", "12345");
    root.write("empty", "");
    root.dir("folder");
    // It really exists outside the root, so the refusals below are not for want of a file.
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
    // Each bare LF counts twice: a, b and c with three LFs are 6 bytes and give 9. In CR CR LF LF
    // only the last LF gains one, 4 to 5. With 65535 x the CR is byte 65536 and the LF the first
    // past 64 KiB, so a count in blocks must remember the CR.
    for (const auto& text : texts) {
        root.write("text.txt", text.bytes);
        EXPECT_EQ(text.size, client->ask("SIZE text.txt")) << text.size;
    }
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    // The last text written is 65536 + 1 bytes; in binary type no CR is added, where ASCII gave
    // 65538.
    EXPECT_EQ("213 65537", client->ask("SIZE text.txt"));
    EXPECT_EQ(OKAY, client->ask("TYPE A"));
    EXPECT_EQ("213 20240305090703", client->ask("MDTM five.txt"));
    for (const char* path : {"folder", "missing", "", "../secret.txt", "/../secret.txt"}) {
        EXPECT_EQ(NOT_TAKEN, client->ask(std::string("SIZE ") + path)) << path;
        EXPECT_EQ(NOT_TAKEN, client->ask(std::string("MDTM ") + path)) << path;
    }
}

TEST_F(ServerFtpThreadTest, FeatListsTheExtensionsOneAfterABlankEachBeforeTheLogin) {
    Client client(port);
    client.reply();
    std::vector<std::string> expected = {"211-Extensions supported:",
                                         " EPRT",
                                         " EPSV",
                                         " MDTM",
                                         " MLST type*;size*;modify*;perm*;",
                                         " REST STREAM",
                                         " SIZE",
                                         " UTF8",
                                         "211 End"};
    EXPECT_EQ(expected, client.command("FEAT"));
    // What a layer above adds comes after them.
    {
        // Changed under the hooks' own lock, as the server is running.
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.extraFeature = "AUTH TLS";
    }
    // Before the last element, as 211 End must stay the closing line.
    expected.insert(expected.end() - 1, " AUTH TLS");
    // Lower case works for the verb, and the same connection sees the addition, so the list is not
    // fixed when a client connects.
    EXPECT_EQ(expected, client.command("feat"));
}
