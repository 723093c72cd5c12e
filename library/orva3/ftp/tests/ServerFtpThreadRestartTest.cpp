// REST against RETR and STOR.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

// Sends REST before transfers and checks both the bytes that travel and the file that results. The
// offset lives for one command only, so the passive connection is normally opened before REST and
// the transfer command follows it directly. The first test moves the offset through and past a
// ten-byte file; the second covers what clears the offset, APPE, ASCII type and malformed
// arguments.
TEST_F(ServerFtpThreadTest, RestartOffsetsAgainstRetrAndStor) {
    const std::string content = "0123456789";
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    // From the start, the middle, the end, past the end.
    for (const std::int64_t offset : {0, 4, 10, 11}) {
        // An offset equal to the size is still valid: 10 passes, 11 does not.
        const bool refused = offset > static_cast<std::int64_t>(content.size());
        // For 4, the download is "456789" and the upload leaves "0123ab". For 10, the download is
        // empty and the upload appends; for 0, "ab" replaces the whole file.
        const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(offset, 10));
        root.write("down.bin", content);
        int data = client->passive();
        EXPECT_EQ(restarting(offset), client->ask("REST " + std::to_string(offset)));
        client->send("RETR down.bin");
        if (refused) {
            EXPECT_EQ(INVALID_RESTART, client->line());
            // The refusal also closes the waiting data connection, without a byte sent.
            EXPECT_EQ("", readToEnd(data));
        } else {
            EXPECT_EQ("150 Opening BINARY mode data connection for down.bin.", client->line());
            EXPECT_EQ(content.substr(kept), readToEnd(data)) << offset;
            EXPECT_EQ(COMPLETE, client->line());
        }
        ::close(data);

        // Written anew on each pass, since an accepted upload changes it.
        root.write("up.bin", content);
        data = client->passive();
        client->ask("REST " + std::to_string(offset));
        client->send("STOR up.bin");
        if (refused) {
            EXPECT_EQ(INVALID_RESTART, client->line());
            ::close(data);
            // A refused STOR must not have truncated the file first.
            EXPECT_EQ(content, root.read("up.bin"));
        } else {
            EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
            sendAll(data, "ab");
            ::close(data);
            EXPECT_EQ(COMPLETE, client->line());
            // What lay behind the offset is gone: "0123ab", not "0123ab6789".
            EXPECT_EQ(content.substr(0, kept) + "ab", root.read("up.bin")) << offset;
        }
    }
    // A missing file has no bytes to keep: only offset 0 stores it.
    int data = client->passive();
    client->ask("REST 1");
    EXPECT_EQ(INVALID_RESTART, client->ask("STOR new.bin"));
    ::close(data);
    EXPECT_FALSE(root.exists("new.bin"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    // Offset 0 is an ordinary transfer and is not recorded as a restart, nor are the refused ones.
    EXPECT_EQ((std::vector<std::string>{"RETR down.bin 4", "STOR up.bin 4", "RETR down.bin 10",
                                        "STOR up.bin 10"}),
              server.hooks.restarts);
}

TEST_F(ServerFtpThreadTest, RestartHoldsForTheNextCommandOnly) {
    root.write("f.bin", "abcdef");
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    // Any command between REST and RETR clears the offset: PASV, NOOP, and
    // a command that the session drops unanswered.
    for (const std::string between : {"PASV", "NOOP", "NOOP drop"}) {
        // PASV is itself the command in between in one case, so there the connection is made after
        // REST.
        int data = between == "PASV" ? -1 : client->passive();
        client->ask("REST 3");
        if (between == "PASV") {
            data = client->passive();
        } else if (between == "NOOP drop") {
            // Sent without waiting, as no reply comes; the next line read is already the 150 of
            // RETR.
            client->send(between);
        } else {
            EXPECT_EQ(OKAY, client->ask(between));
        }
        client->send("RETR f.bin");
        EXPECT_EQ("150 Opening BINARY mode data connection for f.bin.", client->line());
        EXPECT_EQ("abcdef", readToEnd(data)) << between;
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line());
    }
    // APPE adds at the end, whatever REST said.
    int data = client->passive();
    client->ask("REST 2");
    client->send("APPE f.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for f.bin.", client->line());
    sendAll(data, "XY");
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    // Had the offset counted, the result would be "abXY".
    EXPECT_EQ("abcdefXY", root.read("f.bin"));
    // In ASCII type a client counts CR LF where the file holds LF: only a
    // restart from the start is taken.
    ASSERT_EQ(OKAY, client->ask("TYPE A"));
    data = client->passive();
    client->ask("REST 2");
    EXPECT_EQ("554 Requested action not taken: restart is offered in binary type only.",
              client->ask("RETR f.bin"));
    ::close(data);
    data = client->passive();
    client->ask("REST 0");
    client->send("RETR f.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for f.bin.", client->line());
    // The content has no line ends, so ASCII type sends it unchanged.
    EXPECT_EQ("abcdefXY", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    // Arguments that are no offset.
    for (const char* bad : {"REST", "REST -1", "REST 1x", "REST 0x10", "REST 9223372036854775808"}) {
        EXPECT_EQ(SYNTAX, client->ask(bad)) << bad;
    }
    // The largest offset is accepted even though the session is still in ASCII type: REST checks
    // only the number, and the file and the type matter once a transfer asks for them.
    EXPECT_EQ(restarting(9223372036854775807), client->ask("REST 9223372036854775807"));
}
