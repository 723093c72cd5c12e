// orva3::file's secret files: a new one never goes over a file that is
// there, a renewed one replaces it whole, each with the mode asked whatever
// the umask, and nothing is left beside the name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempTree.h"
#include "orva3/file/SecretFile.h"

using orva3::file::testing::TempTree;

namespace {

unsigned int modeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

std::size_t entries(const TempTree& tree)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree.posix())) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

TEST(SecretFile, WriteMakesANewFileWithItsModeAndNeverGoesOverOneThatIsThere)
{
    TempTree tree;
    const mode_t kept = ::umask(0);
    std::string reason;
    EXPECT_TRUE(orva3::file::writeSecretFile(tree.posix("key.pem"), "first", 0600, reason)) << reason;
    ::umask(kept);
    EXPECT_EQ("first", tree.read("key.pem"));
    EXPECT_EQ(0600u, modeOf(tree.posix("key.pem")));

    EXPECT_FALSE(orva3::file::writeSecretFile(tree.posix("key.pem"), "second", 0600, reason));
    EXPECT_EQ("first", tree.read("key.pem"));
    EXPECT_EQ(1u, entries(tree)) << "nothing left beside the name";
}

TEST(SecretFile, ReplaceTakesTheNameWholeWithItsOwnModeOrLeavesTheFileThere)
{
    TempTree tree;
    tree.file("key.pem", "old key, readable by all");
    ::chmod(tree.posix("key.pem").c_str(), 0644);
    std::string reason;
    ASSERT_TRUE(orva3::file::replaceSecretFile(tree.posix("key.pem"), "renewed key", 0600, reason)) << reason;
    EXPECT_EQ("renewed key", tree.read("key.pem"));
    EXPECT_EQ(0600u, modeOf(tree.posix("key.pem")));
    ASSERT_TRUE(orva3::file::replaceSecretFile(tree.posix("new.pem"), "a first one", 0644, reason)) << reason;
    EXPECT_EQ(0644u, modeOf(tree.posix("new.pem")));
    EXPECT_EQ(2u, entries(tree)) << "nothing left beside the names";

    // A folder in the file's place is not replaced, and nothing is left.
    tree.dir("folder.pem/inside");
    EXPECT_FALSE(orva3::file::replaceSecretFile(tree.posix("folder.pem"), "bytes", 0600, reason));
    EXPECT_NE(std::string::npos, reason.find("folder.pem")) << reason;
    EXPECT_TRUE(tree.exists("folder.pem/inside"));
    EXPECT_EQ(3u, entries(tree));
}
