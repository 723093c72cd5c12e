// Names on the wire: OPTS UTF8 and FEAT, a UTF-8 session using every name on
// disk with every command, a Shift_JIS session listing as it always did, and
// names that cannot be stored refused with 553 before anything is made.
#include <win32/codepage.h>

#include <algorithm>
#include <sstream>

#include "ServerFtpThreadFixture.h"

using namespace session_test;

namespace {

// Logs real clients in to a server over TCP and compares the exact bytes of names on the wire with
// the names found on disk. Each transfer helper opens the passive connection first, sends the
// command, reads the 150, moves the data and only then reads the closing 226, so the control
// replies stay in step for the next command. A session's encoding is chosen either by
// `server.utf8Names` before the client connects or by OPTS UTF8 in mid-session. The refusal tests
// also read `server.hooks.refusedNames`, which is shared with the server and therefore read under
// `hooks.lock`.
const std::string CANNOT_STORE = "553 Requested action not taken.";

// In C++20 a u8 literal is made of `char8_t`, which does not convert to `std::string`. The cast
// keeps the UTF-8 bytes as they are, up to the first NUL.
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A listing command's data, read over a passive connection ("" and a
// failure when it did not end with 226).
std::string listed(Client& client, const std::string& command) {
    const int data = client.passive();
    EXPECT_GE(data, 0);
    client.send(command);
    const std::string opening = client.line();
    EXPECT_EQ("150", opening.substr(0, 3)) << command << ": " << opening;
    // Reads until the server closes the data connection, which marks the end of the listing; the
    // 226 is read after that.
    const std::string text = readToEnd(data);
    ::close(data);
    EXPECT_EQ(COMPLETE, client.line()) << command;
    return text;
}

// Makes listings comparable whatever order the server sends: "b\r\na\r\n" becomes {"a", "b"}. Text
// after the last CR LF is dropped, so an expected list must end in CR LF too, or its last name is
// lost.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        if (line != "." && line != "..") out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The expected 150 says BINARY, so the caller must have sent TYPE I. A failed ASSERT here leaves
// only this helper, not the test that called it.
void upload(Client& client, const std::string& name, const std::string& bytes) {
    const int data = client.passive();
    ASSERT_GE(data, 0);
    client.send("STOR " + name);
    EXPECT_EQ("150 Opening BINARY mode data connection for " + name + ".", client.line());
    // The end of the connection is the end of the file, so the 226 can be awaited only once the
    // data socket is closed.
    sendAll(data, bytes);
    ::close(data);
    EXPECT_EQ(COMPLETE, client.line());
}

std::string download(Client& client, const std::string& name) {
    const int data = client.passive();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_GE(data, 0);
    client.send("RETR " + name);
    EXPECT_EQ("150 Opening BINARY mode data connection for " + name + ".", client.line());
    const std::string bytes = readToEnd(data);
    ::close(data);
    EXPECT_EQ(COMPLETE, client.line());
    return bytes;
}

}  // namespace

TEST_F(ServerFtpThreadTest, OptsUtf8SwitchesTheSessionsNames) {
    root.write(u8(u8"😀.txt"), "s");
    const std::string sizeOfSmile = u8(u8"SIZE 😀.txt");
    auto client = loggedInClient();
    // The bytes sent are the same throughout this test; only the session's reading of them
    // changes, and read as Shift_JIS they do not name this file.
    EXPECT_EQ(NOT_TAKEN, client->ask(sizeOfSmile)) << "the library's default is Shift_JIS";
    const struct {
        std::string line;
        std::string answer;
    } cases[] = {
        {"OPTS UTF8 ON", "200 UTF8 set to on: names are UTF-8."},
        {"opts utf8 off", "200 UTF8 set to off: names are Shift_JIS."},
        {"OPTS UTF8 On", "200 UTF8 set to on: names are UTF-8."},
        {"OPTS UTF8", SYNTAX},
        {"OPTS UTF8 YES", SYNTAX},
    };
    // The order of the rows matters: the last accepted one turns UTF-8 on, and the two refused
    // ones after it must leave it on for the SIZE that follows.
    for (const auto& c : cases) EXPECT_EQ(c.answer, client->ask(c.line)) << c.line;
    // Still on after the refused ones.
    EXPECT_EQ("213 1", client->ask(sizeOfSmile));
    EXPECT_EQ("200 UTF8 set to off: names are Shift_JIS.", client->ask("OPTS UTF8 OFF"));
    EXPECT_EQ(NOT_TAKEN, client->ask(sizeOfSmile));
}

TEST_F(ServerFtpThreadTest, Utf8SessionUsesEveryNameWithEveryCommand) {
    // Set before the client connects, so the session starts in UTF-8 without any OPTS.
    server.utf8Names = true;
    const std::string japanese = u8(u8"日本語ファイル.txt");
    const std::string accented = u8(u8"café_über.txt");
    const std::string emoji = u8(u8"😀.txt");
    const std::string folder = u8(u8"フォルダ①髙");
    auto client = loggedInClient();
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    for (const std::string& name : {japanese, accented, emoji}) upload(*client, name, "body of " + name);
    for (const std::string& name : {japanese, accented, emoji}) {
        EXPECT_EQ("body of " + name, root.read(name)) << "on disk as the UTF-8 bytes";
        EXPECT_EQ("body of " + name, download(*client, name));
        // 8 is the length of "body of ", and `size()` counts bytes, not characters. The emoji name
        // is 4 bytes plus ".txt", so 8, and its file has 16.
        EXPECT_EQ("213 " + std::to_string(8 + name.size()), client->ask("SIZE " + name));
        EXPECT_EQ("213", client->ask("MDTM " + name).substr(0, 3));
    }
    EXPECT_EQ(lines(listed(*client, "NLST")), lines(accented + "\r\n" + emoji + "\r\n" + japanese + "\r\n"));
    const std::string longListing = listed(*client, "LIST");
    const std::string machineListing = listed(*client, "MLSD");
    for (const std::string& name : {japanese, accented, emoji}) {
        // The blank before the name and the CR LF behind it make sure that the whole name was
        // sent, not merely a part of it.
        EXPECT_NE(std::string::npos, longListing.find(" " + name + "\r\n")) << longListing;
        EXPECT_NE(std::string::npos, machineListing.find("; " + name + "\r\n")) << machineListing;
    }
    EXPECT_EQ("250", client->ask("MLST " + emoji).substr(0, 3));

    EXPECT_EQ("257 \"/" + folder + "\" created.", client->ask("MKD " + folder).substr(0));
    EXPECT_EQ(OKAY, client->ask("CWD " + folder));
    EXPECT_EQ("257 \"/" + folder + "\" is current directory.", client->ask("PWD"));
    // Back to the root, since the rename and the deletes below use names relative to it.
    EXPECT_EQ(OKAY, client->ask("CDUP"));
    EXPECT_EQ("350", client->ask("RNFR " + emoji).substr(0, 3));
    EXPECT_EQ("250 Requested file action okay, completed.", client->ask("RNTO " + folder + "/" + emoji));
    EXPECT_EQ("body of " + emoji, root.read(folder + "/" + emoji));
    // The moved file goes first, so that RMD finds the folder empty.
    EXPECT_EQ("250", client->ask("DELE " + folder + "/" + emoji).substr(0, 3));
    EXPECT_EQ("250", client->ask("RMD " + folder).substr(0, 3));
    EXPECT_FALSE(root.exists(folder));
    EXPECT_EQ("250", client->ask("DELE " + japanese).substr(0, 3));
    EXPECT_FALSE(root.exists(japanese));
}

TEST_F(ServerFtpThreadTest, ANameOnDiskThatIsNotUtf8IsListedEscaped) {
    server.utf8Names = true;
    // E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, and the "." behind it
    // cannot continue one.
    root.write("caf\xE9.txt", "latin-1");  // written by some other program
    root.write(u8(u8"ok.txt"), "ok");
    auto client = loggedInClient();
    // The doubled backslash is a single one on the wire: the byte E9 is shown as the four
    // characters \xE9.
    EXPECT_EQ(lines(listed(*client, "NLST")), lines("caf\\xE9.txt\r\nok.txt\r\n"));
    const std::string machineListing = listed(*client, "MLSD");
    EXPECT_NE(std::string::npos, machineListing.find("; caf\\xE9.txt\r\n")) << machineListing;
    EXPECT_EQ(std::string::npos, machineListing.find("\xE9")) << "no broken byte on the wire";
    // The escape is a way to show it, not a name: neither form opens it.
    EXPECT_EQ(NOT_TAKEN, client->ask("SIZE caf\\xE9.txt"));
    EXPECT_EQ(NOT_TAKEN, client->ask("SIZE caf\xE9.txt"));
}

TEST_F(ServerFtpThreadTest, ShiftJisSessionListsTheSameFolderAsBefore) {
    server.utf8Names = true;
    root.write(u8(u8"日本.txt"), "");
    root.write(u8(u8"😀.txt"), "");
    root.write(u8(u8"café.txt"), "");
    root.write("plain.txt", "");
    auto client = loggedInClient();
    // The session starts in UTF-8, so the listing below also shows that the switch governs names
    // already on disk.
    EXPECT_EQ("200 UTF8 set to off: names are Shift_JIS.", client->ask("OPTS UTF8 OFF"));
    std::string nihon;
    std::string cafe;
    const std::string nihonUtf8 = u8(u8"日本.txt");
    const std::string cafeUtf8 = u8(u8"café.txt");
    // The expected names come from the converter instead of being typed in, because é has no
    // Shift_JIS code of its own and the test has to follow what the conversion yields for it.
    ASSERT_TRUE(win32::cp932::fromUtf8(nihonUtf8, nihon));
    ASSERT_TRUE(win32::cp932::fromUtf8(cafeUtf8, cafe));
    // 😀 has no Shift_JIS form and is left out, as it always was.
    EXPECT_EQ(lines(listed(*client, "NLST")), lines(cafe + "\r\n" + nihon + "\r\nplain.txt\r\n"));
    // The converted name also leads back to the file: 0 is the size of the empty file stored under
    // its UTF-8 name.
    EXPECT_EQ("213 0", client->ask("SIZE " + nihon));
}

TEST_F(ServerFtpThreadTest, ANameThatCannotBeStoredIsRefusedAtOnceWith553) {
    // One byte more than the 255 that common Linux file systems allow in a name.
    const std::string tooLong(256, 'n');
    // Why the bytes are no names: C0 AE is an overlong form of ".", which UTF-8 forbids; ED A0 80
    // encodes the surrogate U+D800; 95 5C is a proper Shift_JIS pair, but in UTF-8 95 cannot start
    // a character. In Shift_JIS 85 and 81 are lead bytes, and neither 30 nor 20 can be their trail
    // byte. The tab is encoded properly and is refused as a control byte instead.
    const struct {
        bool utf8;
        std::string command;
        std::string name;
        int problem;
    } cases[] = {
        {true, "STOR", "caf\xE9.txt", orva3::storage::Storage::NAME_NOT_IN_ENCODING},
        {true, "STOR", "\xC0\xAE\xC0\xAE/x", orva3::storage::Storage::NAME_NOT_IN_ENCODING},
        {true, "APPE", "\xED\xA0\x80.txt", orva3::storage::Storage::NAME_NOT_IN_ENCODING},
        {true, "MKD", "\x95\x5C", orva3::storage::Storage::NAME_NOT_IN_ENCODING},
        {true, "STOR", tooLong, orva3::storage::Storage::NAME_TOO_LONG},
        {false, "STOR", "\x85\x30.txt", orva3::storage::Storage::NAME_NOT_IN_ENCODING},
        {false, "MKD", "x\x81\x20y", orva3::storage::Storage::NAME_NOT_IN_ENCODING},
        {false, "STOR", "tab\there", orva3::net::ServerFtpThread::NAME_HOLDS_CONTROL_BYTE},
    };
    auto client = loggedInClient();
    root.write("source.txt", "s");
    std::size_t count = 0;
    for (const auto& c : cases) {
        client->ask(c.utf8 ? "OPTS UTF8 ON" : "OPTS UTF8 OFF");
        // No passive connection is opened for STOR and APPE: the 553 has to come before the
        // session needs one.
        EXPECT_EQ(CANNOT_STORE, client->ask(c.command + " " + c.name)) << c.command << " " << c.name;
        // Held to the end of this pass only, so it is free again before the next command is sent.
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        // Exactly one more record for each refused command. It is an ASSERT because `back()` below
        // must not be called on an empty vector.
        ASSERT_EQ(++count, server.hooks.refusedNames.size());
        EXPECT_EQ(c.command + " " + c.name + " " + std::to_string(c.problem), server.hooks.refusedNames.back());
    }
    // RNTO too, and the source stays.
    EXPECT_EQ("350", client->ask("RNFR source.txt").substr(0, 3));
    // The last row left the session in Shift_JIS, where 88 is a lead byte and here has no trail
    // byte.
    EXPECT_EQ(CANNOT_STORE, client->ask("RNTO \x88"));
    EXPECT_EQ("s", root.read("source.txt"));
    // Nothing was made: the root holds what it held.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(1u, entries);
}

// In a UTF-8 session the C1 controls (U+0080-U+009F) are control bytes like
// the C0 ones: no name holding one is made, none on disk is listed. Other
// characters whose UTF-8 bytes fall in 0x80-0x9F are names like any other,
// and so are a Shift_JIS session's trail bytes in that range.
TEST_F(ServerFtpThreadTest, C1ControlsInAUtf8NameCountAsControlBytes) {
    const std::string nel = "\xC2\x85";  // U+0085, NEXT LINE
    // The accepted rows show that characters are judged, not single bytes: C2 A0 shares its first
    // byte with the controls, and E2 80 A6 and C4 80 both contain 80. The last literal is split
    // because "d" is a hex digit and would otherwise be read as part of \x85.
    const struct {
        bool utf8;
        std::string command;
        std::string name;
        bool refused;
    } cases[] = {
        {true, "MKD", "a" + nel + "b", true},
        {true, "STOR", "\xC2\x80.txt", true},
        {true, "APPE", "end\xC2\x9F", true},
        {true, "RNTO", "x" + nel + "226 fake.txt", true},
        {true, "MKD", u8(u8"nbsp\u00A0dir"), false},           // C2 A0: no control
        {true, "MKD", u8(u8"ellipsis…dir"), false},            // E2 80 A6
        {true, "MKD", u8(u8"\u0100dir"), false},               // C4 80
        {false, "MKD", "sjis\x81\x85" "dir", false},           // a Shift_JIS trail byte 0x85
    };
    auto client = loggedInClient();
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    for (const auto& c : cases) {
        client->ask(c.utf8 ? "OPTS UTF8 ON" : "OPTS UTF8 OFF");
        std::string answer;
        // RNTO is taken only after an RNFR, so it gets a source file and that step first.
        if (c.command == "RNTO") {
            root.write("source.txt", "s");
            EXPECT_EQ("350", client->ask("RNFR source.txt").substr(0, 3));
            answer = client->ask("RNTO " + c.name);
        } else if (c.command == "MKD") {
            answer = client->ask("MKD " + c.name);
        } else {
            const int data = client->passive();
            ASSERT_GE(data, 0);
            answer = client->ask(c.command + " " + c.name);
            ::close(data);
        }
        if (c.refused) {
            EXPECT_EQ(CANNOT_STORE, answer) << c.command << " " << c.name;
            EXPECT_FALSE(root.exists(c.name)) << c.name;
        } else {
            EXPECT_EQ("257", answer.substr(0, 3)) << c.command << " " << c.name;
        }
    }
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        // One record for each of the four refused rows; the accepted rows leave none.
        ASSERT_EQ(4u, server.hooks.refusedNames.size());
        // The problem number follows the last blank. Searching from the end matters, as the name
        // in the RNTO row has a blank itself.
        for (const std::string& refused : server.hooks.refusedNames) {
            EXPECT_EQ(std::to_string(orva3::net::ServerFtpThread::NAME_HOLDS_CONTROL_BYTE),
                      refused.substr(refused.rfind(' ') + 1))
                << refused;
        }
    }

    // Made by another program: left out of every listing of a UTF-8 session.
    root.write("evil" + nel + "226 fake.txt", "x");
    root.write("bell\xC2\x9F", "x");
    // Outside the assertions: their text is compiled as Shift_JIS, which has no é.
    const std::string fine = u8(u8"fine…é.txt");
    root.write(fine, "x");
    // The last row left the session in Shift_JIS, and the rule applies to UTF-8 sessions.
    client->ask("OPTS UTF8 ON");
    for (const char* command : {"NLST", "LIST", "MLSD"}) {
        const std::string listing = listed(*client, command);
        // Looks for the plain ASCII part of the name, so an entry listed with its control
        // character escaped would be noticed as well.
        EXPECT_EQ(std::string::npos, listing.find("fake")) << command << ": " << listing;
        EXPECT_EQ(std::string::npos, listing.find("bell")) << command << ": " << listing;
        EXPECT_NE(std::string::npos, listing.find(fine)) << command << ": " << listing;
    }
}
