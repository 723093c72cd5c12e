// What the log may show of a client's line: the rest of a PASS line is
// hidden in every form a client or script sends it, as the parser splits it.
#include <string>

#include <gtest/gtest.h>

#include "../ClientLineMask.h"
#include "orva3/UtilityString.h"
#include "orva3/net/RequestFtp.h"

namespace {

bool holdsSecret(const std::string& shown, const std::string& secret)
{
    return orva3::UtilityString::toUpper(shown).find(orva3::UtilityString::toUpper(secret)) !=
           std::string::npos;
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
        mask.setLine(request.getCommand(), request.getArgument());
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
    mask.setLine("USER", "bob");
    EXPECT_EQ("USER", mask.show("USER"));
    EXPECT_EQ("bob", mask.show("bob"));
    mask.setLine("RETR", "PASSWORDS.txt");  // PASS only as the first word's start
    EXPECT_EQ("PASSWORDS.txt", mask.show("PASSWORDS.txt"));
    mask.setLine("RETR", "PASS x.txt");  // a file's name, not a PASS line
    EXPECT_EQ("PASS x.txt", mask.show("PASS x.txt"));
    // PASS alone has nothing to hide.
    mask.setLine("PASS", "");
    EXPECT_EQ("PASS", mask.show("PASS"));
    EXPECT_EQ("", mask.show(""));
    EXPECT_EQ("PASS ****", mask.show("PASS x"));
    // The next line ends the hiding of the last one's argument.
    mask.setLine("pass", "x");
    EXPECT_EQ("****", mask.show("X"));
    mask.setLine("NOOP", "");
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
        mask.setLine(request.getCommand(), request.getArgument());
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
        mask.setAwaitingPassword(true);
        mask.setLine(request.getCommand(), request.getArgument());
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
    mask.setAwaitingPassword(true);
    mask.setAwaitingPassword(false);
    mask.setLine(secret, "");
    EXPECT_EQ(secret, mask.show(secret));
    EXPECT_EQ("127.0.0.1", mask.show("127.0.0.1"));
}
