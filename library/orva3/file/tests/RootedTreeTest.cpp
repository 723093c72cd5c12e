// Tree listing, deletion and copying of a session's file system: client
// paths in, real paths inside the root in the records, every level confined.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/FileSystemRoot.h"

using orva3::data::DataDirectory;
using orva3::data::DataFile;
using orva3::define::DefineFile;
using orva3::file::FileSystem;
using orva3::file::FileSystemRoot;
using orva3::file::testing::TempTree;

namespace {

using Names = std::vector<std::string>;

// Lists one node's file names without descending. Sorting makes the comparisons independent of the
// order in which the listing returned the entries, so the expected lists in the tests must be
// sorted too.
Names fileNames(const DataDirectory& node)
{
    Names names;
    for (const DataFile& file : node.getFiles()) names.push_back(file.getFileName());
    std::sort(names.begin(), names.end());
    return names;
}

// Directory counterpart of fileNames: direct children only, sorted for the same reason.
Names directoryNames(const DataDirectory& node)
{
    Names names;
    for (const DataDirectory& directory : node.getDirectories()) names.push_back(directory.getFileName());
    std::sort(names.begin(), names.end());
    return names;
}

// Every full path of the tree, the root node's included.
void collectPaths(const DataDirectory& node, Names& paths)
{
    // Goes depth first: the node's own path, then its files, then each subdirectory by recursion.
    paths.push_back(node.getFullPathName());
    for (const DataFile& file : node.getFiles()) paths.push_back(file.getFullPathName());
    for (const DataDirectory& directory : node.getDirectories()) collectPaths(directory, paths);
}

// The root holds readme.txt and pub; pub holds a.txt and docs; docs is empty.
class RootedTreeTest : public ::testing::Test {
protected:
    // Runs before each test, so each one starts from a fresh folder and a session whose root is
    // the Win32 form of ftp/user. The folders come first because TempTree::file only opens the
    // file and does not create its parents.
    void SetUp() override
    {
        tree.dir("ftp/user/pub/docs");
        tree.file("ftp/user/readme.txt", "r");
        // Four bytes, which the size check in ListsFromTheRootWithRealPaths relies on.
        tree.file("ftp/user/pub/a.txt", "aaaa");
        root = tree.win("ftp/user");
        session.setRoot(root);
    }

    // Checks a listing of the whole fixture level by level, then checks every path in it against
    // the root. The two ASSERT_EQ calls guard the [0] accesses after them: a missing directory
    // ends the helper instead of indexing an empty list.
    void expectStandardTree(const DataDirectory& top)
    {
        EXPECT_EQ(Names{"readme.txt"}, fileNames(top));
        ASSERT_EQ(Names{"pub"}, directoryNames(top));
        // Taken by value, so the node stays valid whether getDirectories returns a reference or a
        // temporary.
        const DataDirectory pub = top.getDirectories()[0];
        EXPECT_EQ(Names{"a.txt"}, fileNames(pub));
        ASSERT_EQ(Names{"docs"}, directoryNames(pub));
        const DataDirectory docs = pub.getDirectories()[0];
        EXPECT_TRUE(docs.getFiles().empty());
        EXPECT_TRUE(docs.getDirectories().empty());
        Names paths;
        collectPaths(top, paths);
        // rfind with position 0 can match only at the start, so a result of 0 means the path
        // begins with the root. The added backslash keeps a sibling such as "user2" from passing
        // as "user". The top node's path is in the list too, so it needs a backslash after the
        // root as well.
        for (const std::string& path : paths) {
            EXPECT_EQ(0u, path.rfind(root + "\\", 0)) << path;
        }
    }

    // Declared first and therefore destroyed last: the folder on disk outlives the session that
    // works in it.
    TempTree tree;
    std::string root;
    FileSystemRoot session;
};

}  // namespace

TEST_F(RootedTreeTest, ListsFromTheRootWithRealPaths)
{
    const DataDirectory top = session.getTree("/", DefineFile::INFO_BASIC);
    EXPECT_EQ(session.getRealPath("/"), top.getFullPathName());
    // The record of the root has an empty name; the real folder's name, "user", does not appear
    // there.
    EXPECT_EQ("", top.getFileName());
    expectStandardTree(top);
    const DataDirectory pub = top.getDirectories()[0];
    // getTree reports subdirectories as FILE_ATTRIBUTE_NORMAL, while getTreeMatching keeps
    // FILE_ATTRIBUTE_DIRECTORY. A caller of getTree has to tell folders by the list they are in,
    // not by this attribute.
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, static_cast<DWORD>(pub.getAttribute()));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, static_cast<DWORD>(pub.getDirectories()[0].getAttribute()));
    // The information bits reach every level.
    EXPECT_EQ(4, pub.getFiles()[0].getSize());

    // Levels below the first never depend on the current directory.
    ASSERT_TRUE(session.changeDirectory("pub"));
    // With /pub as the current directory, a level looked up by its bare name "pub" would be sought
    // at /pub/pub, which does not exist, and the same listing would come back short.
    expectStandardTree(session.getTree("/", DefineFile::INFO_BASIC));
}

TEST_F(RootedTreeTest, ListsARelativeClientPath)
{
    // No changeDirectory has been called, so the relative path is resolved from the root that
    // setRoot gave the session.
    const DataDirectory pub = session.getTree("pub", DefineFile::INFO_BASIC);
    EXPECT_EQ(root + "\\pub", pub.getFullPathName());
    EXPECT_EQ("pub", pub.getFileName());
    EXPECT_EQ(Names{"a.txt"}, fileNames(pub));
    EXPECT_EQ(Names{"docs"}, directoryNames(pub));

    // A path naming a single file gives a node with the file's own path and name, which also lists
    // that file as its one entry.
    const DataDirectory one = session.getTree("pub/a.txt", DefineFile::INFO_BASIC);
    EXPECT_EQ(root + "\\pub\\a.txt", one.getFullPathName());
    EXPECT_EQ("a.txt", one.getFileName());
    EXPECT_EQ(Names{"a.txt"}, fileNames(one));
}

TEST_F(RootedTreeTest, RefusedClientPathListsNothing)
{
    // The first three climb above the root, the fourth is a single backslash and the last is
    // empty. None of them falls back to the root's listing: the refusal shows only as a node
    // without name, path or entries.
    for (const char* client : {"..", "/../..", "/..", "\\", ""}) {
        const DataDirectory node = session.getTree(client, DefineFile::INFO_BASIC);
        EXPECT_EQ("", node.getFullPathName()) << client;
        EXPECT_EQ("", node.getFileName()) << client;
        EXPECT_TRUE(node.getFiles().empty()) << client;
        EXPECT_TRUE(node.getDirectories().empty()) << client;
        const DataDirectory matching = session.getTreeMatching(client, "*", DefineFile::INFO_BASIC);
        EXPECT_TRUE(matching.getFiles().empty()) << client;
        EXPECT_TRUE(matching.getDirectories().empty()) << client;
    }
}

TEST_F(RootedTreeTest, MatchingKeepsDirectoryAttributesAndScanPaths)
{
    const DataDirectory all = session.getTreeMatching("/", "*", DefineFile::INFO_BASIC);
    expectStandardTree(all);
    const DataDirectory pub = all.getDirectories()[0];
    EXPECT_NE(0, pub.getAttribute() & FILE_ATTRIBUTE_DIRECTORY);
    // The path is the scanned path, a backslash and the name, joined as they are. The real path of
    // "/" already has a backslash after the root, and that separator is not merged with the added
    // one.
    EXPECT_EQ(session.getRealPath("/") + "\\pub", pub.getFullPathName());

    // The pattern applies to directory names as well: "pub" does not match *.txt, so it is left
    // out, and pub/a.txt with it although its own name would match.
    const DataDirectory txt = session.getTreeMatching("/", "*.txt", DefineFile::INFO_BASIC);
    EXPECT_EQ(Names{"readme.txt"}, fileNames(txt));
    EXPECT_TRUE(txt.getDirectories().empty());
}

TEST_F(RootedTreeTest, DriveRootKeepsEachSubtreeUnderItsOwnEntry)
{
    // Gives docs some content, so that a listing of the wrong folder can be told from a right one.
    tree.file("ftp/user/pub/docs/d.txt");
    FileSystemRoot whole;
    // "C:\" stands for the Linux root, so the scratch folder's Linux path also serves as a client
    // path in this session. A level that resolved the bare name "docs" from the current directory
    // would look in ftp/user/docs, which does not exist, and d.txt would be missing.
    whole.setRoot("C:\\");
    ASSERT_TRUE(whole.changeDirectory(tree.posix("ftp/user")));
    // The current directory is below the root: every level still lists its
    // own entry's content.
    const DataDirectory pub = whole.getTree("pub", DefineFile::INFO_NAME);
    EXPECT_EQ(Names{"a.txt"}, fileNames(pub));
    ASSERT_EQ(Names{"docs"}, directoryNames(pub));
    EXPECT_EQ(Names{"d.txt"}, fileNames(pub.getDirectories()[0]));
    const DataDirectory matching = whole.getTreeMatching("pub", "*", DefineFile::INFO_NAME);
    ASSERT_EQ(Names{"docs"}, directoryNames(matching));
    EXPECT_EQ(Names{"d.txt"}, fileNames(matching.getDirectories()[0]));
}

TEST_F(RootedTreeTest, DeleteTreeByClientPathWhateverTheCurrentDirectory)
{
    // x/pub has the same name as the fixture's /pub, and both x/pub and x/other hold an a.txt like
    // the one in /pub. Records resolved by bare name would therefore meet entries elsewhere.
    tree.dir("ftp/user/x/pub/s");
    tree.file("ftp/user/x/pub/a.txt");
    tree.file("ftp/user/x/pub/s/b.txt");
    tree.dir("ftp/user/x/other/s");
    tree.file("ftp/user/x/other/a.txt");
    tree.file("ftp/user/x/other/s/b.txt");
    ASSERT_TRUE(session.changeDirectory("x"));
    EXPECT_TRUE(session.deleteTree("pub"));
    EXPECT_FALSE(tree.exists("ftp/user/x/pub"));

    // Now the current directory is unrelated to the target. Deleting has to go by the path given;
    // acting on bare names would look in /pub and leave x/other in place.
    ASSERT_TRUE(session.changeDirectory("/pub"));
    EXPECT_TRUE(session.deleteTree("/x/other"));
    EXPECT_FALSE(tree.exists("ftp/user/x/other"));
    EXPECT_TRUE(tree.exists("ftp/user/x"));
}

TEST_F(RootedTreeTest, DeleteTreeNeverLeavesTheRootNorRemovesIt)
{
    tree.file("ftp/outside.txt");
    tree.dir("ftp/elsewhere");
    tree.file("ftp/elsewhere/keep.txt");
    // Both links lead out of the root to entries that exist, so following either one while
    // deleting would remove keep.txt or outside.txt.
    tree.link(tree.posix("ftp/elsewhere"), "ftp/user/pub/link");
    tree.link(tree.posix("ftp/outside.txt"), "ftp/user/fileLink");
    // deleteTree returns true even for paths above the root, so its result does not show whether
    // anything was deleted. The checks on disk do.
    EXPECT_TRUE(session.deleteTree(".."));
    EXPECT_TRUE(session.deleteTree("/.."));
    EXPECT_TRUE(session.deleteTree("/link"));
    EXPECT_TRUE(tree.exists("ftp/user/readme.txt"));

    EXPECT_TRUE(session.deleteTree("/"));
    // Everything below the root goes, links as links; the root stays.
    EXPECT_TRUE(tree.exists("ftp/user"));
    EXPECT_FALSE(tree.exists("ftp/user/pub"));
    EXPECT_FALSE(tree.exists("ftp/user/readme.txt"));
    // TempTree::exists uses lstat, so this asks about the link itself and not about its target.
    EXPECT_FALSE(tree.exists("ftp/user/fileLink"));
    EXPECT_TRUE(tree.exists("ftp/outside.txt"));
    EXPECT_TRUE(tree.exists("ftp/elsewhere/keep.txt"));
}

TEST_F(RootedTreeTest, DeleteFilesDeletesExactlyTheListedEntries)
{
    tree.dir("ftp/user/x");
    tree.file("ftp/user/x/a.txt");
    tree.file("ftp/user/x/b.doc");
    ASSERT_TRUE(session.changeDirectory("x"));
    // Listed from /x, so "." is resolved here and the record holds real paths. Only a.txt matches;
    // b.doc must survive.
    DataDirectory listed = session.getTreeMatching(".", "*.txt", DefineFile::INFO_BASIC);
    ASSERT_TRUE(session.changeDirectory("/pub"));
    // Puts a file of the listed name in the new current directory. Were the record resolved by
    // name at deletion time, this file would go instead of x/a.txt.
    tree.file("ftp/user/pub/a.txt", "same name elsewhere");
    FileSystem& asBase = session;
    EXPECT_TRUE(asBase.deleteFiles(listed));
    EXPECT_FALSE(tree.exists("ftp/user/x/a.txt"));
    EXPECT_TRUE(tree.exists("ftp/user/x/b.doc"));
    EXPECT_TRUE(tree.exists("ftp/user/pub/a.txt"));
}

TEST_F(RootedTreeTest, CopyTreeStaysInsideTheRoot)
{
    tree.dir("ftp/user/x/pub/s");
    tree.file("ftp/user/x/pub/a.txt", "a");
    tree.file("ftp/user/x/pub/s/b.txt", "b");
    tree.dir("ftp/user/x/backup");
    tree.dir("other");
    ASSERT_TRUE(session.changeDirectory("x"));
    // The content of pub lands directly in backup, with no backup/pub level in between.
    EXPECT_TRUE(session.copyTree("pub", "backup"));
    EXPECT_EQ("a", tree.read("ftp/user/x/backup/a.txt"));
    EXPECT_EQ("b", tree.read("ftp/user/x/backup/s/b.txt"));

    // Taken literally from ftp/user/x, three steps up reach the scratch folder itself, where
    // "other" was created above. The destination exists, so only the confinement keeps the copy
    // out. Both calls still return true.
    EXPECT_TRUE(session.copyTree("pub", "../../../other"));
    EXPECT_TRUE(session.copyTree("/../..", "copied"));
    EXPECT_FALSE(tree.exists("other/a.txt"));
    EXPECT_FALSE(tree.exists("ftp/user/x/copied"));
}

TEST_F(RootedTreeTest, CopyTreeNeitherFollowsNorWritesThroughALink)
{
    tree.dir("outside");
    tree.file("secret.txt", "S");
    tree.dir("ftp/user/src/s");
    tree.file("ftp/user/src/a.txt", "a");
    tree.file("ftp/user/src/s/b.txt", "b");
    tree.link(tree.posix("secret.txt"), "ftp/user/src/leak.txt");
    tree.dir("ftp/user/dst");
    // A link planted in the destination where a subdirectory will be copied.
    tree.link(tree.posix("outside"), "ftp/user/dst/s");
    // Three outcomes in one copy: a.txt arrives, the link leak.txt is skipped, and b.txt is not
    // written because dst/s is a link to the outside folder. The call returns true all the same.
    EXPECT_TRUE(session.copyTree("/src", "/dst"));
    EXPECT_EQ("a", tree.read("ftp/user/dst/a.txt"));
    EXPECT_FALSE(tree.exists("ftp/user/dst/leak.txt"));
    EXPECT_FALSE(tree.exists("outside/b.txt"));

    // Nor through a destination that is itself a link leading out.
    tree.link(tree.posix("outside"), "ftp/user/away");
    // Here the link is the destination itself, so neither the file a.txt nor the folder s may
    // appear in its target.
    EXPECT_TRUE(session.copyTree("/src", "/away"));
    EXPECT_FALSE(tree.exists("outside/a.txt"));
    EXPECT_FALSE(tree.exists("outside/s"));
}
