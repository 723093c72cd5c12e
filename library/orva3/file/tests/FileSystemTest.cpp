// orva3::file::FileSystem: path resolution against the object's own current
// directory, changing it, and the single-entry operations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/UtilityFile.h"
#include "orva3/file/FileSystem.h"

using orva3::file::FileSystem;
using orva3::file::testing::TempTree;

namespace {

// Sets the current directory as text, for resolutions that never touch the
// disk.
class FileSystemAt : public FileSystem {
public:
    // Writes the field directly instead of going through changeDirectory, so nothing checks that
    // the folder exists. A test can therefore stand in "C:\srv" on a machine that has no such
    // folder.
    explicit FileSystemAt(const std::string& current) { currentDirectory_ = current; }
};

// Runs a test step with the process in another working directory.
class WorkingDirectory {
public:
    // With a null buffer getcwd allocates the text itself, so this object owns saved_ until the
    // destructor frees it.
    explicit WorkingDirectory(const std::string& posixPath) : saved_(getcwd(nullptr, 0))
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and gtest
        // does not allow that in a constructor or destructor.
        EXPECT_EQ(0, ::chdir(posixPath.c_str()));
    }
    ~WorkingDirectory()
    {
        // Goes back before the free below, since saved_ is still the argument here.
        EXPECT_EQ(0, ::chdir(saved_));
        free(saved_);
    }

private:
    char* saved_;
};

}  // namespace

TEST(FileSystemRealPath, ResolvesAgainstTheObjectsCurrentDirectory)
{
    struct Case {
        const char* current;
        const char* path;
        const char* real;
    };
    // Expected values are plain text results: "C:\srv" with "x/../y" drops x again and gives
    // "C:\srv\y", while ".." from "C:\srv" stops at "C:\" with its separator kept.
    const Case cases[] = {
        {"C:\\srv", "a/b", "C:\\srv\\a\\b"},
        {"C:\\srv", "a\\b", "C:\\srv\\a\\b"},
        {"C:\\srv", "..", "C:\\"},
        {"C:\\srv", "x/../y", "C:\\srv\\y"},
        {"C:\\srv", ".", "C:\\srv"},
        // A leading separator is not taken as rooted: joined like any other.
        {"C:\\srv", "\\x", "C:\\srv\\\\x"},
        // A path with a drive is taken as it stands, "." and ".." kept.
        {"C:\\srv", "D:/data/../f.txt", "D:\\data\\..\\f.txt"},
        {"C:\\srv", "C:\\other\\.\\f", "C:\\other\\.\\f"},
        {"C:\\", "a", "C:\\a"},
    };
    for (const Case& c : cases) {
        FileSystemAt fileSystem(c.current);
        // One side is a std::string, so the const char* is compared by content and not by address.
        EXPECT_EQ(c.real, fileSystem.getRealPath(c.path)) << c.current << " + " << c.path;
    }
}

TEST(FileSystemConstruction, StartsInTheProcessCurrentDirectory)
{
    FileSystem fileSystem;
    EXPECT_EQ(orva3::UtilityFile::getCurrentDirectory(), fileSystem.getCurrentDirectory());
}

TEST(FileSystemChangeDirectory, ChangesOnlyToAnEnterableDirectory)
{
    TempTree tree;
    tree.dir("sub");
    tree.file("f.txt");
    FileSystemAt fileSystem(tree.win());

    EXPECT_FALSE(fileSystem.changeDirectory("missing"));
    EXPECT_FALSE(fileSystem.changeDirectory("f.txt"));
    // A refused change must leave the stored directory as it was; both refusals above are checked
    // here at once.
    EXPECT_EQ(tree.win(), fileSystem.getCurrentDirectory());

    // The session tests for exactly 1.
    EXPECT_EQ(1, static_cast<int>(fileSystem.changeDirectory("sub")));
    EXPECT_EQ(tree.win("sub"), fileSystem.getCurrentDirectory());
    EXPECT_TRUE(fileSystem.changeDirectory(".."));
    EXPECT_EQ(tree.win(), fileSystem.getCurrentDirectory());

    // A trailing separator is not kept; a drive root keeps its own.
    EXPECT_TRUE(fileSystem.changeDirectory("sub\\"));
    EXPECT_EQ(tree.win("sub"), fileSystem.getCurrentDirectory());
    EXPECT_TRUE(fileSystem.changeDirectory("C:\\"));
    EXPECT_EQ("C:\\", fileSystem.getCurrentDirectory());
    // A path with a drive replaces the current directory, so this leads back from "C:\" without
    // any joining.
    EXPECT_TRUE(fileSystem.changeDirectory(tree.win("sub")));
    EXPECT_EQ(tree.win("sub"), fileSystem.getCurrentDirectory());
}

TEST(FileSystemChangeDirectory, RefusesADirectoryBeyondTheCurrentDirectoryLimit)
{
    TempTree tree;
    const std::string name(100, 'n');
    // All three levels really exist on disk, so the refusal below comes from the length and not
    // from a missing folder.
    tree.dir(name + "/" + name + "/" + name);
    FileSystemAt fileSystem(tree.win());
    // Guards the premise of the test: three names of 100 and two separators are already 302
    // characters, before the temporary folder's own path is counted.
    ASSERT_GT(tree.win(name + "/" + name + "/" + name).size(), 258u);
    EXPECT_TRUE(fileSystem.changeDirectory(name));
    // Resolved from the first level, which the line above entered, so this names the third level
    // and not the second.
    EXPECT_FALSE(fileSystem.changeDirectory(name + "\\" + name));
    EXPECT_EQ(tree.win(name), fileSystem.getCurrentDirectory());
}

TEST(FileSystemChangeDirectory, ObjectsKeepTheirOwnDirectoriesAndLeaveTheProcessAlone)
{
    TempTree tree;
    tree.dir("a");
    tree.dir("b");
    const std::string processDirectory = orva3::UtilityFile::getCurrentDirectory();
    FileSystemAt first(tree.win());
    FileSystemAt second(tree.win());
    // Even steps enter "a" and odd steps leave it. The last of the 200 steps is i = 199, a "..",
    // so this object must end in the tree's own folder.
    std::thread one([&] {
        for (int i = 0; i < 200; ++i) {
            first.changeDirectory(i % 2 == 0 ? "a" : "..");
        }
    });
    std::thread two([&] {
        // One step more than the other thread: the last is i = 200, an even one, so this object
        // ends in "b". A directory shared between the objects would upset the relative steps of
        // both.
        for (int i = 0; i < 201; ++i) {
            second.changeDirectory(i % 2 == 0 ? "b" : "..");
        }
    });
    // Both threads must be finished before the directories are read below, as the test reads them
    // without a lock.
    one.join();
    two.join();
    EXPECT_EQ(tree.win(), first.getCurrentDirectory());
    EXPECT_EQ(tree.win("b"), second.getCurrentDirectory());
    // Resolution uses the directory held in the object; a change that called the process-wide
    // chdir would show up here.
    EXPECT_EQ(processDirectory, orva3::UtilityFile::getCurrentDirectory());
}

TEST(FileSystemEntries, MakeRemoveAndDeleteReportRefusalsAsFalse)
{
    TempTree tree;
    FileSystemAt fileSystem(tree.win());
    EXPECT_TRUE(fileSystem.makeDirectory("d"));
    EXPECT_FALSE(fileSystem.makeDirectory("d"));
    // Only the last name is created; a missing parent is a refusal and is not made on the way.
    EXPECT_FALSE(fileSystem.makeDirectory("missing/d"));
    tree.file("d/f.txt");
    // Refused because f.txt is still inside. The same call succeeds at the end, once the file has
    // been deleted.
    EXPECT_FALSE(fileSystem.removeDirectory("d"));
    EXPECT_FALSE(fileSystem.deleteFile("d"));
    EXPECT_TRUE(fileSystem.deleteFile("d/f.txt"));
    EXPECT_FALSE(fileSystem.deleteFile("d/f.txt"));
    EXPECT_TRUE(fileSystem.removeDirectory("d"));
    EXPECT_FALSE(tree.exists("d"));
}

TEST(FileSystemEntries, EmptyPathNeverReachesTheCurrentDirectory)
{
    TempTree tree;
    tree.dir("empty");
    tree.dir("full/s");
    tree.file("full/a.txt");
    // Stands in an empty folder on purpose: if "" were resolved to the current directory,
    // removeDirectory would find nothing in the folder to stop it.
    FileSystemAt atEmpty(tree.win("empty"));
    EXPECT_FALSE(atEmpty.removeDirectory(""));
    EXPECT_FALSE(atEmpty.deleteFile(""));
    EXPECT_TRUE(tree.exists("empty"));

    FileSystemAt atFull(tree.win("full"));
    // Unlike the two calls above, deleteTree answers true for an empty path although it removes
    // nothing, so the entries on disk have to be checked as well.
    EXPECT_TRUE(atFull.deleteTree(""));
    EXPECT_TRUE(tree.exists("full/a.txt"));
    EXPECT_TRUE(tree.exists("full/s"));
}

TEST(FileSystemEntries, MoveTakesPathsAsGivenAndNeverReplaces)
{
    TempTree tree;
    tree.dir("elsewhere");
    tree.file("a.txt", "A");
    tree.file("taken.txt", "T");
    // The object stands in "elsewhere", which holds no a.txt. The move below can only succeed if
    // "a.txt" is looked up from the process's working directory.
    FileSystemAt fileSystem(tree.win("elsewhere"));
    {
        // Relative paths belong to the process, not to the object.
        WorkingDirectory inTree(tree.posix());
        EXPECT_NE(0, fileSystem.moveFile("a.txt", "b.txt", MOVEFILE_WRITE_THROUGH));
    }
    EXPECT_EQ("A", tree.read("b.txt"));
    // Refused even though the flag asks for replacement, so callers cannot rely on
    // MOVEFILE_REPLACE_EXISTING here.
    EXPECT_EQ(0, fileSystem.moveFile(tree.win("b.txt"), tree.win("taken.txt"),
                                     MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("T", tree.read("taken.txt"));
    // Folders can be moved too, even the one this object has as its current directory.
    EXPECT_NE(0, fileSystem.moveFile(tree.win("elsewhere"), tree.win("moved"), 0));
    EXPECT_TRUE(tree.exists("moved"));
    EXPECT_EQ(0, fileSystem.moveFile("", tree.win("x"), 0));
}
