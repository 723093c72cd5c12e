// What the log may show of a client's line: the rest of a PASS line is
// hidden in every form a client or script sends it, as the parser splits it.
#include <string>

#include <gtest/gtest.h>

#include <vector>

#include "../ClientLineMask.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/ftp/RequestFtp.h"
#include "orva3/ftp/ServerFtpThread.h"

namespace {

bool holdsSecret(const std::string& shown, const std::string& secret)
{
    return orva3::UtilityString::toUpper(shown).find(orva3::UtilityString::toUpper(secret)) !=
           std::string::npos;
}

// The session's command table, as it answers whether a word is served.
struct CommandTable : orva3::net::ServerFtpThread {
    using orva3::net::ServerFtpThread::findCommand;
};

// The line as the session hands it to the mask (parsed, in the records'
// shown form of its encoding, known or not by the command table), and what
// the records then show of its command word, argument, whole line and
// command word in upper case.
std::vector<std::string> shownOf(ClientLineMask& mask, const std::string& line, bool utf8)
{
    orva3::net::RequestFtp request;
    request.parse(line);
    const std::string command = orva3::convert::CodecShownText::fromSession(request.getCommand(), utf8);
    const std::string argument = orva3::convert::CodecShownText::fromSession(request.getArgument(), utf8);
    const bool known =
        CommandTable::findCommand(orva3::UtilityString::toUpper(request.getCommand())) != nullptr;
    mask.setLine(command, argument, known, request.getCommand() + " " + request.getArgument());
    return {mask.show(command), mask.show(argument), mask.show(command + " " + argument),
            mask.show(orva3::UtilityString::toUpper(command))};
}

}  // namespace

TEST(ClientLineMask, NoFormOfAPassLineShowsThePassword)
{
    const std::string secret = "s3cret-Pw";
    struct Case {
        std::string line;
        const char* shownLine;  // command and argument as a record joins them
    } cases[] = {
        {"PASS " + secret + "\r\n", "PASS ****"},
        {"PASS " + secret + "\n", "PASS **** "},        // bare LF: all in the command word
        {"PASS\t" + secret + "\r\n", "PASS **** "},     // tab: no blank to split at
        {" PASS " + secret + "\r\n", " PASS ****"},     // leading blank: all in the argument
        {"pass " + secret + "\r\n", "pass ****"},
        {"PASS " + secret + "\rx\r\n", "PASS **** "},   // a CR inside
        {"PASS  " + secret + "\r\n", "PASS ****"},      // the argument begins with a blank
        {"PaSs " + std::string(8000, 'q') + secret + "\r\n", "PaSs ****"},
    };
    for (const Case& c : cases) {
        orva3::net::RequestFtp request;
        request.parse(c.line);
        ClientLineMask mask;
        mask.setLine(request.getCommand(), request.getArgument(), true);
        const std::string command = mask.show(request.getCommand());
        const std::string upper = mask.show(orva3::UtilityString::toUpper(request.getCommand()));
        const std::string argument = mask.show(request.getArgument());
        EXPECT_FALSE(holdsSecret(command, secret)) << c.line;
        EXPECT_FALSE(holdsSecret(upper, secret)) << c.line;
        EXPECT_FALSE(holdsSecret(argument, secret)) << c.line;
        EXPECT_EQ(c.shownLine, command + " " + argument) << c.line;
    }
}

TEST(ClientLineMask, OtherLinesShowAsSent)
{
    ClientLineMask mask;
    mask.setLine("USER", "bob", true);
    EXPECT_EQ("USER", mask.show("USER"));
    EXPECT_EQ("bob", mask.show("bob"));
    mask.setLine("RETR", "PASSWORDS.txt", true);  // PASS only as the first word's start
    EXPECT_EQ("PASSWORDS.txt", mask.show("PASSWORDS.txt"));
    mask.setLine("RETR", "PASS x.txt", true);  // a file's name, not a PASS line
    EXPECT_EQ("PASS x.txt", mask.show("PASS x.txt"));
    // PASS alone has nothing to hide.
    mask.setLine("PASS", "", true);
    EXPECT_EQ("PASS", mask.show("PASS"));
    EXPECT_EQ("", mask.show(""));
    EXPECT_EQ("PASS ****", mask.show("PASS x"));
    // The next line ends the hiding of the last one's argument.
    mask.setLine("pass", "x", true);
    EXPECT_EQ("****", mask.show("X"));
    mask.setLine("NOOP", "", true);
    EXPECT_EQ("x", mask.show("x"));
}

TEST(ClientLineMask, EveryLineWhoseFirstFourLettersArePassIsMasked)
{
    const std::string secret = "s3cret-Pw";
    const std::string iacIp = "\xFF\xF4";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string lines[] = {
        "PASS:" + secret + "\r\n",
        "PASS," + secret + "\r\n",
        "pass:" + secret + "\r\n",
        "PASS\x01" + secret + "\r\n",
        "PASS\x1F" + secret + "\r\n",
        "PASS\x7F" + secret + "\r\n",
        "PASS\x80" + secret + "\r\n",
        "PASS\x81" + secret + "\r\n",
        bom + "PASS " + secret + "\r\n",
        iacIp + "PASS " + secret + "\r\n",
        iacIp + "\xFF\xF2PASS " + secret + "\r\n",  // IAC IP IAC DM, as Telnet interrupts
        "PASSWORD " + secret + "\r\n",
    };
    for (const std::string& line : lines) {
        orva3::net::RequestFtp request;
        request.parse(line);
        ClientLineMask mask;
        mask.setLine(request.getCommand(), request.getArgument(), true);
        for (const std::string& value : {request.getCommand(), request.getArgument(),
                                         request.getCommand() + " " + request.getArgument(),
                                         orva3::UtilityString::toUpper(request.getCommand())})
            EXPECT_FALSE(holdsSecret(mask.show(value), secret)) << line;
    }
}

TEST(ClientLineMask, AfterThe331OnlyWellFormedCommandsOtherThanPassShow)
{
    const std::string secret = "s3cret-Pw";
    struct Case {
        std::string line;
        bool shown;  // its values appear as sent
    } cases[] = {
        {secret + "\r\n", false},                       // the password alone
        {"NOOP\r\n", true},
        {"SYST\r\n", true},
        {"USER bob\r\n", true},
        {"PBSZ 0\r\n", true},
        {"\xEF\xBB\xBF" + secret + "\r\n", false},
        {"\xFF\xF4" + secret + "\r\n", false},
        {"A " + secret + "\r\n", false},                // no command word
        {"NOOP\x01" + secret + "\r\n", false},
        {"USER a\x01" + secret + "\r\n", false},        // a control byte in the argument
        {"SITE HELP\r\n", true},
    };
    for (const Case& c : cases) {
        orva3::net::RequestFtp request;
        request.parse(c.line);
        ClientLineMask mask;
        mask.setLoginPending(true);
        mask.setLine(request.getCommand(), request.getArgument(), true);
        const std::string joined = request.getCommand() + " " + request.getArgument();
        const std::string values[] = {request.getCommand(), request.getArgument(), joined};
        for (const std::string& value : values) {
            if (c.shown)
                EXPECT_EQ(value, mask.show(value)) << c.line;
            else
                EXPECT_FALSE(holdsSecret(mask.show(value), secret)) << c.line;
        }
    }
    // The login's outcome ends it: the same line shows again.
    ClientLineMask mask;
    mask.setLoginPending(true);
    mask.setLoginPending(false);
    mask.setLine(secret, "", false);
    EXPECT_EQ(secret, mask.show(secret));
    EXPECT_EQ("127.0.0.1", mask.show("127.0.0.1"));
}

// The forms in which a password reached the log: a line whose first word is
// PASS once what stands before its first letter is skipped (a BOM, Telnet's
// IP and DM, a terminal escape sequence, a C1 control) is masked in every
// state; with a login pending (a USER line was sent, refused or not), any
// line that is no well-formed known command is masked whole. Either
// encoding, the lines as the records show them.
TEST(ClientLineMask, NoFormOfThePasswordShowsWhateverTheStateOrEncoding)
{
    const std::string secret = "s3cret-Pw";
    struct Case {
        std::string line;
        bool pending;  // a USER line came before it
        bool utf8Only = false;  // C1 controls are UTF-8 characters
    } cases[] = {
        {"\xEF\xBB\xBFPASS " + secret, false},         // a BOM first
        {"\xFF\xF4\xFF\xF2PASS " + secret, false},     // Telnet's IP and DM first
        {"\x1B[0mPASS " + secret, false},              // a control sequence first
        {"\x1B]0;title\x07PASS " + secret, false},      // an operating-system command first
        {"\x1B[1;31m\x1B[0mpass " + secret, false},
        {"\xC2\x9B" "0mPASS " + secret, false, true},    // U+009B, ESC [ in one character
        {"\xC2\x85PASS " + secret, false, true},        // U+0085, a C1 control
        {"\xEF\xBB\xBFPASS " + secret, true},
        {"\x1B[0mPASS " + secret, true},
        {"XPASS " + secret, true},                     // no command
        {"PAS " + secret, true},                       // well formed, but no command
        {"XPAS " + secret, true},
        {secret, true},                                // a bare line
        {"USER a\x01" + secret, true},                 // a control byte in the argument
        {"\xC2\x9B" "0mUSER " + secret, true},
    };
    for (const bool utf8 : {true, false}) {
        for (const Case& c : cases) {
            if (c.utf8Only && !utf8) continue;
            ClientLineMask mask;
            mask.setLoginPending(c.pending);
            for (const std::string& value : shownOf(mask, c.line + "\r\n", utf8))
                EXPECT_FALSE(holdsSecret(value, secret)) << (utf8 ? "UTF-8 " : "Shift_JIS ") << c.line;
        }
    }
}

// What stays visible: a well-formed known command with a login pending, and
// any line before a USER line (a scanner's junk shows as it came).
TEST(ClientLineMask, KnownCommandsAndLinesBeforeAnyUserShowAsSent)
{
    struct Case {
        std::string line;
        bool pending;
        std::string command;
        std::string argument;
    } cases[] = {
        {"NOOP", true, "NOOP", ""},
        {"USER bob", true, "USER", "bob"},
        {"PBSZ 0", true, "PBSZ", "0"},
        {"AUTH TLS", true, "AUTH", "TLS"},
        {"PAS x", false, "PAS", "x"},
        {"GET / HTTP/1.0", false, "GET", "/ HTTP/1.0"},
    };
    for (const Case& c : cases) {
        ClientLineMask mask;
        mask.setLoginPending(c.pending);
        const std::vector<std::string> shown = shownOf(mask, c.line + "\r\n", true);
        EXPECT_EQ(c.command, shown[0]) << c.line;
        EXPECT_EQ(c.argument, shown[1]) << c.line;
    }
}

// A name that no account has shows as its first two characters and
// "******" in every value that is the name, in either of its forms, until
// the next USER line names an account.
TEST(ClientLineMask, ANameNoAccountHasShowsItsFirstTwoCharacters)
{
    const struct {
        const char* name;
        const char* shown;
    } names[] = {
        {"password", "pa******"},
        {"pa", "pa******"},
        {"p", "p******"},
        {"山田太郎", "山田******"},
        {"\\u+2460x", "\\u******"},
    };
    for (const auto& each : names) EXPECT_EQ(each.shown, ClientLineMask::maskName(each.name)) << each.name;

    ClientLineMask mask;
    mask.setLoginPending(true);
    mask.setRefusedName("password1", "password1");
    mask.setLine("USER", "password1", true);
    EXPECT_FALSE(mask.showsAll());
    EXPECT_EQ("USER", mask.show("USER"));
    EXPECT_EQ("pa******", mask.show("password1"));
    EXPECT_EQ("password12", mask.show("password12"));
    mask.setLine("PASS", "x", true);
    EXPECT_EQ("pa******", mask.show("password1")) << "the session's user in a later record";
    mask.setRefusedName("\\u+2460", "\x87\x40");
    EXPECT_EQ("\\u******", mask.show("\x87\x40")) << "the form the session keeps";
    mask.setRefusedName("", "");
    mask.setLine("NOOP", "", true);
    EXPECT_TRUE(mask.showsAll());
    EXPECT_EQ("password1", mask.show("password1"));
}
