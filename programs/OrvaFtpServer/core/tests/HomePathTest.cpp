#include <string>

#include <gtest/gtest.h>

#include "../ThreadOrvaFtpServer.h"

TEST(HomePath, JoinsTheHomeTextBelowTheTrimmedRoot)
{
    struct Case {
        const char* root;
        const char* userDir;
        const char* path;
        const char* homeText;
    };
    const Case cases[] = {
        // Trailing separator of the root dropped; "${user}" filled; the final
        // "/" dropped; every "\" of the whole path made "/".
        {"C:\\ftp\\", "/dir/${user}/", "C:/ftp/dir/bob", "/dir/bob/"},
        // Backslashes of the home become "/", a "/.." step is dropped.
        {"C:\\ftp", "\\a\\..\\b", "C:/ftp/a/b", "/a/b"},
        // No leading separator: still joined below the root, never beside it.
        {"C:\\ftp", "user", "C:/ftp/user", "user"},
        // Empty or "/" home: the trimmed root as it stands.
        {"C:\\ftp\\", "", "C:\\ftp", ""},
        {"C:\\ftp\\", "/", "C:\\ftp", "/"},
        // Trailing "." and separators of the root go before the join.
        {"C:\\ftp\\.", "/x", "C:/ftp/x", "/x"},
        {"C:\\ftp.", "", "C:\\ftp", ""},
        // Runs of "/" squeezed.
        {"C:\\ftp", "//x//${user}//", "C:/ftp/x/bob", "/x/bob/"},
    };
    for (const Case& c : cases) {
        std::string homeText;
        EXPECT_EQ(c.path, ThreadOrvaFtpServer::makeHomePath(c.root, c.userDir, "bob", homeText))
            << c.root << " + " << c.userDir;
        EXPECT_EQ(c.homeText, homeText) << c.userDir;
    }
}

TEST(HomePath, TrimKeepsATrailByteThatLooksLikeABackslash)
{
    // "表" is 95 5C in Shift_JIS: its trail byte is no separator.
    const std::string name = "C:\\data\\\x95\x5c";
    EXPECT_EQ(name, ThreadOrvaFtpServer::trimPathEnd(name));
    EXPECT_EQ(name, ThreadOrvaFtpServer::trimPathEnd(name + "\\."));
    EXPECT_EQ("", ThreadOrvaFtpServer::trimPathEnd("\\/."));
}
