// Tree listing, deletion and copying of the plain file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/FileSystem.h"

using orva3::data::DataDirectory;
using orva3::data::DataFile;
using orva3::define::DefineFile;
using orva3::file::FileSystem;
using orva3::file::testing::TempTree;

namespace {

// Records every path the operations resolve, in order: deletions and
// removals resolve the record they act on.
class RecordingFileSystem : public FileSystem {
public:
    // Sets the base class's current directory directly, in Win32 form, so that relative paths in a
    // test start from a chosen scratch folder.
    explicit RecordingFileSystem(const std::string& current) { currentDirectory_ = current; }
    // Sees the base class's own calls through virtual dispatch, and leaves the result unchanged by
    // passing the path on.
    std::string getRealPath(std::string path) override
    {
        // Stores the argument as given, before resolution. A path resolved several times is stored
        // several times, which is why the deletion test looks at the last occurrence.
        resolved.push_back(path);
        return FileSystem::getRealPath(path);
    }
    std::vector<std::string> resolved;
};

// Names of the files directly in the node, sorted because the tests must not depend on the order
// of the listing.
std::vector<std::string> fileNames(const DataDirectory& node)
{
    std::vector<std::string> names;
    for (const DataFile& file : node.getFiles()) names.push_back(file.getFileName());
    std::sort(names.begin(), names.end());
    return names;
}

// Names of the direct subdirectories, sorted likewise; deeper levels are not visited.
std::vector<std::string> directoryNames(const DataDirectory& node)
{
    std::vector<std::string> names;
    for (const DataDirectory& directory : node.getDirectories()) names.push_back(directory.getFileName());
    std::sort(names.begin(), names.end());
    return names;
}

// Finds a direct subdirectory by name, or gives an empty node when there is none. The returned
// reference points into a static copy of the list, which the next call replaces: use a result
// before calling again, and do not pass it back in as the node.
const DataDirectory& subdirectory(const DataDirectory& node, const std::string& name)
{
    static const DataDirectory none;
    static std::vector<DataDirectory> keep;
    keep = node.getDirectories();
    for (const DataDirectory& directory : keep) {
        if (directory.getFileName() == name) return directory;
    }
    return none;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(Tree, ListsEveryLevelWithoutDots)
{
    TempTree tree;
    tree.dir("d/s");
    tree.dir("empty");
    tree.file("d/f.txt", "ff");
    tree.file("d/s/g.txt", "ggg");
    // The scratch folder is the current directory, so "d", "empty" and "missing" below are
    // relative to it.
    RecordingFileSystem fileSystem(tree.win());

    const DataDirectory root = fileSystem.getTree("d", DefineFile::INFO_BASIC);
    EXPECT_EQ(tree.win("d"), root.getFullPathName());
    EXPECT_EQ("d", root.getFileName());
    EXPECT_EQ(Names{"f.txt"}, fileNames(root));
    EXPECT_EQ(Names{"s"}, directoryNames(root));
    const DataDirectory s = root.getDirectories()[0];
    EXPECT_EQ(tree.win("d") + "\\s", s.getFullPathName());
    // Folders in a getTree listing have the plain NORMAL attribute and size 0; the next test shows
    // getTreeMatching keeping the directory flag.
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, static_cast<DWORD>(s.getAttribute()));
    EXPECT_EQ(0, s.getSize());
    EXPECT_EQ(Names{"g.txt"}, fileNames(s));
    EXPECT_TRUE(s.getDirectories().empty());
    // The information bits reach every level.
    EXPECT_EQ(3, s.getFiles()[0].getSize());

    const DataDirectory empty = fileSystem.getTree("empty", DefineFile::INFO_BASIC);
    EXPECT_EQ("empty", empty.getFileName());
    EXPECT_TRUE(empty.getFiles().empty());
    EXPECT_TRUE(empty.getDirectories().empty());

    const DataDirectory one = fileSystem.getTree("d/f.txt", DefineFile::INFO_BASIC);
    EXPECT_EQ("f.txt", one.getFileName());
    EXPECT_EQ(Names{"f.txt"}, fileNames(one));

    // A path that does not exist still gives a node with the last part of the path as its name. By
    // name and file list alone it looks just like an empty folder.
    const DataDirectory missing = fileSystem.getTree("missing", DefineFile::INFO_BASIC);
    EXPECT_EQ("missing", missing.getFileName());
    EXPECT_TRUE(missing.getFiles().empty());
}

TEST(Tree, MatchingAppliesAtEveryLevelAndKeepsDirectoryAttributes)
{
    TempTree tree;
    tree.dir("r/docs");
    // A directory whose name matches *.txt, with another inside it, shows the pattern being
    // applied to folders at two levels.
    tree.dir("r/old.txt/deeper.txt");
    tree.file("r/a.txt");
    tree.file("r/b.doc");
    tree.file("r/docs/inside.txt");
    tree.file("r/old.txt/c.txt");
    tree.file("r/old.txt/d.doc");
    FileSystem fileSystem;

    // Entries are kept and folders entered only if their own name matches. a.txt and old.txt pass;
    // docs does not, so docs/inside.txt is never reached. Inside old.txt the same test keeps c.txt
    // and deeper.txt and drops d.doc.
    const DataDirectory root = fileSystem.getTreeMatching(tree.win("r"), "*.txt", DefineFile::INFO_NAME);
    EXPECT_EQ(Names{"a.txt"}, fileNames(root));
    EXPECT_EQ(Names{"old.txt"}, directoryNames(root));
    const DataDirectory old = root.getDirectories()[0];
    EXPECT_EQ(Names{"c.txt"}, fileNames(old));
    EXPECT_EQ(Names{"deeper.txt"}, directoryNames(old));
    EXPECT_NE(0, old.getAttribute() & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(tree.win("r") + "\\old.txt", old.getFullPathName());

    const DataDirectory all = fileSystem.getTreeMatching(tree.win("r"), "*", DefineFile::INFO_NAME);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((Names{"a.txt", "b.doc"}), fileNames(all));
    EXPECT_EQ((Names{"docs", "old.txt"}), directoryNames(all));
}

TEST(Tree, LinksAreListedAsFilesAndNeverEntered)
{
    TempTree tree;
    tree.dir("outside");
    tree.file("outside/keep.txt");
    tree.dir("r/s");
    tree.link(tree.posix("outside"), "r/toOutside");
    // Points back to the folder being listed, so a walk that entered links would go round through
    // r/s/loop again and again.
    tree.link(tree.posix("r"), "r/s/loop");
    FileSystem fileSystem;
    const DataDirectory root = fileSystem.getTree(tree.win("r"), DefineFile::INFO_NAME);
    EXPECT_EQ(Names{"toOutside"}, fileNames(root));
    // The reparse-point flag is what tells a link from an ordinary file in the list, even when it
    // points to a directory.
    EXPECT_NE(0, root.getFiles()[0].getAttribute() & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(Names{"loop"}, fileNames(subdirectory(root, "s")));
    const DataDirectory matching = fileSystem.getTreeMatching(tree.win("r"), "*", DefineFile::INFO_NAME);
    EXPECT_EQ(Names{"toOutside"}, fileNames(matching));
}

TEST(TreeDelete, DeletesFilesFirstThenDirectoriesBottomUp)
{
    TempTree tree;
    tree.dir("d/s");
    tree.dir("d/t");
    tree.file("d/a.txt");
    tree.file("d/s/b.txt");
    RecordingFileSystem fileSystem(tree.win());
    // The order of s and t in a listing is up to the file system, so the test takes it from a real
    // listing instead of assuming it.
    const std::vector<DataDirectory> listed =
        fileSystem.getTreeMatching("d", "*", DefineFile::INFO_BASIC).getDirectories();
    ASSERT_EQ(2u, listed.size());
    // Drops what the listing above resolved; from here on the record holds only the work of
    // deleteTree.
    fileSystem.resolved.clear();
    EXPECT_TRUE(fileSystem.deleteTree("d"));
    EXPECT_FALSE(tree.exists("d"));

    // The order of the actions on the records, read from what they resolved.
    std::vector<std::string> acted;
    for (const std::string& path : fileSystem.resolved) {
        // Keeps full paths beginning with the folder's own, and drops the search pattern d\* and
        // the relative "d" passed by the caller. Patterns of lower levels may stay, since the
        // lookups below compare whole paths.
        if (path.rfind(tree.win("d"), 0) == 0 && path != tree.win("d") + "\\*") acted.push_back(path);
    }
    const std::string d = tree.win("d");
    const std::string s = d + "\\s";
    const std::string first = listed[0].getFullPathName();
    const std::string last = listed[1].getFullPathName();
    // Distance of a path's last occurrence from the end, so a larger number means earlier. If the
    // record ends with t, s, d, then d gives 0, s gives 1 and t gives 2.
    auto position = [&acted](const std::string& path) {
        return std::find(acted.rbegin(), acted.rend(), path) - acted.rbegin();
    };
    // Counted from the end: the last resolution of each path is its action.
    EXPECT_GT(position(d + "\\a.txt"), position(s + "\\b.txt"));
    // b.txt goes before the first folder removed, whether that is s or t: the files of all levels
    // are deleted before any directory.
    EXPECT_GT(position(s + "\\b.txt"), position(last));
    EXPECT_GT(position(last), position(first));  // the last-listed sibling goes first
    EXPECT_GT(position(first), position(d));
    // The folder named in the call is the very last thing acted on, once everything in it is gone.
    EXPECT_EQ(0, position(d));
}

TEST(TreeDelete, WhatCannotBeDeletedStaysWithEveryDirectoryAboveIt)
{
    TempTree tree;
    tree.dir("d/s");
    tree.file("d/a.txt");
    tree.file("d/s/b.txt");
    // Takes away write permission. Linux itself would still allow unlinking the file from a
    // writable folder, so it is the library that refuses here. The file then keeps s, and s keeps
    // d, from being removed, while a.txt goes and the call still returns true.
    ASSERT_EQ(0, ::chmod(tree.posix("d/s/b.txt").c_str(), 0444));
    FileSystem fileSystem;
    EXPECT_TRUE(fileSystem.deleteTree(tree.win("d")));
    EXPECT_FALSE(tree.exists("d/a.txt"));
    EXPECT_TRUE(tree.exists("d/s/b.txt"));

    // A path naming one file deletes that file.
    tree.file("one.txt");
    EXPECT_TRUE(fileSystem.deleteTree(tree.win("one.txt")));
    EXPECT_FALSE(tree.exists("one.txt"));
}

TEST(TreeDelete, LinkGoesAsTheLinkAlone)
{
    TempTree tree;
    // Content at two depths behind the link, so a deletion that entered it would show at either
    // level.
    tree.dir("outside/deep");
    tree.file("outside/keep.txt");
    tree.file("outside/deep/keep.txt");
    tree.dir("d");
    tree.link(tree.posix("outside"), "d/dirLink");
    tree.link(tree.posix("outside/keep.txt"), "d/fileLink");
    FileSystem fileSystem;
    EXPECT_TRUE(fileSystem.deleteTree(tree.win("d")));
    // Both links have to be gone for this to hold, as a folder with entries left cannot be
    // removed.
    EXPECT_FALSE(tree.exists("d"));
    EXPECT_TRUE(tree.exists("outside/keep.txt"));
    EXPECT_TRUE(tree.exists("outside/deep/keep.txt"));
}

TEST(TreeCopy, CopiesBelowTheDestinationWithoutOverwriting)
{
    TempTree tree;
    tree.dir("src/s");
    tree.file("src/a.txt", "a");
    tree.file("src/s/b.txt", "b");
    tree.dir("dst");
    tree.file("dst/a.txt", "mine");
    tree.dir("work");
    RecordingFileSystem fileSystem(tree.win("work"));
    // Relative to the object's current directory.
    EXPECT_TRUE(fileSystem.copyTree("..\\src", "../dst"));
    // A file already at the destination keeps its content, and skipping it neither stops the copy
    // nor makes the call return false.
    EXPECT_EQ("mine", tree.read("dst/a.txt"));
    EXPECT_EQ("b", tree.read("dst/s/b.txt"));
}

TEST(TreeCopy, MissingDestinationComesOnlyAsAParentOfASubdirectory)
{
    TempTree tree;
    tree.dir("flat");
    tree.file("flat/a.txt", "a");
    tree.dir("nested/s");
    tree.file("nested/a.txt", "a");
    tree.file("nested/s/b.txt", "b");
    tree.file("single.txt", "1");
    FileSystem fileSystem;
    // With no subdirectory in the source, nothing creates flatCopy, so a.txt has nowhere to go;
    // the result is still true.
    EXPECT_TRUE(fileSystem.copyTree(tree.win("flat"), tree.win("flatCopy")));
    EXPECT_FALSE(tree.exists("flatCopy"));
    // Creating nestedCopy/s brings nestedCopy into being as its parent. That a.txt arrives as well
    // shows the folders being made before the files at the top are copied.
    EXPECT_TRUE(fileSystem.copyTree(tree.win("nested"), tree.win("nestedCopy")));
    EXPECT_EQ("a", tree.read("nestedCopy/a.txt"));
    EXPECT_EQ("b", tree.read("nestedCopy/s/b.txt"));
    // A file as the source goes to the destination path itself.
    EXPECT_TRUE(fileSystem.copyTree(tree.win("single.txt"), tree.win("copied.txt")));
    EXPECT_EQ("1", tree.read("copied.txt"));
}

TEST(TreeCopy, SourceRootIsReplacedOnceAtTheFront)
{
    TempTree tree;
    // A source path holding the source root's text a second time.
    const std::string inner = tree.posix().substr(1) + "/src";
    // "C:" is an ordinary folder name on Linux, so the source root's whole Win32 text can occur
    // again below src.
    tree.dir("src/C:/" + inner);
    tree.file("src/C:/" + inner + "/f.txt", "f");
    // The destination folders are made beforehand, so that the test depends only on how the path
    // is rewritten.
    tree.dir("dst/C:/" + inner);
    FileSystem fileSystem;
    // For a scratch folder /tmp/t this is C:\tmp\t\src\C:\tmp\t\src\f.txt. Only the leading
    // C:\tmp\t\src may become C:\tmp\t\dst; replacing the second one too would send the file to a
    // folder that was never made.
    const std::string source = tree.win("src") + "\\" + tree.win("src") + "\\f.txt";
    EXPECT_TRUE(fileSystem.copyFile(source, tree.win("src"), tree.win("dst")));
    EXPECT_EQ("f", tree.read("dst/C:/" + inner + "/f.txt"));
    // A path that does not begin with the source root is not copied.
    EXPECT_FALSE(fileSystem.copyFile(source, tree.win("dst"), tree.win("other")));
}

TEST(TreeCopy, LinksAreNotCopied)
{
    TempTree tree;
    tree.file("secret.txt", "S");
    tree.dir("src");
    tree.dir("dst");
    tree.file("src/a.txt", "a");
    tree.link(tree.posix("secret.txt"), "src/link.txt");
    FileSystem fileSystem;
    EXPECT_TRUE(fileSystem.copyTree(tree.win("src"), tree.win("dst")));
    EXPECT_EQ("a", tree.read("dst/a.txt"));
    // exists does not follow links, so this rules out a copied link as well as a copy of the
    // secret's content.
    EXPECT_FALSE(tree.exists("dst/link.txt"));
}
