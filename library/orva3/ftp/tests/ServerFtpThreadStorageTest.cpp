// A storage that cannot do everything (tests/support's LimitedStorage, as
// an object store's account would be): what it cannot do is refused before
// anything is asked of it, with FTP's own replies, and FEAT and MLSD's perm
// fact do not offer it.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

namespace {

const std::string NO_APPEND = "502 Command not implemented: this account's storage cannot append to a file.";
const std::string NO_RESUME =
    "504 Command not implemented for that parameter: this account's storage cannot resume an upload.";
const std::string NO_FOLDER_RENAME = "550 Requested action not taken: this account's storage cannot rename a folder.";

}  // namespace

TEST_F(ServerFtpThreadTest, WhatTheStorageCannotDoIsRefusedUpFrontAndNotOffered) {
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.limitStorage = true;
        server.hooks.limitedTo = orva3::storage::Capabilities::none();
    }
    const std::string content = "0123456789";
    root.write("up.bin", content);
    root.dir("docs");
    ::chmod(root.path().c_str(), 0755);
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));

    // FEAT names no restart: STOR after REST is not served.
    const std::vector<std::string> features = client->command("FEAT");
    EXPECT_EQ(features.end(), std::find(features.begin(), features.end(), " REST STREAM"));
    EXPECT_NE(features.end(), std::find(features.begin(), features.end(), " SIZE"));

    // APPE, and STOR after REST: refused before any 150, the data
    // connection offered for them closed, the file as it was.
    int data = client->passive();
    EXPECT_EQ(NO_APPEND, client->ask("APPE up.bin"));
    EXPECT_EQ("", readToEnd(data));
    ::close(data);
    data = client->passive();
    EXPECT_EQ(restarting(4), client->ask("REST 4"));
    EXPECT_EQ(NO_RESUME, client->ask("STOR up.bin"));
    EXPECT_EQ("", readToEnd(data));
    ::close(data);
    EXPECT_EQ(content, root.read("up.bin"));

    // A download restarts as on any storage; a whole upload is stored.
    data = client->passive();
    EXPECT_EQ(restarting(4), client->ask("REST 4"));
    client->send("RETR up.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
    EXPECT_EQ(content.substr(4), readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    data = client->passive();
    client->send("STOR up.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for up.bin.", client->line());
    sendAll(data, "whole");
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ("whole", root.read("up.bin"));

    // A folder is not renamed (refused at RNFR, nothing pending); a file is.
    EXPECT_EQ(NO_FOLDER_RENAME, client->ask("RNFR docs"));
    EXPECT_EQ("550", client->ask("RNTO moved").substr(0, 3)) << "no rename pending";
    EXPECT_TRUE(root.exists("docs"));
    EXPECT_EQ("350", client->ask("RNFR up.bin").substr(0, 3));
    EXPECT_EQ("250", client->ask("RNTO moved.bin").substr(0, 3));
    EXPECT_EQ("whole", root.read("moved.bin"));

    // MLSD's perm fact offers neither an append (a) nor a folder's rename (f).
    data = client->passive();
    client->send("MLSD");
    client->line();
    const std::map<std::string, std::string> facts = factsByName(readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_NE(std::string::npos, facts.at("moved.bin").find(";perm=dfrw;")) << facts.at("moved.bin");
    EXPECT_NE(std::string::npos, facts.at("docs").find(";perm=cdelm;")) << facts.at("docs");

    // Every refusal was the engine's own: none reached the storage.
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    ASSERT_NE(nullptr, server.hooks.limited);
    EXPECT_EQ(0, server.hooks.limited->refusals());
}

// A local home with a storage of whole files mounted at /mounted: the home
// appends, resumes, renames folders and sets times; below the mount each
// is refused as on that storage alone. FEAT offers what any part can do.
TEST_F(ServerFtpThreadTest, AMountsLimitsHoldBelowItAlone) {
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.limitStorage = true;
        server.hooks.limitedTo = orva3::storage::Capabilities::none();
        server.hooks.limitedMount = "/mounted";
    }
    const std::string content = "0123456789";
    for (const char* folder : {"", "mounted/"}) {
        root.dir(std::string(folder) + "docs");
        root.write(std::string(folder) + "up.bin", content);
    }
    ::chmod(root.path().c_str(), 0755);
    auto client = loggedInClient();
    ASSERT_EQ(OKAY, client->ask("TYPE I"));
    const std::vector<std::string> features = client->command("FEAT");
    EXPECT_NE(features.end(), std::find(features.begin(), features.end(), " REST STREAM"));

    struct Case {
        const char* folder;
        bool limited;
    };
    for (const Case& each : {Case{"/", false}, Case{"/mounted/", true}}) {
        SCOPED_TRACE(each.folder);
        const std::string at = each.folder;
        // APPE.
        int data = client->passive();
        if (each.limited) {
            EXPECT_EQ(NO_APPEND, client->ask("APPE " + at + "up.bin"));
            EXPECT_EQ("", readToEnd(data));
        } else {
            client->send("APPE " + at + "up.bin");
            EXPECT_EQ("150", client->line().substr(0, 3));
            sendAll(data, "+");
        }
        ::close(data);
        if (!each.limited) {
            EXPECT_EQ(COMPLETE, client->line());
        }
        // STOR after REST.
        data = client->passive();
        EXPECT_EQ(restarting(4), client->ask("REST 4"));
        if (each.limited) {
            EXPECT_EQ(NO_RESUME, client->ask("STOR " + at + "up.bin"));
            EXPECT_EQ("", readToEnd(data));
        } else {
            client->send("STOR " + at + "up.bin");
            EXPECT_EQ("150", client->line().substr(0, 3));
            sendAll(data, "RE");
        }
        ::close(data);
        if (!each.limited) {
            EXPECT_EQ(COMPLETE, client->line());
        }
        const std::string relative = at.substr(1) + "up.bin";
        EXPECT_EQ(each.limited ? content : "0123RE", root.read(relative));
        // A folder's rename, and a relative path from inside the folder.
        EXPECT_EQ("2", client->ask("CWD " + at).substr(0, 1));
        if (each.limited) {
            EXPECT_EQ(NO_FOLDER_RENAME, client->ask("RNFR docs"));
        } else {
            EXPECT_EQ("350", client->ask("RNFR docs").substr(0, 3));
            EXPECT_EQ("250", client->ask("RNTO moved").substr(0, 3));
        }
        EXPECT_EQ("2", client->ask("CWD /").substr(0, 1));
        EXPECT_EQ(each.limited, root.exists(at.substr(1) + "docs"));
        // MFMT (times are not among what the mount keeps).
        const std::string mfmt = client->ask("MFMT 20010909014640 " + at + "up.bin");
        EXPECT_EQ(each.limited ? "502" : "213", mfmt.substr(0, 3)) << mfmt;
    }
    // Every refusal was the engine's own: none reached the mount's storage.
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    ASSERT_NE(nullptr, server.hooks.limited);
    EXPECT_EQ(0, server.hooks.limited->refusals());
}
