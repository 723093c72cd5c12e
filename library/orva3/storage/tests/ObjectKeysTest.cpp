/*
 * Checks how text becomes an object-store key, on plain strings with no store behind them. below()
 * resolves a path against a current folder into a relative name, or refuses it; fileKey() and
 * folderKey() then put a prefix in front of that name. normalPrefix() brings a configured prefix
 * into the form that can be joined this way, so it comes before any key is built.
 */
#include "orva3/storage/ObjectKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace orva3::storage {
namespace {

struct Case {
    const char* current;
    // A std::string, because one row holds a NUL byte that a C string would end at.
    std::string path;
    bool leads;
    const char* relative;
};

// Every way a client's text reaches a key: never above the root, never an
// empty segment, "\" a separator as "/" is.
TEST(ObjectKeys, PathsBecomeNamesBelowTheRootOrNothing)
{
    // "pub/sub" with "../x" drops "sub" and gives "pub/x"; in "a/../../x" the second ".." has
    // nothing left to drop, so the path is refused. Dots count only as a whole segment, which
    // keeps "..." and "a..b" ordinary names.
    const Case cases[] = {
        {"", "/", true, ""},
        {"", "a.txt", true, "a.txt"},
        {"pub", "a.txt", true, "pub/a.txt"},
        {"pub", "/a.txt", true, "a.txt"},
        {"pub/sub", "../x", true, "pub/x"},
        {"", "a//b///c", true, "a/b/c"},
        {"", "./a/./b/", true, "a/b"},
        {"", "a\\b", true, "a/b"},
        {"", "..", false, ""},
        {"", "/..", false, ""},
        {"", "../other/x", false, ""},
        {"pub", "../../x", false, ""},
        {"", "a/../../x", false, ""},
        {"", "..\\x", false, ""},
        {"", "\\..\\..\\x", false, ""},
        {"", "/a/b/../../..", false, ""},
        {"", std::string("a\0b", 3), false, ""},
        {"", "...", true, "..."},
        {"", "a..b", true, "a..b"},
    };
    for (const Case& c : cases) {
        // Preset so that a true result without a written name fails the comparison.
        std::string relative = "unchanged";
        bool folder = false;
        const bool leads = ObjectKeys::below(c.current, c.path, relative, folder);
        EXPECT_EQ(leads, c.leads) << c.current << " + " << c.path;
        if (c.leads) {
            EXPECT_EQ(relative, c.relative) << c.current << " + " << c.path;
        }
        if (leads) {
            EXPECT_EQ(relative.find("//"), std::string::npos);
        }
    }
}

TEST(ObjectKeys, KeysStayBeneathThePrefix)
{
    // Whatever the text, a key is the prefix and what below() left.
    const std::string prefix = "partners/acme/";
    const char* texts[] = {"x", "../acme2/x", "/../../other/x", "a/../../b", "..\\..\\b", "a/b/"};
    for (const char* text : texts) {
        std::string relative;
        bool folder = false;
        // A refused text yields no key, so there is nothing to compare.
        if (!ObjectKeys::below("", text, relative, folder)) continue;
        const std::string key = ObjectKeys::fileKey(prefix, relative);
        EXPECT_EQ(key.compare(0, prefix.size(), prefix), 0) << text;
        EXPECT_EQ(key.find(".."), std::string::npos) << text;
    }
    EXPECT_EQ(ObjectKeys::folderKey(prefix, ""), prefix);
    EXPECT_EQ(ObjectKeys::folderKey(prefix, "a/b"), "partners/acme/a/b/");
    std::string relative;
    bool folder = false;
    ASSERT_TRUE(ObjectKeys::below("", "dir/", relative, folder));
    EXPECT_TRUE(folder);
}

TEST(ObjectKeys, PrefixesOfTheSettings)
{
    const std::pair<const char*, const char*> good[] = {
        {"", ""}, {"/", ""}, {"partners/acme", "partners/acme/"}, {"/partners//acme/", "partners/acme/"}};
    for (const auto& [given, expected] : good) {
        std::string prefix;
        ASSERT_TRUE(ObjectKeys::normalPrefix(given, prefix)) << given;
        EXPECT_EQ(prefix, expected);
    }
    // Stricter than a client's path: "." and "\" are refused here, not resolved.
    for (const char* bad : {"a/../b", "..", "./a", "a\\b"}) {
        std::string prefix;
        EXPECT_FALSE(ObjectKeys::normalPrefix(bad, prefix)) << bad;
    }
}

TEST(ObjectKeys, NamesAndTheirFolders)
{
    EXPECT_EQ(ObjectKeys::lastName("a/b/c"), "c");
    EXPECT_EQ(ObjectKeys::parentOf("a/b/c"), "a/b");
    EXPECT_EQ(ObjectKeys::lastName("c"), "c");
    EXPECT_EQ(ObjectKeys::parentOf("c"), "");
}

}  // namespace
}  // namespace orva3::storage
