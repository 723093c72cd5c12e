// orva3::storage::MountedStorage: a home with two folders mounted in it, each
// a local folder of its own: where each path leads, what listings show of
// the mount points, that they stay, moves between the storages, and that
// nothing outside any storage's root is reached; what each path's storage
// can do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../file/tests/TempTree.h"
#include "orva3/storage/LocalStorage.h"
#include "orva3/storage/MountedStorage.h"

using orva3::file::testing::TempTree;
using orva3::storage::Entry;
using orva3::storage::Fault;
using orva3::storage::FileReader;
using orva3::storage::FileWriter;
using orva3::storage::Listing;
using orva3::storage::LocalStorage;
using orva3::storage::MountedStorage;
using orva3::storage::PlaceGuard;
using orva3::storage::Storage;
using orva3::storage::faultName;

namespace {

// <temp>/home is the home, <temp>/archive mounted at /archive and
// <temp>/shared at /data/shared; <temp>/outside is no storage's.
class MountedStorageTest : public ::testing::Test {
protected:
    MountedStorageTest()
    {
        tree.dir("home/data");
        tree.dir("home/archive");  // hidden by the mount of that name
        tree.dir("archive/old");
        tree.dir("shared");
        tree.dir("outside");
        tree.file("home/a.txt", "home a");
        tree.file("home/archive/hidden.txt", "never seen");
        tree.file("archive/old/x.txt", "archived x");
        tree.file("shared/s.txt", "shared s");
        tree.file("outside/secret.txt", "secret");
        std::vector<MountedStorage::Mount> mounts;
        mounts.push_back({"/archive", std::make_unique<LocalStorage>(tree.win("archive"))});
        mounts.push_back({"/data/shared/", std::make_unique<LocalStorage>(tree.win("shared"))});
        storage = std::make_unique<MountedStorage>(std::make_unique<LocalStorage>(tree.win("home")), std::move(mounts));
    }

    std::string read(const std::string& path)
    {
        Fault fault = Fault::FAILED;
        std::unique_ptr<FileReader> reader = storage->openRead(path, 0, fault);
        if (reader == nullptr) return "<" + std::string(faultName(fault)) + ">";
        std::string content;
        char block[64];
        for (int count; (count = reader->read(block, sizeof block)) > 0;) content.append(block, count);
        return content;
    }

    Fault write(const std::string& path, const std::string& content)
    {
        Fault fault = Fault::NONE;
        std::unique_ptr<FileWriter> writer = storage->openWrite(path, Storage::WriteMode::NEW, 0, fault);
        if (writer == nullptr) return fault;
        if (writer->write(content.data(), static_cast<int>(content.size())) != static_cast<int>(content.size()))
            return writer->fault();
        return writer->finish() ? Fault::NONE : writer->fault();
    }

    std::set<std::string> names(const std::string& path, std::set<std::string>* folders = nullptr)
    {
        std::set<std::string> found;
        Storage::Listed listed = Storage::Listed::NOTHING;
        std::unique_ptr<Listing> listing = storage->list(path, Storage::Facts::STATUS, listed);
        Entry entry;
        while (listing != nullptr && listing->next(entry)) {
            if (entry.name == "." || entry.name == "..") continue;
            found.insert(entry.name);
            if (folders != nullptr && entry.folder) folders->insert(entry.name);
        }
        return found;
    }

    TempTree tree;
    std::unique_ptr<MountedStorage> storage;
};

TEST_F(MountedStorageTest, EachPathReachesTheStorageItLiesIn)
{
    struct Case {
        const char* path;
        const char* content;
    };
    const Case cases[] = {
        {"/a.txt", "home a"},
        {"/archive/old/x.txt", "archived x"},
        {"archive/old/../old/x.txt", "archived x"},
        {"\\archive\\old\\x.txt", "archived x"},
        {"/data/shared/s.txt", "shared s"},
        {"/archive/hidden.txt", "<not found>"},
        // ".." from a mount's root steps back into the home, never above
        // the tree's root, and never out of a mount's own folder.
        {"/archive/../a.txt", "home a"},
        {"/archive/../../../a.txt", "home a"},
        {"/data/shared/../../archive/old/x.txt", "archived x"},
        {"/../outside/secret.txt", "<not found>"},
        {"/archive/../../outside/secret.txt", "<not found>"},
    };
    for (const Case& each : cases) EXPECT_EQ(read(each.path), each.content) << each.path;

    // Relative paths from a current folder inside a mount.
    ASSERT_TRUE(storage->changeFolder("/archive/old"));
    EXPECT_EQ(storage->currentFolder(), "/archive/old");
    EXPECT_EQ(read("x.txt"), "archived x");
    EXPECT_EQ(read("../../a.txt"), "home a");
    ASSERT_TRUE(storage->changeFolder(".."));
    EXPECT_EQ(storage->currentFolder(), "/archive");
    ASSERT_TRUE(storage->changeFolder(".."));
    EXPECT_EQ(storage->currentFolder(), "/");
    EXPECT_FALSE(storage->changeFolder("/archive/nothing"));
    EXPECT_EQ(storage->currentFolder(), "/");

    // Places are the tree's: rules and records name a mount's folders so.
    EXPECT_EQ(storage->placeOf("/archive/old/x.txt"), "/archive/old/x.txt");
    EXPECT_EQ(storage->placeOf("/archive"), "/archive");
    EXPECT_EQ(storage->placeOf("/data/shared/new.txt"), "/data/shared/new.txt");
    EXPECT_EQ(storage->placeOf("/a.txt"), "/a.txt");
    // Records name the mount's own folder on the disk.
    EXPECT_NE(storage->location("/archive/old/x.txt").find("archive"), std::string::npos);
    EXPECT_EQ(storage->location("/archive/old/x.txt").find("home"), std::string::npos);
    // ... and each storage turns its own locations into disk paths.
    const struct {
        const char* path;
        const char* onDisk;
    } places[] = {{"/archive/old/x.txt", "archive/old/x.txt"}, {"/data/shared/s.txt", "shared/s.txt"},
                  {"/a.txt", "home/a.txt"}, {"/archive", "archive"}};
    for (const auto& place : places)
        EXPECT_EQ(storage->diskPath(storage->location(place.path)), tree.posix(place.onDisk)) << place.path;
}

TEST_F(MountedStorageTest, ALinkInAMountLeadsNowhereOutsideIt)
{
    ASSERT_EQ(::symlink(tree.posix("outside").c_str(), tree.posix("archive/out").c_str()), 0);
    ASSERT_EQ(::symlink(tree.posix("home").c_str(), tree.posix("shared/home").c_str()), 0);
    // Refused, as the mount's own storage refuses a link that leads out.
    for (const char* path : {"/archive/out/secret.txt", "/data/shared/home/a.txt"}) {
        const std::string got = read(path);
        EXPECT_TRUE(got == "<not found>" || got == "<denied>") << path << ": " << got;
    }
    EXPECT_NE(write("/archive/out/made.txt", "x"), Fault::NONE);
    EXPECT_FALSE(std::filesystem::exists(tree.posix("outside/made.txt")));
    EXPECT_FALSE(storage->changeFolder("/archive/out"));
}

TEST_F(MountedStorageTest, ListingsShowMountPointsAsFoldersInTheirParents)
{
    std::set<std::string> folders;
    EXPECT_EQ(names("/", &folders), (std::set<std::string>{"a.txt", "archive", "data"}));
    EXPECT_TRUE(folders.count("archive"));
    folders.clear();
    EXPECT_EQ(names("/data", &folders), (std::set<std::string>{"shared"}));
    EXPECT_TRUE(folders.count("shared"));
    EXPECT_EQ(names("/archive"), (std::set<std::string>{"old"}));
    EXPECT_EQ(names("/data/shared"), (std::set<std::string>{"s.txt"}));

    Entry entry;
    Fault fault = Fault::NONE;
    ASSERT_TRUE(storage->stat("/data/shared", entry, Storage::Facts::STATUS, fault));
    EXPECT_EQ(entry.name, "shared");
    EXPECT_TRUE(entry.folder);
}

TEST_F(MountedStorageTest, MountPointsAreNeverRemovedOrMoved)
{
    const std::vector<std::string> held = {"/archive", "/archive/", "/data/shared", "/data", "archive/old/.."};
    for (const std::string& path : held) {
        EXPECT_EQ(storage->removeFolder(path), Fault::DENIED) << path;
        EXPECT_EQ(storage->remove(path), Fault::DENIED) << path;
        EXPECT_EQ(storage->rename(path, "/moved"), Fault::DENIED) << path;
    }
    EXPECT_EQ(storage->rename("/a.txt", "/archive"), Fault::DENIED);
    EXPECT_EQ(storage->renameOver("/a.txt", "/data/shared"), Fault::DENIED);
    EXPECT_EQ(storage->makeFolder("/archive"), Fault::EXISTS);
    EXPECT_TRUE(std::filesystem::is_directory(tree.posix("archive/old")));
    EXPECT_TRUE(std::filesystem::is_directory(tree.posix("home/data")));
    // Within a mount, its own entries move as any.
    EXPECT_EQ(storage->rename("/archive/old/x.txt", "/archive/x.txt"), Fault::NONE);
    EXPECT_EQ(read("/archive/x.txt"), "archived x");
}

TEST_F(MountedStorageTest, AMoveBetweenStoragesCopiesThenRemovesTheSource)
{
    EXPECT_EQ(storage->rename("/a.txt", "/archive/a.txt"), Fault::NONE);
    EXPECT_EQ(read("/archive/a.txt"), "home a");
    EXPECT_FALSE(std::filesystem::exists(tree.posix("home/a.txt")));
    EXPECT_EQ(tree.read("archive/a.txt"), "home a");

    EXPECT_EQ(storage->rename("/archive/a.txt", "/data/shared/a.txt"), Fault::NONE);
    EXPECT_EQ(tree.read("shared/a.txt"), "home a");
    EXPECT_FALSE(std::filesystem::exists(tree.posix("archive/a.txt")));

    // rename never replaces; renameOver does.
    ASSERT_EQ(write("/archive/s.txt", "older"), Fault::NONE);
    EXPECT_EQ(storage->rename("/data/shared/s.txt", "/archive/s.txt"), Fault::EXISTS);
    EXPECT_EQ(read("/data/shared/s.txt"), "shared s");
    EXPECT_EQ(storage->renameOver("/data/shared/s.txt", "/archive/s.txt"), Fault::NONE);
    EXPECT_EQ(read("/archive/s.txt"), "shared s");
    EXPECT_EQ(read("/data/shared/s.txt"), "<not found>");

    // A folder moves within its own storage only, and stays.
    EXPECT_EQ(storage->rename("/archive/old", "/old"), Fault::UNSUPPORTED);
    EXPECT_FALSE(storage->lastRefusal().empty());
    EXPECT_TRUE(std::filesystem::exists(tree.posix("archive/old/x.txt")));
}

TEST_F(MountedStorageTest, ACopyThatCannotBeWrittenLeavesTheSourceAndNoPart)
{
    // The target's folder is not there, or is a file: the copy fails at
    // its open, before anything is read or removed.
    tree.file("shared/plain", "p");
    for (const char* target : {"/data/shared/missing/a.txt", "/data/shared/plain/a.txt"}) {
        EXPECT_NE(storage->rename("/a.txt", target), Fault::NONE) << target;
        EXPECT_EQ(tree.read("home/a.txt"), "home a") << target;
    }
    EXPECT_FALSE(std::filesystem::exists(tree.posix("shared/missing")));
    EXPECT_EQ(tree.read("shared/plain"), "p");
    // Onto a folder of the target's name, even replacing: nothing moves.
    tree.dir("archive/taken");
    EXPECT_EQ(storage->renameOver("/a.txt", "/archive/taken"), Fault::EXISTS);
    EXPECT_EQ(tree.read("home/a.txt"), "home a");
}

// The guard a session sets judges a mount's places as the tree's.
class Recorder : public PlaceGuard {
public:
    bool admits(const std::string& place, Use) const override
    {
        asked.push_back(place);
        return place.rfind("/archive/old", 0) != 0;
    }
    mutable std::vector<std::string> asked;
};

TEST_F(MountedStorageTest, TheGuardJudgesAMountsPlacesAsTheTreesOwn)
{
    auto guard = std::make_shared<Recorder>();
    storage->setGuard(guard);
    EXPECT_EQ(read("/archive/old/x.txt"), "<denied>");
    EXPECT_NE(std::find(guard->asked.begin(), guard->asked.end(), "/archive/old/x.txt"), guard->asked.end());
    EXPECT_EQ(read("/data/shared/s.txt"), "shared s");
}

// A local folder that answers as a storage keeping whole files only (what
// an object store says of itself), so that what the tree tells of a path can
// be told apart from what its home can do.
class WholeFilesStorage : public LocalStorage {
public:
    using LocalStorage::LocalStorage;
    Capabilities capabilities() const override
    {
        Capabilities can;
        can.times = true;
        return can;
    }
};

TEST(MountedCapabilities, EachPathIsAnsweredByTheStorageItLeadsTo)
{
    TempTree tree;
    tree.dir("home/docs");
    tree.dir("bucket");
    tree.dir("local");
    std::vector<MountedStorage::Mount> mounts;
    mounts.push_back({"/archive", std::make_unique<WholeFilesStorage>(tree.win("bucket"))});
    mounts.push_back({"/archive/deep", std::make_unique<LocalStorage>(tree.win("local"))});
    MountedStorage storage(std::make_unique<LocalStorage>(tree.win("home")), std::move(mounts));
    const Storage::Capabilities all = Storage::Capabilities::all();
    const Storage::Capabilities whole = WholeFilesStorage(tree.win("bucket")).capabilities();
    ASSERT_FALSE(whole == all);

    struct Case {
        const char* path;
        bool home;  // all a local disk can; else what whole files allow
    };
    const Case cases[] = {
        {"/", true},
        {"/docs/a.txt", true},
        {"/archives/a.txt", true},  // a name that only begins as the mount's
        {"/archive", false},
        {"/archive/", false},
        {"/archive/in/a.txt", false},
        {"\\archive\\in\\a.txt", false},
        {"/docs/../archive/a.txt", false},
        {"/archive/../docs/a.txt", true},
        {"/archive/deep/a.txt", true},  // the deeper mount is a local folder
        {"docs/a.txt", true},           // relative: from the current folder "/"
    };
    for (const Case& each : cases)
        EXPECT_TRUE(storage.capabilitiesAt(each.path) == (each.home ? all : whole)) << each.path;

    // Relative paths are taken from the current folder, which may be the
    // mount's.
    ASSERT_TRUE(storage.changeFolder("/archive"));
    EXPECT_TRUE(storage.capabilitiesAt("a.txt") == whole);
    EXPECT_TRUE(storage.capabilitiesAt("../docs/a.txt") == all);

    // Offered before a path: what any storage of the tree can do; the home
    // alone is counted again at a login.
    EXPECT_TRUE(storage.capabilities() == all);
    std::vector<MountedStorage::Mount> bucketOnly;
    bucketOnly.push_back({"/archive", std::make_unique<LocalStorage>(tree.win("local"))});
    MountedStorage overBucket(std::make_unique<WholeFilesStorage>(tree.win("bucket")), std::move(bucketOnly));
    EXPECT_TRUE(overBucket.capabilities().append);
    EXPECT_TRUE(overBucket.capabilities().folderRename);
    EXPECT_FALSE(overBucket.capabilities().recount);
    EXPECT_TRUE(overBucket.capabilitiesAt("/a.txt") == whole);
    EXPECT_TRUE(overBucket.capabilitiesAt("/archive/a.txt") == all);
}

TEST(MountPath, OnlyAFolderBelowTheRootIsAMountPoint)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {
        {"/archive", "/archive"}, {"/a//b/", "/a/b"}, {"/", ""},        {"", ""},
        {"archive", ""},          {"/a/../b", ""},    {"/a/./b", ""},   {"/a\\b", ""},
    };
    for (const Case& each : cases) EXPECT_EQ(MountedStorage::mountPath(each.given), each.kept) << each.given;
}

}  // namespace
