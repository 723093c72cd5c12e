/*
 * Compares FTP replies with the exact bytes they become on the wire, and replies parsed from such
 * bytes with the code and text expected. Most wire cases pass through wireOf, which builds a fresh
 * ResponseFtp, so nothing carries over from one case to the next. The last test covers
 * ResponseFtpLines, whose inner lines go out behind a blank instead of the code.
 */
#include <gtest/gtest.h>

#include <string>

#include "orva3/ftp/ResponseFtp.h"
#include "orva3/ftp/ResponseFtpLines.h"

using orva3::net::ResponseFtp;

namespace {

// text is what setText gets, with CR LF or bare LF between lines; wire is the whole expected
// output, including the final CR LF.
struct WireCase {
    int code;
    std::string text;
    std::string wire;
};

std::string wireOf(int code, const std::string& text) {
    ResponseFtp response;
    response.setCode(code);
    response.setText(text);
    return response.toString();
}

}  // namespace

TEST(ResponseFtpTest, ToStringGivesOneCrLfPerLineAndHyphensBeforeTheLast) {
    // An LF at the very end opens one more, empty line: "done\n" gives "250-done" and then "250 "
    // as the closing line. Code 0 is written as the single digit, without padding to three.
    const WireCase cases[] = {
        {331, "User name okay, need password.", "331 User name okay, need password.\r\n"},
        {221, "Thank you, used ORVA Ftp Server.\r\nSo long, Good-by!.\r\nService closing control connection.",
         "221-Thank you, used ORVA Ftp Server.\r\n221-So long, Good-by!.\r\n221 Service closing control connection.\r\n"},
        {220, "", "220 \r\n"},
        {250, "done\n", "250-done\r\n250 \r\n"},
        {214, "first\n\nlast", "214-first\r\n214-\r\n214 last\r\n"},
        {0, "", "0 \r\n"},
        // A CR inside a line stays; only the one before an LF (or at the
        // very end) is dropped, so a line never ends in CR CR LF.
        {200, "a\rb", "200 a\rb\r\n"},
        {200, "ends in cr\r", "200 ends in cr\r\n"},
        {200, "two crs\r\r\nnext", "200-two crs\r\r\n200 next\r\n"},
        // Shift_JIS bytes pass unchanged ("表" is 95 5C).
        {257, "\"/\x95\x5C\" is current directory.", "257 \"/\x95\x5C\" is current directory.\r\n"},
    };
    for (const WireCase& c : cases) EXPECT_EQ(wireOf(c.code, c.text), c.wire) << c.text;
}

TEST(ResponseFtpTest, BannerOfSevenLinesGoesOutAsMultiLineReply) {
    std::string banner;
    // Six lines of 70 characters and the closing sentence make seven, so six carry the hyphen and
    // the seventh the blank.
    for (int i = 0; i < 6; ++i) banner += std::string(70, 'x') + "\r\n";
    const std::string wire = wireOf(220, banner + "Service ready for new user.");
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += "220-" + std::string(70, 'x') + "\r\n";
    expected += "220 Service ready for new user.\r\n";
    EXPECT_EQ(wire, expected);
}

TEST(ResponseFtpTest, LongSingleLineIsNeverWrapped) {
    const std::string text(10000, 'a');
    EXPECT_EQ(wireOf(550, text), "550 " + text + "\r\n");
}

TEST(ResponseFtpTest, ParseReadsCodeAndTextBack) {
    struct ParseCase {
        std::string input;
        int code;
        std::string text;
    };
    // The text after the code keeps a line end that closes the input, as "ok\r\n" shows, while
    // input without a code yields 0 and gains an LF. In "220-a\n220 b\n221 c" the code stays 220
    // and the "c" of the line behind the closing one is joined to "b" with no LF between.
    const ParseCase cases[] = {
        {"230 ok\r\n", 230, "ok\r\n"},
        {"230 ok", 230, "ok"},
        {"214-first\n214 last", 214, "first\nlast"},
        {"no code here", 0, "no code here\n"},
        {"  -5 signed", -5, "signed"},
        {"220-a\n220 b\n221 c", 221, "a\nbc"},
        {"", 0, "\n"},
    };
    for (const ParseCase& c : cases) {
        ResponseFtp response;
        // Old values are set first so that parse has to replace both: for the empty input a code
        // left alone would show as 999, not 0.
        response.setCode(999);
        response.setText("old");
        response.parse(c.input);
        EXPECT_EQ(response.getCode(), c.code) << c.input;
        EXPECT_EQ(response.getText(), c.text) << c.input;
    }
}

TEST(ResponseFtpTest, ClearEmptiesCodeAndText) {
    ResponseFtp response;
    EXPECT_EQ(response.getCode(), 0);
    EXPECT_EQ(response.getText(), "");
    response.setCode(500);
    response.setText("x");
    response.clear();
    EXPECT_EQ(response.getCode(), 0);
    EXPECT_EQ(response.getText(), "");
}

TEST(ResponseFtpLinesTest, InnerLinesGoOutBehindOneBlankWithoutTheCode) {
    orva3::net::ResponseFtpLines features(211, "Extensions supported:", {"SIZE", "REST STREAM"},
                                          "End");
    EXPECT_EQ("211-Extensions supported:\r\n SIZE\r\n REST STREAM\r\n211 End\r\n",
              features.toString());
    // The send hook and the log see the lines as one text.
    EXPECT_EQ(211, features.getCode());
    // getText parts the lines with a bare LF and ends without one, but keeps the blank before the
    // inner lines.
    EXPECT_EQ("Extensions supported:\n SIZE\n REST STREAM\nEnd", features.getText());
    // A line end inside a line would start a reply line of its own: cut.
    orva3::net::ResponseFtpLines entry(250, "Listing a\r\n250 fake", {"type=file; a\nb"}, "End");
    // The cut drops the rest of the text, not just the line end: "250 fake" and "b" are gone from
    // the output.
    EXPECT_EQ("250-Listing a\r\n type=file; a\r\n250 End\r\n", entry.toString());
    orva3::net::ResponseFtpLines empty(211, "Extensions supported:", {}, "End");
    EXPECT_EQ("211-Extensions supported:\r\n211 End\r\n", empty.toString());
}
