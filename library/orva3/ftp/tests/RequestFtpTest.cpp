/*
 * Checks how one command line is split into a command and an argument, and how the two are joined
 * into a line again. The strings go straight into parse, so no connection is needed, and the
 * getters and toString then answer for the line parsed last.
 */
#include <gtest/gtest.h>

#include <string>

#include "orva3/ftp/RequestFtp.h"

using orva3::net::RequestFtp;

TEST(RequestFtpTest, ParseSplitsCommandAndArgument) {
    struct Case {
        std::string line;
        std::string command;
        std::string argument;
    };
    // The first space splits, so "CWD  two" keeps its second space in the argument. Without a
    // closing CR LF nothing is split: "USER name\n" only loses its LF and is all command.
    const Case cases[] = {
        {"USER anonymous\r\n", "USER", "anonymous"},
        {"RETR my file.txt\r\n", "RETR", "my file.txt"},
        {"CWD  two\r\n", "CWD", " two"},
        {"NOOP\r\n", "NOOP", ""},
        {"NOOP \r\n", "NOOP", ""},
        {" USER name\r\n", "", "USER name"},
        {"USER name\n", "USER name", ""},
        {"user Name\r\n", "user", "Name"},
        {"USER\tname\r\n", "USER\tname", ""},
        {"NOOP\r\nUSER name\r\n", "NOOP\r\nUSER", "name"},
        {"TYPE I\r\nPWD\r\n", "TYPE I\r\nPWD", ""},
        {"\r\n", "", ""},
        {"", "", ""},
        // A CR not closing the line ends the argument only when CR LF ends
        // the line right after it.
        {"STOR a\rb\r\n", "STOR a\rb", ""},
        // Shift_JIS bytes are kept as they came ("表" is 95 5C).
        {"MKD \x95\x5C\r\n", "MKD", "\x95\x5C"},
    };
    for (const Case& c : cases) {
        RequestFtp request;
        request.parse(c.line);
        EXPECT_EQ(request.getCommand(), c.command) << c.line;
        EXPECT_EQ(request.getArgument(), c.argument) << c.line;
        // Even an empty line or an empty command leaves the request unrefused.
        EXPECT_FALSE(request.isRefused());
    }
}

TEST(RequestFtpTest, ParseReplacesTheEarlierLine) {
    RequestFtp request;
    request.parse("RETR a b\r\n");
    // PWD has no argument, so an "a b" left from RETR would show here.
    request.parse("PWD\r\n");
    EXPECT_EQ(request.getCommand(), "PWD");
    EXPECT_EQ(request.getArgument(), "");
    // Set by hand, to show that the next parse clears it.
    request.setRefused(true);
    request.parse("NOOP\r\n");
    EXPECT_FALSE(request.isRefused());
}

TEST(RequestFtpTest, ToStringGivesTheWireLine) {
    RequestFtp request;
    request.parse("RETR my file.txt\r\n");
    EXPECT_EQ(request.toString(), "RETR my file.txt\r\n");
    // With no argument, no space may stand before the CR LF.
    request.parse("PWD\r\n");
    EXPECT_EQ(request.toString(), "PWD\r\n");
}
