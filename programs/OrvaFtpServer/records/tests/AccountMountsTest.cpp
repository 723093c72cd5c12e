// AccountMounts: the lines of an account's mount table as the record, the
// command line and the API take them, and what is refused.
#include <gtest/gtest.h>

#include "../AccountMounts.h"

namespace {

// Every line goes through both readLine and isValid, which must agree. An accepted line is then
// written back from the mount it filled in, and a refused one must leave a reason in why.
TEST(AccountMounts, LinesReadIntoMountsAndBackInTheirKeptForm)
{
    struct Case {
        const char* line;
        bool valid;
        const char* kept;  // the line written back
    };
    // The kept form is normalised: /archive/ loses its closing slash as a folder, main/archive
    // gains one as an object prefix, /a//b becomes /a/b and a closing carriage return is dropped.
    // ${user} is kept as it stands.
    const Case cases[] = {
        {"/archive=object:main/archive/", true, "/archive=object:main/archive/"},
        {"/archive/=object:main/archive", true, "/archive=object:main/archive/"},
        {"/a//b=local:/shared,quota-bytes=100,quota-files=3", true, "/a/b=local:/shared,quota-bytes=100,quota-files=3"},
        {"/shared=local:/${user}/box,quota-files=7\r", true, "/shared=local:/${user}/box,quota-files=7"},
        {"/=local:/shared", false, ""},
        {"archive=local:/shared", false, ""},
        {"/a/../b=local:/shared", false, ""},
        {"/a=local:/../etc", false, ""},
        {"/a=local:", false, ""},
        {"/a=local:C:/x", false, ""},
        {"/a=object:main/../x/", false, ""},
        {"/a=object:no such/x/", false, ""},
        {"/a=s3://bucket/x", false, ""},
        {"/a=local:/shared,quota-bytes=-1", false, ""},
        {"/a=local:/shared,quota-bytes=1G", false, ""},
        {"/a=local:/shared,size=1", false, ""},
        {"/a", false, ""},
    };
    for (const Case& each : cases) {
        // Both are new for each line, so a value or reason left by the line before cannot satisfy
        // a check.
        AccountMounts::Mount mount;
        std::string why;
        EXPECT_EQ(AccountMounts::readLine(each.line, mount, why), each.valid) << each.line;
        EXPECT_EQ(AccountMounts::isValid(each.line), each.valid) << each.line;
        if (each.valid) {
            EXPECT_EQ(AccountMounts::line(mount), each.kept) << each.line;
        } else {
            EXPECT_FALSE(why.empty()) << each.line;
        }
    }
}

TEST(AccountMounts, ATableHoldsEachFolderOnce)
{
    // The blank line between the mounts is skipped on reading. Writing joins the mounts with one
    // newline and puts none at the end.
    const std::string table = "/archive=object:main/a/,quota-bytes=10\n\n/shared=local:/shared\n";
    EXPECT_TRUE(AccountMounts::isValid(table));
    const std::vector<AccountMounts::Mount> mounts = AccountMounts::read(table);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].quotaBytes, 10);
    EXPECT_TRUE(mounts[1].isLocal());
    EXPECT_EQ(mounts[1].folder(), "/shared");
    EXPECT_EQ(AccountMounts::write(mounts), "/archive=object:main/a/,quota-bytes=10\n/shared=local:/shared");
    std::string why;
    // Folders are compared in their kept form: /shared/ reads as /shared, so the second line
    // repeats the first although its text and target differ.
    EXPECT_FALSE(AccountMounts::isValid("/shared=local:/a\n/shared/=local:/b", &why));
    EXPECT_NE(why.find("twice"), std::string::npos) << why;
    EXPECT_TRUE(AccountMounts::isValid(""));
}

}  // namespace
