// orva3::file::File: open modes and their answers, reading in chunks,
// positioning, and what an object without a file answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/File.h"

using orva3::define::DefineFile;
using orva3::file::File;
using orva3::file::testing::TempTree;

namespace {

// Lets a test hold the same file open through two File objects at once.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Fixes the arguments the tests do not vary, leaving path and mode, and hands back open's answer
// unchanged.
int openFile(File& file, const std::string& path, int mode)
{
    return file.open(path, mode, SHARE_ALL, FILE_ATTRIBUTE_NORMAL, nullptr, nullptr);
}

}  // namespace

TEST(File, WithoutAFileEveryOperationAnswersNoFile)
{
    File file;
    char buffer[4] = {'a', 'b', 'c', 'd'};
    // For read and seek, -2 means that no file is held. From open the same number means something
    // else: the file was opened and had been there before.
    EXPECT_EQ(-2, file.read(buffer, 4));
    // The length is given because the buffer has no terminating zero; the content shows that the
    // refused read wrote nothing into it.
    EXPECT_EQ(std::string("abcd"), std::string(buffer, 4));
    EXPECT_EQ(-2, file.seek(0, FILE_BEGIN));
    EXPECT_EQ(0, file.close());

    TempTree tree;
    tree.file("a.txt", "abc");
    ASSERT_EQ(1, openFile(file, tree.win("a.txt"), DefineFile::MODE_READ));
    // close answers 1 when it released a file and 0 when there was none, so a second close does no
    // harm.
    EXPECT_EQ(1, file.close());
    EXPECT_EQ(-2, file.read(buffer, 4));
    EXPECT_EQ(0, file.close());
}

TEST(File, OpenAnswersByModeAndWhetherTheFileWasThere)
{
    TempTree tree;
    tree.file("ten.txt", "0123456789");
    File file;

    EXPECT_EQ(-1, openFile(file, tree.win("missing.txt"), DefineFile::MODE_READ));
    EXPECT_FALSE(tree.exists("missing.txt"));
    // The failed open left no file behind, and that is answered even for a null buffer and a count
    // of zero.
    EXPECT_EQ(-2, file.read(nullptr, 0));

    // In the writing modes 1 means the file was newly made. The object is reused from here on
    // mostly without close, as each open releases the file before it.
    EXPECT_EQ(1, openFile(file, tree.win("new.txt"), DefineFile::MODE_WRITE));
    EXPECT_TRUE(tree.exists("new.txt"));

    // Mode 2 empties an existing file and answers that it was there.
    tree.file("full.txt", "content");
    EXPECT_EQ(-2, openFile(file, tree.win("full.txt"), DefineFile::MODE_WRITE));
    file.close();
    EXPECT_EQ("", tree.read("full.txt"));

    // Mode 3 keeps the content and stands at its end.
    EXPECT_EQ(-2, openFile(file, tree.win("ten.txt"), DefineFile::MODE_APPEND));
    // Moving by zero from the current position reports where the file stands: 10, just behind the
    // ten digits.
    EXPECT_EQ(10, file.seek(0, FILE_CURRENT));
    EXPECT_EQ("0123456789", tree.read("ten.txt"));
    EXPECT_EQ(1, openFile(file, tree.win("appended.txt"), DefineFile::MODE_APPEND));

    EXPECT_EQ(-2, openFile(file, tree.win("ten.txt"), DefineFile::MODE_ALL));
    // Unlike the append mode, this one stands at the start of an existing file.
    EXPECT_EQ(0, file.seek(0, FILE_CURRENT));
    EXPECT_EQ(1, openFile(file, tree.win("all.txt"), DefineFile::MODE_ALL));

    // A mode the class does not know holds nothing.
    EXPECT_EQ(-1, openFile(file, tree.win("ten.txt"), 5));
    // Answers 0, so the refused open also let go of all.txt, which was held until then.
    EXPECT_EQ(0, file.close());
    EXPECT_EQ(-1, openFile(file, tree.win("ten.txt"), 0));
}

TEST(File, ReadOfAnExistingFileIsNotTakenForAnEarlierAlreadyExists)
{
    TempTree tree;
    tree.file("a.txt", "abc");
    File first;
    // Stays open during the second open. Its -2 reports an existing file, and that finding must
    // not leak into the next answer.
    ASSERT_EQ(-2, openFile(first, tree.win("a.txt"), DefineFile::MODE_ALL));
    File second;
    // Read mode answers 1 for a file that exists; -2 belongs to the modes that can create one.
    EXPECT_EQ(1, openFile(second, tree.win("a.txt"), DefineFile::MODE_READ));
}

TEST(File, ReadsInChunksUntilTheEnd)
{
    TempTree tree;
    tree.file("big.bin", std::string(2500, 'q'));
    File file;
    ASSERT_EQ(1, openFile(file, tree.win("big.bin"), DefineFile::MODE_READ));
    std::vector<char> buffer(1024);
    std::vector<int> counts;
    // Asks for one byte less than the buffer holds. The 2500 bytes arrive as 1023, 1023 and the
    // remaining 454, after which an answer not above zero ends the loop.
    for (int n = file.read(buffer.data(), 1023); n > 0; n = file.read(buffer.data(), 1023)) {
        counts.push_back(n);
        // Keeps a read that never reports the end from looping forever.
        if (counts.size() > 10) break;
    }
    EXPECT_EQ((std::vector<int>{1023, 1023, 454}), counts);
    // The end is answered with -1 and not 0, and again on each further try.
    EXPECT_EQ(-1, file.read(buffer.data(), 1023));
}

TEST(File, DirectoryNeverOpensAsAFile)
{
    TempTree tree;
    tree.dir("d");
    File file;
    EXPECT_EQ(-1, openFile(file, tree.win("d"), DefineFile::MODE_READ));
    EXPECT_EQ(-1, openFile(file, "", DefineFile::MODE_READ));
}

TEST(File, SecondOpenReleasesTheFirstFileWhetherOrNotItSucceeds)
{
    TempTree tree;
    tree.file("a.txt", "aaaa");
    tree.file("b.txt", "bb");
    File file;
    char buffer[8];
    ASSERT_EQ(1, openFile(file, tree.win("a.txt"), DefineFile::MODE_READ));
    // No close in between. The files differ in length and content, so the two bytes "bb" prove
    // which one is being read.
    ASSERT_EQ(1, openFile(file, tree.win("b.txt"), DefineFile::MODE_READ));
    EXPECT_EQ(2, file.read(buffer, 8));
    EXPECT_EQ("bb", std::string(buffer, 2));

    EXPECT_EQ(-1, openFile(file, tree.win("missing.txt"), DefineFile::MODE_READ));
    // -2 and not the -1 of a file at its end: b.txt was released although the open that followed
    // it failed.
    EXPECT_EQ(-2, file.read(buffer, 8));
    EXPECT_EQ(0, file.close());
}

TEST(File, SeekMovesByTheWhole64BitDistance)
{
    TempTree tree;
    tree.file("huge.bin");
    // The LL suffix matters: 5 << 30 is 5368709120, too large for a 32-bit int.
    const long long fiveGiB = 5LL << 30;
    // Extends the file to its size without writing 5 GiB of data.
    ASSERT_EQ(0, ::truncate(tree.posix("huge.bin").c_str(), fiveGiB));
    File file;
    ASSERT_EQ(1, openFile(file, tree.win("huge.bin"), DefineFile::MODE_READ));
    EXPECT_EQ(fiveGiB, file.seek(0, FILE_END));
    EXPECT_EQ(fiveGiB - 1, file.seek(-1, FILE_CURRENT));
    // If only the low 32 bits of the distance were used, this would land at 7.
    EXPECT_EQ((1LL << 32) + 7, file.seek((1LL << 32) + 7, FILE_BEGIN));
    // A position before the start is refused with the failure value.
    EXPECT_EQ(4294967295LL, file.seek(-1, FILE_BEGIN));
}
