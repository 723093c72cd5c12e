// Paths shown in the Linux form and read back into the stored form, the
// Shift_JIS trail byte 0x5C left alone both ways.
#include "orva3/ShownPath.h"

#include <gtest/gtest.h>

using orva3::ShownPath;

namespace {

struct Case {
    const char* stored;
    const char* shown;
};

// Each pair goes both ways: shown from stored, stored from shown.
const Case BOTH_WAYS[] = {
    {"C:\\", "/"},
    {"C:\\home\\user\\ftp", "/home/user/ftp"},
    {"C:\\srv\\ftp\\", "/srv/ftp/"},
    {"C:\\data\\表\\x", "/data/表/x"},     // 表 is 95 5C: its trail byte is no separator
    {"C:\\ソフト\\ログ", "/ソフト/ログ"},  // ソ is 83 5C
    {"C:\\with space\\a", "/with space/a"},
    {"relative\\dir", "relative/dir"},
    {"", ""},
};

TEST(ShownPathTest, toShownAndFromShown_turnEachPathIntoTheOther)
{
    for (const Case& c : BOTH_WAYS) {
        EXPECT_EQ(c.shown, ShownPath::toShown(c.stored)) << c.stored;
        EXPECT_EQ(c.stored, ShownPath::fromShown(c.shown)) << c.shown;
    }
}

TEST(ShownPathTest, otherForms_keepTheirOwnMeaning)
{
    const Case cases[] = {
        {"C:", "/"},                           // the drive alone is its root
        {"c:\\lower", "/lower"},
        {"D:\\other\\drive", "D:\\other\\drive"},  // no Linux form: shown as stored
        {"\\\\server\\share", "\\\\server\\share"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, ShownPath::toShown(c.stored)) << c.stored;
    // A person who types the stored form is understood too.
    EXPECT_EQ("C:\\srv\\ftp", ShownPath::fromShown("C:\\srv\\ftp"));
    EXPECT_EQ("C:\\srv\\ftp", ShownPath::fromShown("C:/srv/ftp"));
    // Without "/" in front there is no Linux root to begin at: no drive.
    EXPECT_EQ("\\ftproot", ShownPath::fromShown("\\ftproot"));
}

}  // namespace
