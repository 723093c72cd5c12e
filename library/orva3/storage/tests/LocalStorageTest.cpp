// orva3::storage::LocalStorage: every operation of the storage interface and
// every capability it claims, on a real folder, and the confinement of every
// operation beneath the root.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <win32/file.h>
#include <win32/names.h>

#include "../../file/tests/TempTree.h"
#include "orva3/storage/LocalStorage.h"

using orva3::file::testing::TempTree;
using orva3::storage::Entry;
using orva3::storage::Fault;
using orva3::storage::FileReader;
using orva3::storage::FileWriter;
using orva3::storage::FolderKey;
using orva3::storage::Listing;
using orva3::storage::LocalStorage;
using orva3::storage::Storage;
using orva3::storage::faultName;

namespace {

// <temp>/ftp/home is the root; ftp/outside beside it holds what no session
// may reach.
class LocalStorageTest : public ::testing::Test {
protected:
    // The tests count on these sizes: 10 bytes in a.txt and 1 in pub/b.txt make the 11 bytes and 2
    // files that measure must tell. Another file here changes their expected numbers.
    LocalStorageTest()
    {
        tree.dir("ftp/home/pub/sub");
        tree.dir("ftp/outside");
        tree.file("ftp/home/a.txt", "0123456789");
        tree.file("ftp/home/pub/b.txt", "B");
        tree.file("ftp/outside/secret.txt", "S");
        storage = std::make_unique<LocalStorage>(tree.win("ftp/home"));
    }

    // Returns the content from the offset on, or the fault's name in angle brackets when the file
    // does not open, so that one EXPECT_EQ can check either outcome, such as "<not found>".
    std::string read(const std::string& path, std::int64_t offset = 0)
    {
        Fault fault = Fault::FAILED;
        std::unique_ptr<FileReader> reader = storage->openRead(path, offset, fault);
        if (reader == nullptr) return "<" + std::string(faultName(fault)) + ">";
        std::string content;
        // The block is smaller than a.txt on purpose: its ten bytes need several reads, so the
        // reader has to carry its position from one to the next. A count of zero or less ends the
        // loop, so a failing read would show as short content.
        char block[4];
        for (int count; (count = reader->read(block, sizeof block)) > 0;) content.append(block, count);
        return content;
    }

    // The names a listing hands out, in order.
    std::vector<std::string> names(const std::string& path, Storage::Facts facts, Storage::Listed& listed)
    {
        // Without a listing the result is empty; listed, which the call sets, tells the caller
        // what the path was.
        std::vector<std::string> found;
        std::unique_ptr<Listing> listing = storage->list(path, facts, listed);
        Entry entry;
        while (listing != nullptr && listing->next(entry)) found.push_back(entry.name);
        return found;
    }

    // Declared before the storage and so destroyed after it: the storage never outlives the tree
    // it is rooted in.
    TempTree tree;
    std::unique_ptr<LocalStorage> storage;
};

// As std::string, so that EXPECT_EQ compares and prints the text of a fault, and a failed row
// names what came back.
std::string faultText(Fault fault)
{
    return faultName(fault);
}

}  // namespace

TEST_F(LocalStorageTest, TheLocalDiskClaimsEveryCapability)
{
    // Tests below use these operations: appending and writing at an offset in WriteModesTable,
    // sending to a socket in the transmit test, times, modes and the disk's room in the test of
    // moves over files.
    const Storage::Capabilities can = storage->capabilities();
    EXPECT_TRUE(can.append);
    EXPECT_TRUE(can.resume);
    EXPECT_TRUE(can.writeAtOffset);
    EXPECT_TRUE(can.folderRename);
    EXPECT_TRUE(can.atomicRename);
    EXPECT_TRUE(can.transmit);
    EXPECT_TRUE(can.status);
    EXPECT_TRUE(can.space);
}

TEST_F(LocalStorageTest, ReadsFromAnOffsetAndAtOffsetsAndTellsSizeAndTime)
{
    EXPECT_EQ("0123456789", read("a.txt"));
    EXPECT_EQ("456789", read("/a.txt", 4));
    // Offset 10 is the file's size: the place just after the last byte can be opened, and the
    // first read there gives nothing.
    EXPECT_EQ("", read("a.txt", 10));
    EXPECT_EQ("", read("a.txt", 99)) << "past the end: opens, reads nothing";
    EXPECT_EQ("", read("a.txt", INT64_MAX)) << "however far past it: no file system holds that position";
    EXPECT_EQ("B", read("pub/b.txt"));
    EXPECT_EQ("<not found>", read("missing.txt"));
    EXPECT_EQ("<is a folder>", read("pub")) << "a folder is no file to read";

    struct stat status {};
    // The expected time comes from the file system itself, so the reader is checked against a
    // value that the storage did not produce.
    ASSERT_EQ(0, ::stat(tree.posix("ftp/home/a.txt").c_str(), &status));
    Fault fault = Fault::FAILED;
    std::unique_ptr<FileReader> reader = storage->openRead("a.txt", 2, fault);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(Fault::NONE, fault);
    EXPECT_EQ(10, reader->size());
    // modified() counts ticks from another epoch: taking off UNIX_EPOCH_TICKS and dividing by
    // TICKS_PER_SECOND gives whole Unix seconds, and the division drops the fraction that st_mtime
    // does not hold either.
    EXPECT_EQ(static_cast<std::int64_t>(status.st_mtime), (reader->modified() - Entry::UNIX_EPOCH_TICKS) /
                                                             Entry::TICKS_PER_SECOND);
    char bytes[3] = {};
    // The reader was opened at 2. Three bytes read at 7 give "789", and the plain read that
    // follows still gives "23", the bytes at 2 and 3.
    EXPECT_EQ(3, reader->readAt(7, bytes, 3));
    EXPECT_EQ("789", std::string(bytes, 3));
    EXPECT_EQ(2, reader->read(bytes, 2)) << "readAt leaves the position";
    EXPECT_EQ("23", std::string(bytes, 2));
    // The location is the full path in its Win32 form, not the path below the root that the file
    // was opened by.
    EXPECT_EQ(tree.win("ftp/home/a.txt"), reader->location());
}

TEST_F(LocalStorageTest, TransmitSendsFromThePositionThroughTheKernel)
{
    int pair[2];
    // Two connected sockets within the process: what is sent into one end is received from the
    // other. One thread is enough, since the seven bytes fit the socket's buffer and no send has
    // to wait for the receiver.
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    Fault fault = Fault::FAILED;
    std::unique_ptr<FileReader> reader = storage->openRead("a.txt", 3, fault);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(reader->canTransmit());
    // Opened at 3, the first call sends "3456" and moves the position to 7. The second asks for
    // 100 bytes but only "789" is left, so it returns 3, and the third finds the end.
    EXPECT_EQ(4, reader->transmit(pair[0], 4));
    EXPECT_EQ(3, reader->transmit(pair[0], 100));
    EXPECT_EQ(0, reader->transmit(pair[0], 100)) << "the end of the file";
    char received[16] = {};
    // One recv gets both sends: a stream socket keeps no boundary between them, and both are
    // complete before it is called.
    EXPECT_EQ(7, ::recv(pair[1], received, sizeof received, 0));
    EXPECT_EQ("3456789", std::string(received, 7));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(LocalStorageTest, WriteModesTable)
{
    // One row: what is there before, how the file is opened and written, and what is there
    // afterwards. Null and "" differ: null is no file at all, "" an empty one.
    struct Case {
        Storage::WriteMode mode;
        const char* before;  // null: no file there
        std::int64_t offset;
        const char* written;
        const char* after;   // null: nothing there afterwards
        Fault fault;
    };
    using Mode = Storage::WriteMode;
    // AT_OFFSET drops what lay behind the offset: "ab" at 4 of "0123456789" leaves "0123ab", where
    // KEEP writes over the start and keeps the rest. Offset 10, the file's size, extends it; 12
    // would leave a gap and is refused. KEEP makes a missing file, EXISTING does not.
    const Case cases[] = {
        {Mode::NEW, nullptr, 0, "new", "new", Fault::NONE},
        {Mode::NEW, "old", 0, "new", "old", Fault::EXISTS},
        {Mode::REPLACE, nullptr, 0, "new", "new", Fault::NONE},
        {Mode::REPLACE, "old content", 0, "new", "new", Fault::NONE},
        {Mode::REPLACE, "old content", 0, "", "", Fault::NONE},
        {Mode::APPEND, "first\n", 0, "second\n", "first\nsecond\n", Fault::NONE},
        {Mode::APPEND, nullptr, 0, "new", "new", Fault::NONE},
        {Mode::AT_OFFSET, "0123456789", 4, "ab", "0123ab", Fault::NONE},
        {Mode::AT_OFFSET, "0123456789", 10, "ab", "0123456789ab", Fault::NONE},
        {Mode::AT_OFFSET, "0123456789", 12, "ab", "0123456789", Fault::FAILED},
        {Mode::AT_OFFSET, nullptr, 1, "ab", nullptr, Fault::NOT_FOUND},
        {Mode::KEEP, "0123456789", 0, "xy", "xy23456789", Fault::NONE},
        {Mode::KEEP, nullptr, 0, "xy", "xy", Fault::NONE},
        {Mode::EXISTING, "0123456789", 0, "xy", "xy23456789", Fault::NONE},
        {Mode::EXISTING, nullptr, 0, "xy", nullptr, Fault::NOT_FOUND},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each row has its own file, w0.txt, w1.txt and so on, so no row meets what another left,
        // and the name in a failure's message tells the row.
        const std::string name = "w" + std::to_string(index++) + ".txt";
        if (c.before != nullptr) tree.file("ftp/home/" + name, c.before);
        // Starts as something other than NONE, so that a row expecting success passes only if
        // openWrite sets the fault.
        Fault fault = Fault::FAILED;
        std::unique_ptr<FileWriter> writer = storage->openWrite(name, c.mode, c.offset, fault);
        EXPECT_EQ(faultText(c.fault), faultText(fault)) << name;
        EXPECT_EQ(c.fault == Fault::NONE, writer != nullptr) << name;
        const std::string text = c.written;
        // An empty text is not written at all, so the REPLACE row with "" shows that opening alone
        // empties the file.
        if (writer != nullptr && !text.empty()) {
            EXPECT_EQ(static_cast<int>(text.size()), writer->write(text.data(), static_cast<int>(text.size())))
                << name;
        }
        // Closed before the file is looked at, so that the checks see what the writer leaves
        // behind for good.
        writer.reset();
        // This holds for the refused rows too: NEW must leave "old" as it was, and AT_OFFSET or
        // EXISTING on a missing file must not make one.
        EXPECT_EQ(c.after != nullptr, tree.exists("ftp/home/" + name)) << name;
        if (c.after != nullptr) {
            EXPECT_EQ(c.after, tree.read("ftp/home/" + name)) << name;
        }
    }

    // Writes at offsets leave the position alone and grow the file.
    Fault fault = Fault::FAILED;
    std::unique_ptr<FileWriter> writer = storage->openWrite("sparse.bin", Storage::WriteMode::KEEP, 0, fault);
    ASSERT_NE(nullptr, writer);
    // Two bytes at 4 make the file six bytes long, yet the next write starts at 0. The bytes at 2
    // and 3 are never written and read back as zeros.
    EXPECT_EQ(2, writer->writeAt(4, "ef", 2));
    EXPECT_EQ(2, writer->write("ab", 2));
    EXPECT_EQ(6, writer->size());
    EXPECT_EQ(tree.win("ftp/home/sparse.bin"), writer->location());
    writer.reset();
    // The length is given because a string made from the literal alone would end at its first zero
    // byte, after "ab".
    EXPECT_EQ(std::string("ab\0\0ef", 6), tree.read("ftp/home/sparse.bin"));
}

// A file and a folder are made with the mode asked, less the umask, in the
// same step that makes them; a file there keeps its own; a writer sets a
// file's size either way and puts it on the disk.
TEST_F(LocalStorageTest, NewEntriesTakeTheModeAskedAndWritersSetSizes)
{
    // The umask belongs to the whole process, so a known one is set to make the expected modes the
    // same wherever the test runs. 022 takes away the write bits of group and others; 0600 and
    // 0700 have neither and come out as asked.
    const mode_t kept = ::umask(022);
    Fault fault = Fault::FAILED;
    std::unique_ptr<FileWriter> writer = storage->openWrite("private.txt", Storage::WriteMode::NEW, 0, fault, 0600);
    ASSERT_NE(nullptr, writer);
    std::unique_ptr<FileWriter> usual = storage->openWrite("usual.txt", Storage::WriteMode::NEW, 0, fault);
    // The file exists, so the 0600 asked here must have no effect. The writer stays open for the
    // checks of sizes further down.
    std::unique_ptr<FileWriter> there = storage->openWrite("a.txt", Storage::WriteMode::KEEP, 0, fault, 0600);
    EXPECT_EQ(Fault::NONE, storage->makeFolder("private", 0700));
    EXPECT_EQ(Fault::NONE, storage->makeFolder("usual"));
    ::umask(kept);
    // Masking with 07777 drops the bits that tell a file from a folder and keeps the permissions
    // with the set-id and sticky bits, so a stray one of those would show as well.
    const auto modeOf = [&](const std::string& name) {
        struct stat status {};
        EXPECT_EQ(0, ::stat(tree.posix("ftp/home/" + name).c_str(), &status)) << name;
        return status.st_mode & 07777;
    };
    EXPECT_EQ(0600u, modeOf("private.txt"));
    EXPECT_EQ(0644u, modeOf("usual.txt"));
    EXPECT_EQ(0644u, modeOf("a.txt")) << "a file that is there keeps its mode";
    EXPECT_EQ(0700u, modeOf("private"));
    EXPECT_EQ(0755u, modeOf("usual"));

    ASSERT_NE(nullptr, there);
    // After "xy" the position is 2. Cutting the file to 4 leaves "xy23", "zw" goes on at 2 and
    // makes "xyzw", and growing to 6 adds two zero bytes.
    EXPECT_EQ(2, there->write("xy", 2));
    EXPECT_TRUE(there->resize(4));
    EXPECT_EQ(4, there->size());
    EXPECT_EQ(2, there->write("zw", 2)) << "the position stays where it was";
    EXPECT_TRUE(there->resize(6));
    EXPECT_TRUE(there->sync());
    // A negative size is refused and changes nothing: the content read after closing still has its
    // six bytes.
    EXPECT_FALSE(there->resize(-1));
    there.reset();
    EXPECT_EQ(std::string("xyzw\0\0", 6), tree.read("ftp/home/a.txt"));
}

TEST_F(LocalStorageTest, OneWriterAtATimeWhileReadersGoOn)
{
    Fault fault = Fault::FAILED;
    // Holding this writer is what makes a.txt taken; it must live until the loop and the read
    // after it are done.
    std::unique_ptr<FileWriter> first = storage->openWrite("a.txt", Storage::WriteMode::APPEND, 0, fault);
    ASSERT_NE(nullptr, first);
    for (const Storage::WriteMode mode : {Storage::WriteMode::REPLACE, Storage::WriteMode::APPEND,
                                          Storage::WriteMode::AT_OFFSET, Storage::WriteMode::KEEP}) {
        // Offset 1 lies within the ten bytes, so AT_OFFSET has no reason of its own to fail here,
        // and the refusal comes from the open writer.
        EXPECT_EQ(nullptr, storage->openWrite("a.txt", mode, 1, fault));
        EXPECT_EQ("in use", faultText(fault));
    }
    // All ten bytes are still there, so the refused REPLACE did not empty the file before finding
    // it taken. The same call shows that a reader may open beside a writer.
    EXPECT_EQ("0123456789", read("a.txt"));
    EXPECT_EQ(1, first->write("!", 1));
    // Closing the writer gives the file free again; the APPEND refused in the loop succeeds at the
    // end.
    first.reset();
    EXPECT_EQ("0123456789!", tree.read("ftp/home/a.txt"));
    EXPECT_NE(nullptr, storage->openWrite("a.txt", Storage::WriteMode::APPEND, 0, fault));
}

TEST_F(LocalStorageTest, ListingsTellWhatAPathListedWithTheFactsAsked)
{
    tree.file("ftp/home/pub/c.txt", "CC");
    using Listed = Storage::Listed;
    struct Case {
        const char* path;
        Listed listed;
        std::set<std::string> names;
    };
    // A folder's path lists its content with "." and "..", with or without slashes around it. A
    // file's own path and a pattern give ENTRIES, without the dot entries. A pattern that matches
    // nothing is told as a missing path is.
    const Case cases[] = {
        {"pub", Listed::FOLDER, {".", "..", "b.txt", "c.txt", "sub"}},
        {"/pub/", Listed::FOLDER, {".", "..", "b.txt", "c.txt", "sub"}},
        {".", Listed::FOLDER, {".", "..", "a.txt", "pub"}},
        {"pub/b.txt", Listed::ENTRIES, {"b.txt"}},
        {"pub/*.txt", Listed::ENTRIES, {"b.txt", "c.txt"}},
        {"missing", Listed::NOTHING, {}},
        {"pub/*.bin", Listed::NOTHING, {}},
    };
    for (const Case& c : cases) {
        // How much is asked about each entry must change neither which names come nor what the
        // path is said to be.
        for (const Storage::Facts facts : {Storage::Facts::NAMES, Storage::Facts::STATUS, Storage::Facts::RIGHTS}) {
            // Starts as FOLDER, so the rows that expect ENTRIES or NOTHING pass only if the call
            // sets it.
            Listed listed = Listed::FOLDER;
            const std::vector<std::string> found = names(c.path, facts, listed);
            EXPECT_EQ(c.listed, listed) << c.path;
            // Compared as sets, so the order in which the disk gives its entries does not matter.
            // A set would also hide a name given twice; the count of the entries of pub further
            // down catches that.
            EXPECT_EQ(c.names, std::set<std::string>(found.begin(), found.end())) << c.path;
        }
    }

    // Status: what each entry is; rights: what the server may do with it.
    ::chmod(tree.posix("ftp/home/pub/c.txt").c_str(), 0444);
    Listed listed = Listed::NOTHING;
    std::unique_ptr<Listing> listing = storage->list("pub", Storage::Facts::RIGHTS, listed);
    ASSERT_NE(nullptr, listing);
    Entry entry;
    int seen = 0;
    while (listing->next(entry)) {
        ++seen;
        // Rights are bits in one number. Folders are compared with all three; files are masked to
        // read and write, which leaves open whether MAY_ENTER is told for them.
        const int readWrite = Entry::MAY_READ | Entry::MAY_WRITE;
        const int folderRights = readWrite | Entry::MAY_ENTER;
        if (entry.name == ".") {
            EXPECT_TRUE(entry.folder);
            EXPECT_FALSE(entry.root);
            EXPECT_EQ(folderRights, entry.allowed);
            // holderAllowed speaks of the folder that holds the entry: for "." of pub that is the
            // root, for b.txt it is pub.
            EXPECT_EQ(folderRights, entry.holderAllowed) << "the root above it";
        } else if (entry.name == "b.txt") {
            EXPECT_FALSE(entry.folder);
            EXPECT_EQ(1, entry.size);
            EXPECT_EQ(readWrite, entry.allowed & readWrite);
            EXPECT_EQ(folderRights, entry.holderAllowed);
            EXPECT_TRUE(S_ISREG(entry.mode));
        } else if (entry.name == "c.txt") {
            EXPECT_EQ(2, entry.size);
            EXPECT_EQ(0444u, entry.mode & 0777u);
            EXPECT_EQ(Entry::MAY_READ, entry.allowed & readWrite) << "its owner may not write it";
        } else if (entry.name == "sub") {
            EXPECT_TRUE(entry.folder);
            EXPECT_TRUE(S_ISDIR(entry.mode));
            EXPECT_EQ(folderRights, entry.allowed);
        }
    }
    // The entries are ".", "..", b.txt, c.txt and sub. Without the count, an entry missing from
    // the listing would skip its checks above unnoticed.
    EXPECT_EQ(5, seen);
    // The root's own entry is the root, whose parent no session may change.
    listing = storage->list("/", Storage::Facts::RIGHTS, listed);
    ASSERT_NE(nullptr, listing);
    // Stops with "." still in entry, since the entries come in no fixed order. The check of the
    // name that follows tells a listing that ended without one.
    while (listing->next(entry) && entry.name != ".") {}
    EXPECT_EQ(".", entry.name);
    EXPECT_TRUE(entry.root);
    EXPECT_EQ(0, entry.holderAllowed);
}

// A file's entity tag changes with every write, whatever its length and
// however soon after, even when its time is set back to what it was;
// stat and a listing tell the same one, a folder and names alone none.
TEST_F(LocalStorageTest, EntityTagsChangeWithEveryWriteAndListingsAgree)
{
    const auto tagOf = [&](const std::string& path) {
        Entry entry;
        Fault fault = Fault::FAILED;
        return storage->stat(path, entry, Storage::Facts::STATUS, fault) ? entry.entityTag : "<none>";
    };
    // The ASSERT macros leave by a plain return, so they need a function returning void; here they
    // end the lambda and not the test. Each text is ten bytes long, so the file's size never
    // changes.
    const auto rewrite = [&](const char* text) {
        Fault fault = Fault::FAILED;
        std::unique_ptr<FileWriter> writer = storage->openWrite("a.txt", Storage::WriteMode::REPLACE, 0, fault);
        ASSERT_NE(nullptr, writer);
        ASSERT_EQ(10, writer->write(text, 10));
        ASSERT_TRUE(writer->finish());
    };
    // The file's time is set to this same second after each write. With size and time equal, the
    // tag has to draw on something else to tell the versions apart.
    const std::int64_t second = 1500000000;
    ASSERT_EQ(Fault::NONE, storage->setStatus("a.txt", &second, nullptr));
    std::vector<std::string> seen = {tagOf("a.txt")};
    // The second text is what the file held at the start and the third repeats it, so even writing
    // equal content must give a new tag.
    for (const char* text : {"abcdefghij", "0123456789", "0123456789"}) {
        rewrite(text);
        ASSERT_EQ(Fault::NONE, storage->setStatus("a.txt", &second, nullptr));
        seen.push_back(tagOf("a.txt"));
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].empty());
        // Each tag is compared with all before it, six pairs for the four tags, so a tag used
        // earlier may not come back either.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]) << i << " and " << j;
    }

    for (const Storage::Facts facts : {Storage::Facts::STATUS, Storage::Facts::RIGHTS, Storage::Facts::NAMES}) {
        Storage::Listed listed = Storage::Listed::NOTHING;
        std::unique_ptr<Listing> listing = storage->list("/", facts, listed);
        ASSERT_NE(nullptr, listing);
        Entry entry;
        while (listing->next(entry)) {
            if (entry.name == "a.txt") {
                // With names alone no status is asked for and the tag stays empty; the other two
                // must give the tag that stat told last.
                EXPECT_EQ(facts == Storage::Facts::NAMES ? "" : seen.back(), entry.entityTag);
            }
            if (entry.folder) {
                EXPECT_EQ("", entry.entityTag) << entry.name;
            }
        }
    }
    EXPECT_EQ("", tagOf("pub"));
}

TEST_F(LocalStorageTest, StatTellsTheEntryItselfWithItsRights)
{
    Entry entry;
    Fault fault = Fault::FAILED;
    ASSERT_TRUE(storage->stat("pub/b.txt", entry, Storage::Facts::RIGHTS, fault));
    EXPECT_EQ(Fault::NONE, fault);
    // The name is the last part of the path, not the whole path that was asked for.
    EXPECT_EQ("b.txt", entry.name);
    EXPECT_FALSE(entry.folder);
    EXPECT_FALSE(entry.root);
    EXPECT_EQ(1, entry.size);
    EXPECT_TRUE(S_ISREG(entry.mode));
    EXPECT_NE(0, entry.allowed & Entry::MAY_READ);
    // On POSIX it is the write permission of the holding folder, here pub, that decides whether an
    // entry can be removed or renamed, so the two rights are told apart.
    EXPECT_NE(0, entry.holderAllowed & Entry::MAY_WRITE);

    ASSERT_TRUE(storage->stat("pub", entry, Storage::Facts::STATUS, fault));
    EXPECT_EQ("pub", entry.name);
    EXPECT_TRUE(entry.folder);
    EXPECT_TRUE(S_ISDIR(entry.mode));

    // Three spellings of one folder: each must come back as "." and as the root, with no rights on
    // what holds it, since that lies outside the storage.
    for (const char* root : {"/", ".", "pub/.."}) {
        ASSERT_TRUE(storage->stat(root, entry, Storage::Facts::RIGHTS, fault)) << root;
        EXPECT_EQ(".", entry.name) << root;
        EXPECT_TRUE(entry.root) << root;
        EXPECT_EQ(0, entry.holderAllowed) << root;
    }
    EXPECT_FALSE(storage->stat("missing", entry, Storage::Facts::STATUS, fault));
    EXPECT_EQ(Fault::NOT_FOUND, fault);
    // A trailing separator names a folder, as POSIX's paths do.
    for (const char* folder : {"pub/", "/pub//", "pub\\", "pub/sub/"}) {
        ASSERT_TRUE(storage->stat(folder, entry, Storage::Facts::RIGHTS, fault)) << folder;
        EXPECT_TRUE(entry.folder) << folder;
        EXPECT_LE(0, storage->entrySize(folder)) << folder;
    }
    // The entry is still the one from the loop's last path, "pub/sub/": the separator at the end
    // is no part of the name.
    EXPECT_EQ("sub", entry.name);
    EXPECT_FALSE(storage->stat("a.txt/", entry, Storage::Facts::STATUS, fault)) << "a file is no folder";
    EXPECT_EQ(Fault::NOT_FOUND, fault);
    // -1 is the answer for no such entry. An existing one may have size 0, which is why the
    // folders above are checked for 0 or more.
    EXPECT_EQ(-1, storage->entrySize("a.txt/"));
    EXPECT_FALSE(storage->stat("missing/", entry, Storage::Facts::STATUS, fault));

    EXPECT_EQ(10, storage->entrySize("a.txt"));
    EXPECT_EQ(10, storage->fileSize("/a.txt"));
    EXPECT_LE(0, storage->entrySize("pub")) << "a folder has an entry size";
    EXPECT_EQ(-1, storage->fileSize("pub")) << "but is no file";
    EXPECT_EQ(-1, storage->entrySize("missing"));
    EXPECT_EQ(-1, storage->fileSize("missing"));
}

TEST_F(LocalStorageTest, ChangesOfFoldersAndNamesWithTheirFaults)
{
    // Makes pub/sub a full folder for the row that must fail to remove it, and shows after the
    // rename that a folder's content moves with it.
    tree.file("ftp/home/pub/sub/full.txt");
    struct Case {
        const char* what;
        // A function, so that the operation runs when the loop reaches its row and not while the
        // table is being built.
        std::function<Fault()> act;
        Fault fault;
    };
    Storage& s = *storage;
    // The rows run in order on one tree and build on each other: "make it again" needs the folder
    // of the first row, and "rename nothing" finds no a.txt because an earlier row moved it.
    // Moving or dropping a row changes what the later ones meet.
    const Case cases[] = {
        {"make a folder", [&] { return s.makeFolder("new"); }, Fault::NONE},
        {"make it again", [&] { return s.makeFolder("new"); }, Fault::EXISTS},
        {"make below nothing", [&] { return s.makeFolder("none/new"); }, Fault::NOT_FOUND},
        {"remove the empty folder", [&] { return s.removeFolder("new"); }, Fault::NONE},
        {"remove a full folder", [&] { return s.removeFolder("pub/sub"); }, Fault::NOT_EMPTY},
        {"remove a file as a folder", [&] { return s.removeFolder("a.txt"); }, Fault::NOT_A_FOLDER},
        {"remove the root as a folder", [&] { return s.removeFolder("/"); }, Fault::DENIED},
        {"remove the root", [&] { return s.remove("."); }, Fault::DENIED},
        {"remove nothing", [&] { return s.remove("missing"); }, Fault::NOT_FOUND},
        {"rename a file", [&] { return s.rename("a.txt", "pub/moved.txt"); }, Fault::NONE},
        {"rename onto a file", [&] { return s.rename("pub/moved.txt", "pub/b.txt"); }, Fault::EXISTS},
        {"rename nothing", [&] { return s.rename("a.txt", "b.txt"); }, Fault::NOT_FOUND},
        {"rename the root", [&] { return s.rename("/", "elsewhere"); }, Fault::DENIED},
        {"rename a folder", [&] { return s.rename("pub/sub", "sub2"); }, Fault::NONE},
        {"remove a file", [&] { return s.remove("pub/moved.txt"); }, Fault::NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(faultText(c.fault), faultText(c.act())) << c.what;
    EXPECT_FALSE(tree.exists("ftp/home/new"));
    EXPECT_TRUE(tree.exists("ftp/home/sub2/full.txt"));
    EXPECT_FALSE(tree.exists("ftp/home/pub/moved.txt"));
    // The refused rename left its target alone; "0123456789" here would mean that it had replaced
    // the file.
    EXPECT_EQ("B", tree.read("ftp/home/pub/b.txt"));
    EXPECT_TRUE(tree.exists("ftp/home"));
}

// posix-rename's move onto a file, times and modes, the room of the disk.
TEST_F(LocalStorageTest, MovesOverFilesSetsStatusAndTellsTheRoom)
{
    tree.dir("ftp/home/folder");
    tree.file("ftp/home/c.txt", "C");
    Storage& s = *storage;
    const std::int64_t modified = 1000000000;  // 2001-09-09
    // setStatus takes the time and the mode by pointer, and the rows that set a time alone pass
    // null for the mode.
    const unsigned int readOnly = 0444;
    struct Case {
        const char* what;
        std::function<Fault()> act;
        Fault fault;
    };
    // These rows build on each other too: "C" goes from c.txt over pub/b.txt and on to d.txt,
    // where it is looked for below. Unlike rename, renameOver replaces a file at the target, but a
    // folder there is still refused.
    const Case cases[] = {
        {"move onto a file", [&] { return s.renameOver("c.txt", "pub/b.txt"); }, Fault::NONE},
        {"move where nothing is", [&] { return s.renameOver("pub/b.txt", "d.txt"); }, Fault::NONE},
        {"move onto a folder", [&] { return s.renameOver("d.txt", "folder"); }, Fault::EXISTS},
        {"move nothing", [&] { return s.renameOver("missing", "e.txt"); }, Fault::NOT_FOUND},
        {"move the root", [&] { return s.renameOver("/", "e.txt"); }, Fault::DENIED},
        {"a file's time", [&] { return s.setStatus("d.txt", &modified, nullptr); }, Fault::NONE},
        {"a folder's mode and time", [&] { return s.setStatus("folder", &modified, &readOnly); }, Fault::NONE},
        {"nothing's time", [&] { return s.setStatus("missing", &modified, nullptr); }, Fault::NOT_FOUND},
    };
    for (const Case& c : cases) EXPECT_EQ(faultText(c.fault), faultText(c.act())) << c.what;
    EXPECT_EQ("C", tree.read("ftp/home/d.txt"));
    EXPECT_FALSE(tree.exists("ftp/home/pub/b.txt"));
    struct stat status {};
    ASSERT_EQ(0, ::stat(tree.posix("ftp/home/d.txt").c_str(), &status));
    EXPECT_EQ(modified, static_cast<std::int64_t>(status.st_mtime));
    ASSERT_EQ(0, ::stat(tree.posix("ftp/home/folder").c_str(), &status));
    // One call set both, so a mode without write permission must not keep the time from being set.
    EXPECT_EQ(readOnly, status.st_mode & 07777);
    EXPECT_EQ(modified, static_cast<std::int64_t>(status.st_mtime));
    ::chmod(tree.posix("ftp/home/folder").c_str(), 0755);

    Storage::Space room;
    ASSERT_TRUE(s.space(room));
    EXPECT_GT(room.blocks, 0u);
    EXPECT_GE(room.blocks, room.freeBlocks);
    EXPECT_GT(room.nameMax, 0u);
    // A storage can be made for a folder that does not exist; it is the question about its room
    // that fails.
    LocalStorage missing(tree.win("ftp/none"));
    EXPECT_FALSE(missing.space(room));
}

TEST_F(LocalStorageTest, CurrentFolderPlacesLocationsAndNewNames)
{
    EXPECT_EQ("/", storage->currentFolder());
    // From here on a relative path starts at /pub/sub, while one with a leading slash still starts
    // at the root.
    EXPECT_TRUE(storage->changeFolder("pub/sub"));
    EXPECT_EQ("/pub/sub", storage->currentFolder());
    EXPECT_FALSE(storage->changeFolder("../b.txt")) << "a file is no folder";
    // From /pub/sub two steps up reach the root and the third would leave it. Such a path is
    // refused, not cut short at the root.
    EXPECT_FALSE(storage->changeFolder("../../.."));
    // Neither refused change has moved the current folder.
    EXPECT_EQ("/pub/sub", storage->currentFolder());
    EXPECT_EQ("/pub/b.txt", storage->placeOf("../b.txt"));
    // The root has no folder named sub, yet "/sub/.." cancels out, leaving "/pub/x".
    EXPECT_EQ("/pub/x", storage->placeOf("/sub/../pub/x")) << "where it leads, made or not";
    EXPECT_EQ("/", storage->placeOf("/"));
    // An empty text is the answer for a path that leads out of the root, from placeOf and location
    // alike.
    EXPECT_EQ("", storage->placeOf("../../.."));
    EXPECT_EQ(tree.win("ftp/home/pub/b.txt"), storage->location("../b.txt"));
    EXPECT_EQ("", storage->location("/../outside/secret.txt"));
    EXPECT_EQ("B", read("../b.txt"));
    EXPECT_TRUE(storage->changeFolder("/"));
    EXPECT_EQ("/", storage->currentFolder());

    EXPECT_EQ(Storage::NAME_STORABLE, storage->checkNewName("pub/\xE8\xA1\xA8.txt"));
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the dot after it cannot continue
    // one. The name before it is a complete sequence and can be stored.
    EXPECT_EQ(Storage::NAME_NOT_IN_ENCODING, storage->checkNewName("caf\xE9.txt"));
    // A name may have 255 bytes: these two checks stand on either side of that limit.
    EXPECT_EQ(Storage::NAME_TOO_LONG, storage->checkNewName(std::string(256, 'n')));
    EXPECT_EQ(Storage::NAME_STORABLE, storage->checkNewName(std::string(255, 'n')));
}

TEST_F(LocalStorageTest, MeasureCountsTheFilesOfTheRootOnly)
{
    // Starts at -1, which no count can be, so the values checked below must come from the call.
    std::int64_t bytes = -1;
    std::int64_t files = -1;
    ASSERT_TRUE(storage->measure(bytes, files));
    EXPECT_EQ(11, bytes);
    EXPECT_EQ(2, files) << "a.txt and pub/b.txt; the folders pub and pub/sub are no files";
    // If the link were followed, the one byte of secret.txt would make it 12 bytes in 3 files.
    tree.link(tree.posix("ftp/outside"), "ftp/home/out");
    ASSERT_TRUE(storage->measure(bytes, files));
    EXPECT_EQ(11, bytes) << "a link is never followed";
    LocalStorage missing(tree.win("ftp/none"));
    EXPECT_FALSE(missing.measure(bytes, files));
}

// What a rename across homes asks of a storage: what an entry holds, and
// the folders that hold a path by key, up to the root.
TEST_F(LocalStorageTest, AnEntryIsMeasuredAsTheRootIsAndItsHoldingFoldersRunUpToTheRoot)
{
    tree.link(tree.posix("ftp/outside"), "ftp/home/out");
    struct Case {
        const char* path;
        bool there;
        std::int64_t bytes;
        std::int64_t files;
    };
    const Case cases[] = {
        {"pub", true, 1, 1},   // b.txt: pub and sub are no files
        {"/a.txt", true, 10, 1},
        {"out", true, 0, 0},   // a link counts as nothing
        {"missing", false, 0, 0},
        {"../outside/secret.txt", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int64_t bytes = -1;
        std::int64_t files = -1;
        EXPECT_EQ(c.there, storage->measureEntry(c.path, bytes, files)) << c.path;
        // Where nothing is measured, only the answer counts, and the two numbers are not looked
        // at.
        if (!c.there) continue;
        EXPECT_EQ(c.bytes, bytes) << c.path;
        EXPECT_EQ(c.files, files) << c.path;
    }

    // A folder's key is its device and inode: the same folder by any path
    // (a link to the home) has the same one, another folder another.
    const auto keyOf = [&](const std::string& below) { return LocalStorage(tree.win(below)).rootKey(); };
    // Works out the expected key from stat's device and inode, so rootKey and holdingFolders are
    // checked against the file system and not just against each other.
    const auto identity = [&](const std::string& below) {
        struct stat status {};
        EXPECT_EQ(0, ::stat(tree.posix(below).c_str(), &status)) << below;
        return LocalStorage::keyOf({status.st_dev, status.st_ino});
    };
    // A relative target is read from the folder the link lies in: "home" beside ftp/alias is
    // ftp/home.
    tree.link("home", "ftp/alias");
    EXPECT_FALSE(storage->rootKey().empty());
    EXPECT_EQ(identity("ftp/home"), storage->rootKey());
    EXPECT_EQ(storage->rootKey(), keyOf("ftp/alias")) << "the same home, whatever path leads to it";
    EXPECT_EQ(storage->rootKey(), keyOf("ftp/home/pub/..")) << "the same home, whatever path leads to it";
    EXPECT_NE(storage->rootKey(), keyOf("ftp/outside"));
    EXPECT_TRUE(keyOf("ftp/none").empty()) << "no folder, no key";

    using Folders = std::vector<FolderKey>;
    // The order is part of the answer: nearest folder first, then up to the root and no further.
    // new.txt does not exist, and need not, since only the folders that would hold it are asked
    // for.
    EXPECT_EQ((Folders{identity("ftp/home/pub/sub"), identity("ftp/home/pub"), identity("ftp/home")}),
              storage->holdingFolders("pub/sub/new.txt"));
    // An entry directly in the root is held by the root alone.
    EXPECT_EQ((Folders{storage->rootKey()}), storage->holdingFolders("/a.txt"));
    EXPECT_TRUE(storage->holdingFolders("../outside/secret.txt").empty());
    EXPECT_TRUE(storage->holdingFolders("out/secret.txt").empty()) << "a link out leads nowhere";
}

// Names cross the interface in UTF-8 whatever the calling thread's name
// encoding: the disk's own bytes.
TEST_F(LocalStorageTest, NamesCrossInUtf8WhateverTheThreadSpeaks)
{
    const std::string name = "\xE8\xA1\xA8\xE3\x83\x86.txt";  // 表テ.txt
    tree.file("ftp/home/pub/" + name, "J");
    // In force until the end of the test, so for all the calls below. Read as Shift-JIS, the UTF-8
    // bytes of this name would stand for other characters, and a storage that went by the thread's
    // encoding would look for another name.
    win32::ScopedNameEncoding system(win32::NameEncoding::ShiftJis);
    EXPECT_EQ("J", read("pub/" + name));
    Storage::Listed listed = Storage::Listed::NOTHING;
    const std::vector<std::string> found = names("pub", Storage::Facts::STATUS, listed);
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), name));
    EXPECT_EQ(Fault::NONE, storage->makeFolder(name));
    EXPECT_TRUE(tree.exists("ftp/home/" + name));
    EXPECT_EQ("/" + name, storage->placeOf(name));
    // A call that switched the encoding for its own work and did not put it back would make the
    // caller's later names be misread.
    EXPECT_EQ(win32::NameEncoding::ShiftJis, win32::threadNameEncoding()) << "left as it was";
}

// Every operation on a path that leads out of the root, lexically or by a
// link, is refused, and nothing outside is read or changed.
TEST_F(LocalStorageTest, EveryOperationStaysBeneathTheRoot)
{
    // Links of several sorts: by an absolute path, by a relative one, through another link and
    // straight to a file. The last, to pub, stays inside and must go on working.
    tree.link(tree.posix("ftp/outside"), "ftp/home/absolute");
    tree.link("../outside", "ftp/home/relative");
    tree.link("relative", "ftp/home/chain");
    tree.link(tree.posix("ftp/outside/secret.txt"), "ftp/home/file_link");
    tree.link("pub", "ftp/home/inside");
    // The first three leave the root by their text alone. The other four look harmless as text and
    // lead out only once a link is followed, so a check of the text would not stop them.
    const std::vector<std::string> outside = {
        "../outside/secret.txt", "/../outside/secret.txt", "pub/../../outside/secret.txt",
        "absolute/secret.txt",   "relative/secret.txt",    "chain/secret.txt",
        "file_link"};
    Storage& s = *storage;
    for (const std::string& path : outside) {
        Entry entry;
        // Starts as NONE because a refusal is expected here: the check after stat passes only if
        // the call set a fault.
        Fault fault = Fault::NONE;
        EXPECT_FALSE(s.stat(path, entry, Storage::Facts::RIGHTS, fault)) << path;
        EXPECT_NE(Fault::NONE, fault) << path;
        EXPECT_EQ(-1, s.entrySize(path)) << path;
        EXPECT_EQ(-1, s.fileSize(path)) << path;
        EXPECT_EQ(nullptr, s.openRead(path, 0, fault)) << path;
        EXPECT_NE(Fault::NONE, fault) << path;
        // REPLACE empties a file by opening it, so the refusal has to come before the open has any
        // effect; the content of secret.txt is read back after the loops.
        for (const Storage::WriteMode mode : {Storage::WriteMode::NEW, Storage::WriteMode::REPLACE,
                                              Storage::WriteMode::APPEND, Storage::WriteMode::AT_OFFSET,
                                              Storage::WriteMode::KEEP}) {
            EXPECT_EQ(nullptr, s.openWrite(path, mode, 0, fault)) << path;
            EXPECT_NE(Fault::NONE, fault) << path;
        }
        // Starts as FOLDER, so that NOTHING has to come from the call.
        Storage::Listed listed = Storage::Listed::FOLDER;
        EXPECT_EQ(nullptr, s.list(path, Storage::Facts::STATUS, listed)) << path;
        EXPECT_EQ(Storage::Listed::NOTHING, listed) << path;
        // For file_link this goes further than for the others: the link itself lies in the root,
        // yet since it leads out, it can be neither removed nor renamed.
        EXPECT_NE(Fault::NONE, s.remove(path)) << path;
        // Both ends of a rename are tried: a source outside would bring a file in, and a target
        // outside would carry a.txt out.
        EXPECT_NE(Fault::NONE, s.rename(path, "taken.txt")) << path;
        EXPECT_NE(Fault::NONE, s.rename("a.txt", path)) << path;
        EXPECT_NE(Fault::NONE, s.makeFolder(path + "/made")) << path;
        EXPECT_NE(Fault::NONE, s.renameOver("a.txt", path)) << path;
        EXPECT_NE(Fault::NONE, s.renameOver(path, "taken.txt")) << path;
        // Values that would show: a time of 0 and a mode without any permission are what the stat
        // of secret.txt after the loops must not find.
        const std::int64_t modified = 0;
        const unsigned int mode = 0;
        EXPECT_NE(Fault::NONE, s.setStatus(path, &modified, &mode)) << path;
    }
    // The same for folders. "/.." is refused here, while at the root of a POSIX file system it
    // leads back to the root itself.
    for (const char* folder : {"absolute", "relative", "chain", "..", "/.."}) {
        Storage::Listed listed = Storage::Listed::FOLDER;
        EXPECT_EQ(nullptr, s.list(folder, Storage::Facts::NAMES, listed)) << folder;
        EXPECT_FALSE(s.changeFolder(folder)) << folder;
        EXPECT_NE(Fault::NONE, s.makeFolder(std::string(folder) + "/made")) << folder;
        EXPECT_NE(Fault::NONE, s.removeFolder(folder)) << folder;
    }
    EXPECT_EQ("/", s.currentFolder());
    EXPECT_EQ("S", tree.read("ftp/outside/secret.txt"));
    struct stat secret {};
    ASSERT_EQ(0, ::stat(tree.posix("ftp/outside/secret.txt").c_str(), &secret));
    EXPECT_NE(0, static_cast<int>(secret.st_mode & 0400)) << "its mode untouched";
    EXPECT_NE(0, static_cast<long long>(secret.st_mtime)) << "its time untouched";
    // The folder outside must hold secret.txt and nothing else, so a folder "made" left behind
    // there would show. The lambda collects the names and is called on the spot.
    EXPECT_EQ(std::set<std::string>{"secret.txt"}, [&] {
        std::set<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(tree.posix("ftp/outside")))
            left.insert(item.path().filename().string());
        return left;
    }());
    // a.txt was the source of the refused moves; one that took it away before failing would show
    // here.
    EXPECT_TRUE(tree.exists("ftp/home/a.txt")) << "nothing taken away from inside either";
    // A link that stays inside is followed; its place is where it leads,
    // and the entry it is removed or renamed as is its own.
    EXPECT_EQ("B", read("inside/b.txt"));
    EXPECT_EQ("/pub/b.txt", s.placeOf("inside/b.txt"));
    // entryPlaceOf leaves the link itself unfollowed, where placeOf gives /pub. A removal that
    // went by placeOf would hit pub instead of the link.
    EXPECT_EQ("/inside", s.entryPlaceOf("inside"));
    EXPECT_EQ("/pub", s.placeOf("inside"));
}

TEST(LocalStorageFaults, Win32ErrorsAsFaults)
{
    // Several errors share one fault, such as the two for a missing file or path and the two for a
    // full disk. The last two rows come out as the general FAILED.
    const struct {
        DWORD error;
        Fault fault;
    } cases[] = {
        {ERROR_SUCCESS, Fault::NONE},
        {ERROR_FILE_NOT_FOUND, Fault::NOT_FOUND},
        {ERROR_PATH_NOT_FOUND, Fault::NOT_FOUND},
        {ERROR_ACCESS_DENIED, Fault::DENIED},
        {ERROR_ALREADY_EXISTS, Fault::EXISTS},
        {ERROR_FILE_EXISTS, Fault::EXISTS},
        {ERROR_DIRECTORY, Fault::NOT_A_FOLDER},
        {ERROR_DIR_NOT_EMPTY, Fault::NOT_EMPTY},
        {ERROR_SHARING_VIOLATION, Fault::IN_USE},
        {ERROR_DISK_FULL, Fault::FULL},
        {ERROR_HANDLE_DISK_FULL, Fault::FULL},
        {ERROR_NO_UNICODE_TRANSLATION, Fault::BAD_NAME},
        {ERROR_INVALID_PARAMETER, Fault::INVALID},
        {ERROR_NEGATIVE_SEEK, Fault::INVALID},
        {ERROR_GEN_FAILURE, Fault::FAILED},
        {ERROR_INVALID_HANDLE, Fault::FAILED},
    };
    // The error's number is printed because the fault alone would not tell which of the rows that
    // share it has failed.
    for (const auto& c : cases) EXPECT_EQ(faultText(c.fault), faultText(LocalStorage::faultOf(c.error))) << c.error;
}
