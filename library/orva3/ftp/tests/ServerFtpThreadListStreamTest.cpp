// Listings sent part by part as they are made: the same bytes as a listing
// made whole first, whatever the part size; an entry gone between the
// reading of the names and its status; a line from the client between two
// parts.
#include <cstdint>
#include <limits>

#include "ServerFtpThreadFixture.h"

using namespace session_test;

namespace {

const std::string OPENING = "150 Opening ASCII mode data connection for ";

// A part size that holds a listing whole, as listings were sent before
// they were sent as they are made.
constexpr std::size_t WHOLE = std::numeric_limits<std::size_t>::max();

struct Listed {
    std::string opening;
    std::string data;
    std::string end;
};

// The command on a new session whose listings go in parts of part bytes.
Listed listOn(TestServer& server, int port, std::size_t part, const std::string& line) {
    server.listingPart = part;
    Client client(port);
    client.reply();
    client.login();
    Listed listed;
    const int data = client.passive();
    client.send(line);
    listed.opening = client.line();
    listed.data = readToEnd(data);
    ::close(data);
    listed.end = client.line();
    return listed;
}

// The last line of a listing, CR LF included.
std::string lastLine(const std::string& listing) {
    const std::string::size_type end = listing.size() - 2;
    const std::string::size_type start = listing.rfind("\r\n", end - 1);
    return listing.substr(start == std::string::npos ? 0 : start + 2);
}

// The name a LIST or MLSD line ends with (one without blanks).
std::string nameOf(const std::string& line) {
    const std::string text = line.substr(0, line.size() - 2);
    return text.substr(text.rfind(' ') + 1);
}

}  // namespace

TEST_F(ServerFtpThreadTest, StreamedListingsAreTheWholeListingsBytes) {
    root.dir("empty");
    root.dir("one");
    root.write("one/only.txt", "1");
    root.dir("many");
    // More than one default part for each command, names long enough that
    // NLST's names alone pass it too.
    for (int index = 0; index < 1000; ++index) {
        root.write("many/entry-" + std::to_string(index) + "-" + std::string(70, 'n') + ".txt",
                   std::string(static_cast<std::size_t>(index % 7), 'x'));
    }
    root.dir("japanese");
    root.write("japanese/\xe8\xa1\xa8.txt", "sjis");                                    // 表.txt
    root.write("japanese/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe5\x90\x8d.txt", "ja");  // 日本語 名.txt
    root.dir("japanese/\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80");                // フォルダ
    root.dir("spaces");
    root.write("spaces/a name with spaces.txt", "s");
    root.write("spaces/ leading and trailing ", "t");
    root.dir("spaces/folder with spaces");

    const struct {
        const char* folder;
        std::size_t lines;  // of NLST: the entries, without "." and ".."
    } folders[] = {{"empty", 0}, {"one", 1}, {"many", 1000}, {"japanese", 3}, {"spaces", 3}};
    const std::size_t parts[] = {0, 1, 1000};
    for (const auto& folder : folders) {
        for (const char* command : {"LIST", "NLST", "MLSD"}) {
            const std::string line = std::string(command) + " " + folder.folder;
            const Listed whole = listOn(server, port, WHOLE, line);
            EXPECT_EQ(OPENING + command + " (" + std::to_string(whole.data.size()) + " bytes).", whole.opening)
                << line;
            EXPECT_EQ(COMPLETE, whole.end) << line;
            if (std::string(command) == "NLST") {
                EXPECT_EQ(folder.lines, static_cast<std::size_t>(std::count(whole.data.begin(),
                                                                            whole.data.end(), '\n')))
                    << line << "\n" << whole.data;
            }
            for (const std::size_t part : parts) {
                const Listed streamed = listOn(server, port, part, line);
                EXPECT_EQ(whole.data, streamed.data) << line << " in parts of " << part;
                EXPECT_EQ(COMPLETE, streamed.end) << line << " in parts of " << part;
                // The length is told only when the listing was made whole
                // within its first part.
                const bool toldWhole = streamed.opening == whole.opening;
                EXPECT_TRUE(toldWhole || streamed.opening == OPENING + command + ".")
                    << line << " in parts of " << part << ": " << streamed.opening;
                const bool severalLines = std::count(whole.data.begin(), whole.data.end(), '\n') > 1;
                if ((part == 1 && severalLines) || (part == 0 && std::string(folder.folder) == "many")) {
                    EXPECT_FALSE(toldWhole) << line << " in parts of " << part;
                }
            }
        }
    }
}

// The scan reads a folder's names in a batch and each entry's status as it
// comes to it: an entry removed between the two is left out, the lines
// around it whole. The 150 of a listing sent in parts is offered as the
// first part leaves, after the entry before the last was made into a line
// and before the last entry's status is read.
TEST_F(ServerFtpThreadTest, EntryGoneBeforeItsStatusIsLeftOutOfTheStreamedListing) {
    for (const char* command : {"LIST", "MLSD"}) {
        const std::string folder = std::string("gone-") + command;
        root.dir(folder);
        for (int index = 0; index < 12; ++index) root.write(folder + "/v-" + std::to_string(index) + ".txt", "v");
        const std::string line = std::string(command) + " " + folder;
        const Listed whole = listOn(server, port, WHOLE, line);
        ASSERT_EQ(COMPLETE, whole.end) << line;
        const std::string last = lastLine(whole.data);
        const std::string beforeLast = lastLine(whole.data.substr(0, whole.data.size() - last.size()));
        const std::string name = nameOf(last);
        {
            std::lock_guard<std::mutex> guard(server.hooks.lock);
            server.hooks.onSend = [&](int code) {
                if (code == 150) std::filesystem::remove(root.path(folder + "/" + name));
            };
        }
        const Listed streamed = listOn(server, port, whole.data.size() - last.size() - beforeLast.size(), line);
        {
            std::lock_guard<std::mutex> guard(server.hooks.lock);
            server.hooks.onSend = nullptr;
        }
        EXPECT_FALSE(root.exists(folder + "/" + name)) << line;
        EXPECT_EQ(OPENING + command + ".", streamed.opening) << line;
        EXPECT_EQ(whole.data.substr(0, whole.data.size() - last.size()), streamed.data) << line;
        EXPECT_EQ(COMPLETE, streamed.end) << line;
    }
}

// A line from the client while a listing is being sent (its ABOR) cuts the
// listing at the next part, however much is left: 426 for the listing,
// recorded as failed with what was sent, 226 for the line.
TEST_F(ServerFtpThreadTest, AbortBetweenPartsCutsTheListingAtOnce) {
    root.dir("big");
    for (int index = 0; index < 300; ++index) root.write("big/entry-" + std::to_string(index) + ".txt", "b");
    server.dataTimeout = 600000;  // a listing that ran on would fail the test by the client's wait
    for (const char* command : {"LIST", "NLST", "MLSD"}) {
        const std::string line = std::string(command) + " big";
        const Listed whole = listOn(server, port, WHOLE, line);
        ASSERT_EQ(COMPLETE, whole.end) << line;

        server.listingPart = 1000;
        Client client(port);
        client.reply();
        client.login();
        const int data = client.passive();
        {
            std::lock_guard<std::mutex> guard(server.hooks.lock);
            server.hooks.failed.clear();
            server.hooks.failedBytes.clear();
            // The ABOR goes out as the listing's first part does.
            server.hooks.onSend = [&client](int code) {
                if (code == 150) client.send("ABOR");
            };
        }
        client.send(line);
        const std::string opening = client.line();
        const std::string sent = readToEnd(data);
        ::close(data);
        EXPECT_EQ(ABORTED, client.line()) << line;
        EXPECT_EQ(COMPLETE, client.line()) << line;
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.onSend = nullptr;
        EXPECT_EQ(OPENING + command + ".", opening) << line;
        EXPECT_LT(sent.size(), whole.data.size()) << line;
        EXPECT_EQ(whole.data.substr(0, sent.size()), sent) << line;
        ASSERT_EQ(1u, server.hooks.failed.size()) << line;
        EXPECT_EQ(line, server.hooks.failed[0]);
        EXPECT_EQ(static_cast<std::int64_t>(sent.size()), server.hooks.failedBytes[0]) << line;
    }
}
