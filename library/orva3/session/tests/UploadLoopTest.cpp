// One upload's writes through the loop every protocol uses: room taken
// before each block, the upload stopped at the quota or at its byte limit,
// a writer's failure told, and the hold settled with what the file then
// holds, whichever way the upload ended. A real file on the local disk; a
// writer fails for real at the process's file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "../../file/tests/TempTree.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/session/UploadLoop.h"
#include "orva3/storage/LocalStorage.h"

using orva3::file::testing::TempTree;
using orva3::session::AccountUsage;
using orva3::session::SessionFiles;
using orva3::session::SessionPolicy;
using orva3::session::UploadLoop;
using orva3::storage::Fault;
using orva3::storage::LocalStorage;
using orva3::storage::Storage;

namespace {

// The process may write no file past this many bytes while it stands: a
// write beyond fails (EFBIG) as a full disk's would, its signal ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit before_{};
    void (*oldHandler_)(int) = nullptr;
};

struct Case {
    const char* name;
    std::int64_t quota;       // the account's byte quota (0: none)
    std::int64_t used;        // what the home held before
    std::int64_t byteLimit;   // the upload's bound (negative: none)
    int blocks;               // blocks of BLOCK bytes the client sends
    rlim_t failAt;            // the file-size limit (0: none)
    int cutAfter;             // the client goes after this many blocks (-1: sends all, ends well)
    UploadLoop::Stop stop;    // how the writing stopped
    std::int64_t stored;      // the bytes stored, and what the file holds
    std::int64_t counted;     // the home's bytes after the settling
};

constexpr int BLOCK = 4;

class UploadLoopTest : public ::testing::Test {
protected:
    UploadLoopTest() { tree.dir("home"); }

    std::unique_ptr<SessionFiles> filesWith(std::shared_ptr<AccountUsage> usage)
    {
        auto files = std::make_unique<SessionFiles>(std::make_unique<LocalStorage>(tree.win("home")));
        SessionPolicy policy;
        policy.usage = std::move(usage);
        files->setPolicy(std::move(policy));
        return files;
    }

    TempTree tree;
};

}  // namespace

TEST_F(UploadLoopTest, EachEndSettlesTheHoldWithWhatTheFileHolds)
{
    const std::vector<Case> cases = {
        {"fits", 100, 10, -1, 3, 0, -1, UploadLoop::Stop::NONE, 12, 22},
        {"stops at the quota", 20, 10, -1, 5, 0, -1, UploadLoop::Stop::LIMIT, 10, 20},
        {"stops at the quota on a block's edge", 18, 10, -1, 5, 0, -1, UploadLoop::Stop::LIMIT, 8, 18},
        {"stops at the byte limit", 100, 10, 6, 5, 0, -1, UploadLoop::Stop::LIMIT, 6, 16},
        {"stops at the byte limit without a quota", 0, 0, 6, 5, 0, -1, UploadLoop::Stop::LIMIT, 6, 6},
        {"the writer fails mid-way", 100, 10, -1, 5, 8, -1, UploadLoop::Stop::FAILED, 8, 18},
        {"the client cuts", 100, 10, -1, 5, 0, 2, UploadLoop::Stop::NONE, 8, 18},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto usage = std::make_shared<AccountUsage>();
        usage->setQuota(c.quota, 0);
        usage->setUsage({c.used, 0});
        const auto files = filesWith(usage);
        const std::string path = "/up" + std::to_string(index++) + ".bin";
        std::int64_t existing = -1;
        files->uploadOperation(path, false, 0, existing);
        std::unique_ptr<SessionFiles::Upload> upload;
        ASSERT_TRUE(files->startUpload(path, false, 0, existing, upload).done());
        Fault fault = Fault::NONE;
        auto writer = files->storage().openWrite(path, Storage::WriteMode::NEW, 0, fault);
        ASSERT_NE(nullptr, writer);

        UploadLoop::Step last;
        bool endedWell = true;
        {
            std::unique_ptr<FileSizeLimit> limit = c.failAt > 0 ? std::make_unique<FileSizeLimit>(c.failAt) : nullptr;
            UploadLoop loop(*writer, upload.get(), c.byteLimit);
            for (int block = 0; block < c.blocks; ++block) {
                if (block == c.cutAfter) {
                    endedWell = false;
                    break;
                }
                last = loop.write("abcd", BLOCK);
                if (!last.ok()) {
                    endedWell = false;
                    break;
                }
            }
            EXPECT_EQ(c.stored, loop.stored());
        }
        EXPECT_EQ(c.stop, last.stop);
        if (c.stop == UploadLoop::Stop::LIMIT) {
            EXPECT_EQ(Fault::LIMIT, last.fault);
        }
        if (c.stop == UploadLoop::Stop::FAILED) {
            EXPECT_NE(Fault::NONE, last.fault);
        }
        EXPECT_TRUE(UploadLoop::finish(*writer, endedWell).ok());
        writer.reset();
        UploadLoop::settle(upload.get());
        EXPECT_EQ(c.stored, files->storage().fileSize(path));
        EXPECT_EQ(c.counted, usage->getUsage().bytes);
        EXPECT_EQ(1, usage->getUsage().files);
        EXPECT_EQ(0, usage->getReserved().bytes);
        EXPECT_EQ(0, usage->getReserved().files);
    }
}

TEST_F(UploadLoopTest, AReplacingUploadWritesIntoWhatItFreesAndCountsTheDifference)
{
    tree.file("home/old.bin", "0123456789");
    auto usage = std::make_shared<AccountUsage>();
    // The home is full: only what the replaced file frees makes room.
    usage->setQuota(10, 0);
    usage->setUsage({10, 1});
    const auto files = filesWith(usage);
    std::int64_t existing = -1;
    files->uploadOperation("/old.bin", false, 0, existing);
    std::unique_ptr<SessionFiles::Upload> upload;
    ASSERT_TRUE(files->startUpload("/old.bin", false, 0, existing, upload).done());
    Fault fault = Fault::NONE;
    auto writer = files->storage().openWrite("/old.bin", Storage::WriteMode::REPLACE, 0, fault);
    ASSERT_NE(nullptr, writer);
    UploadLoop loop(*writer, upload.get());
    EXPECT_TRUE(loop.write("abcd", 4).ok());
    const UploadLoop::Step step = loop.write("abcdefgh", 8);
    EXPECT_EQ(UploadLoop::Stop::LIMIT, step.stop);
    EXPECT_EQ(6, step.written);
    EXPECT_TRUE(UploadLoop::finish(*writer, false).ok());
    writer.reset();
    UploadLoop::settle(upload.get());
    EXPECT_EQ(10, usage->getUsage().bytes);
    EXPECT_EQ(1, usage->getUsage().files);
    EXPECT_EQ(0, usage->getReserved().bytes);
}

TEST_F(UploadLoopTest, AWholeWriteTakesRoomForWhatGrowsTheFileOrWritesNothing)
{
    auto usage = std::make_shared<AccountUsage>();
    usage->setQuota(10, 0);
    usage->setUsage({4, 0});
    const auto files = filesWith(usage);
    std::unique_ptr<SessionFiles::Upload> upload;
    ASSERT_TRUE(files->startUpload("/w.bin", false, 0, -1, upload).done());
    Fault fault = Fault::NONE;
    auto writer = files->storage().openWrite("/w.bin", Storage::WriteMode::NEW, 0, fault);
    ASSERT_NE(nullptr, writer);
    UploadLoop loop(*writer, upload.get());
    // Four bytes fit; eight more do not, and nothing of them is written.
    ASSERT_TRUE(loop.reserveWhole(4).ok());
    ASSERT_TRUE(loop.writeWhole(0, "abcd", 4).ok());
    const UploadLoop::Step refused = loop.reserveWhole(8);
    EXPECT_EQ(UploadLoop::Stop::LIMIT, refused.stop);
    EXPECT_EQ(Fault::LIMIT, refused.fault);
    EXPECT_EQ(4, writer->size());
    // A write within the file takes no room; the two bytes granted to the
    // refused write serve the next one.
    EXPECT_TRUE(loop.writeWhole(0, "ABCD", 4).ok());
    ASSERT_TRUE(loop.reserveWhole(2).ok());
    EXPECT_EQ(6, usage->getReserved().bytes);
    ASSERT_TRUE(loop.writeWhole(4, "ef", 2).ok());
    EXPECT_EQ(UploadLoop::Stop::LIMIT, loop.reserveWhole(1).stop);
    EXPECT_TRUE(UploadLoop::finish(*writer, true).ok());
    writer.reset();
    UploadLoop::settle(upload.get());
    EXPECT_EQ(10, usage->getUsage().bytes);
    EXPECT_EQ(0, usage->getReserved().bytes);
    EXPECT_EQ("ABCDef", tree.read("home/w.bin"));
}
