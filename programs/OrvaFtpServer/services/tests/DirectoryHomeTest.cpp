// A directory user's home from the pattern: the name is one folder, never
// a way up or across, whatever it holds (a Shift_JIS trail byte 0x5C
// stays a part of its character).
#include "../DirectoryAccount.h"

#include <gtest/gtest.h>

#include <string>

TEST(DirectoryHomeTest, TheNameIsOneSafeFolder)
{
    const struct {
        std::string name;
        std::string home;
    } cases[] = {
        {"carol", "/partners/carol"},
        {"a/b", "/partners/a_b"},
        {"..", "/partners/_"},
        {".", "/partners/_"},
        {"../../etc", "/partners/.._.._etc"},
        {"back\\slash", "/partners/back_slash"},
        {"c:drive", "/partners/c_drive"},
        // A name the codec does not take (NUL is no name's) is one folder all the same.
        {std::string("nul\0x", 5), "/partners/_"},
        {"tab\there", "/partners/tab_here"},
        // "表" is 95 5C in Shift_JIS: kept whole.
        {"\x95\x5c", "/partners/\x95\x5c"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.home, DirectoryAccount::homeOf("/partners/%u", c.name)) << c.home;
    EXPECT_EQ("/carol/in/carol", DirectoryAccount::homeOf("/%u/in/%u", "carol"));
}
