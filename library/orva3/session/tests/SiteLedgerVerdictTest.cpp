// On a site the quota's room comes from the store the servers share: what
// its ledger answers decides the session's verdict and the upload's stop,
// and a store that does not answer is told apart from a quota that is full
// (room, no room, could not ask), before the upload and mid-way, for a
// stream and for whole writes. What is kept of a cut upload is the same
// either way. A real file on the local disk; the ledger in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "../../file/tests/TempTree.h"
#include "orva3/session/AccountUsage.h"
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

// The site's ledger: room under the quota, or no answer at all.
class Ledger : public orva3::session::UsageLedger {
public:
    std::optional<Counts> take(Counts wanted, Counts quota, Counts& site) override
    {
        site = usage;
        if (!reachable) return std::nullopt;
        const std::int64_t room = std::max<std::int64_t>(quota.bytes - usage.bytes - held, 0);
        const Counts got{std::min(wanted.bytes, room), wanted.files};
        held += got.bytes;
        return got;
    }
    void settle(Counts back, Counts change) override
    {
        held -= back.bytes;
        usage.bytes += change.bytes;
        usage.files += change.files;
    }
    bool read(Counts& site) override
    {
        site = usage;
        return reachable;
    }
    void write(Counts counts) override { usage = counts; }

    bool reachable = true;
    Counts usage;
    std::int64_t held = 0;
};

enum class Site { ROOM, NO_ROOM, AWAY };

constexpr std::int64_t QUOTA = 4 * AccountUsage::LEDGER_CHUNK;

class SiteLedgerVerdictTest : public ::testing::Test {
protected:
    SiteLedgerVerdictTest() { tree.dir("home"); }

    // A session of an account whose site holds used bytes of its quota.
    std::unique_ptr<SessionFiles> sessionOn(std::int64_t used)
    {
        ledger = std::make_shared<Ledger>();
        ledger->usage = {used, 0};
        usage = std::make_shared<AccountUsage>();
        usage->setQuota(QUOTA, 0);
        usage->setLedger(ledger);
        auto files = std::make_unique<SessionFiles>(std::make_unique<LocalStorage>(tree.win("home")));
        SessionPolicy policy;
        policy.usage = usage;
        files->setPolicy(std::move(policy));
        return files;
    }

    TempTree tree;
    std::shared_ptr<Ledger> ledger;
    std::shared_ptr<AccountUsage> usage;
};

}  // namespace

// The one home a session of a site-wide account may move into.
class OneHome : public orva3::session::AccountUsages {
public:
    std::vector<std::shared_ptr<AccountUsage>> homesAmong(const std::vector<orva3::storage::FolderKey>& folders) override
    {
        for (const orva3::storage::FolderKey& folder : folders)
            if (home->isHome(folder)) return {home};
        return {};
    }
    std::shared_ptr<AccountUsage> home;
};

// Before anything is made: the verdict every protocol maps (FTP 552 / 451,
// SFTP's quota / failure, WebDAV 507 / 503).
TEST_F(SiteLedgerVerdictTest, AnUploadIsRefusedAsTheStoreAwayNotAsTheQuotaWhenTheLedgerDoesNotAnswer)
{
    const struct {
        const char* name;
        Site site;
        SessionFiles::Verdict verdict;
        Fault fault;
    } cases[] = {
        {"room", Site::ROOM, SessionFiles::Verdict::DONE, Fault::NONE},
        {"no room", Site::NO_ROOM, SessionFiles::Verdict::BYTES_FULL, Fault::NONE},
        {"could not ask", Site::AWAY, SessionFiles::Verdict::UNAVAILABLE, Fault::UNAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto files = sessionOn(c.site == Site::NO_ROOM ? QUOTA : 0);
        ledger->reachable = c.site != Site::AWAY;
        std::unique_ptr<SessionFiles::Upload> upload;
        const SessionFiles::Answer started = files->startUpload("/new.bin", false, 0, -1, upload);
        EXPECT_EQ(c.verdict, started.verdict);
        EXPECT_EQ(c.fault, started.fault);
        EXPECT_EQ(c.site == Site::NO_ROOM, started.quotaFull());
        EXPECT_EQ(c.site == Site::ROOM, upload != nullptr);
        upload.reset();
        EXPECT_EQ(0, usage->getReserved().bytes) << "nothing stays held";
        EXPECT_EQ(-1, files->storage().entrySize("/new.bin")) << "nothing is made";
    }
    // The store back: the same upload is taken.
    const auto files = sessionOn(0);
    ledger->reachable = false;
    std::unique_ptr<SessionFiles::Upload> upload;
    ASSERT_EQ(SessionFiles::Verdict::UNAVAILABLE, files->startUpload("/new.bin", false, 0, -1, upload).verdict);
    ledger->reachable = true;
    EXPECT_TRUE(files->startUpload("/new.bin", false, 0, -1, upload).done());
}

// Mid-way: the upload holds a chunk of the site's room; past it the ledger
// is asked again. A stream keeps what fit either way; whole writes write
// nothing of the refused one.
TEST_F(SiteLedgerVerdictTest, AnUploadCutMidWayByTheStoreGoingAwayStopsAsSuchAndKeepsWhatTheQuotaWouldKeep)
{
    const struct {
        const char* name;
        Site site;
        UploadLoop::Stop stop;
        Fault fault;
    } cases[] = {
        {"room", Site::ROOM, UploadLoop::Stop::NONE, Fault::NONE},
        {"no room", Site::NO_ROOM, UploadLoop::Stop::LIMIT, Fault::LIMIT},
        {"could not ask", Site::AWAY, UploadLoop::Stop::UNAVAILABLE, Fault::UNAVAILABLE},
    };
    constexpr std::int64_t CHUNK = AccountUsage::LEDGER_CHUNK;
    const std::string block(static_cast<std::size_t>(CHUNK), 'x');
    int index = 0;
    for (const bool whole : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (whole ? ", whole writes" : ", a stream"));
            // No room: the site has one chunk left, which the upload takes first.
            const auto files = sessionOn(c.site == Site::NO_ROOM ? QUOTA - CHUNK : 0);
            const std::string path = "/up" + std::to_string(index++) + ".bin";
            std::unique_ptr<SessionFiles::Upload> upload;
            ASSERT_TRUE(files->startUpload(path, false, 0, -1, upload).done());
            Fault fault = Fault::NONE;
            auto writer = files->storage().openWrite(path, Storage::WriteMode::NEW, 0, fault);
            ASSERT_NE(nullptr, writer);
            UploadLoop loop(*writer, upload.get());
            // The first chunk comes from the ledger; then the store goes (or not).
            ASSERT_TRUE((whole ? loop.reserveWhole(CHUNK) : loop.write(block.data(), CHUNK)).ok());
            if (whole) {
                ASSERT_TRUE(loop.writeWhole(0, block.data(), CHUNK).ok());
            }
            ledger->reachable = c.site != Site::AWAY;
            UploadLoop::Step step;
            if (whole) {
                step = loop.reserveWhole(CHUNK);
                if (step.ok()) step = loop.writeWhole(CHUNK, block.data(), CHUNK);
            } else {
                step = loop.write(block.data(), CHUNK);
            }
            EXPECT_EQ(c.stop, step.stop);
            EXPECT_EQ(c.fault, step.fault);
            const std::int64_t kept = c.site == Site::ROOM ? 2 * CHUNK : CHUNK;
            EXPECT_EQ(kept, loop.stored());
            EXPECT_TRUE(UploadLoop::finish(*writer, step.ok()).ok());
            writer.reset();
            UploadLoop::settle(upload.get());
            EXPECT_EQ(kept, files->storage().fileSize(path)) << "what was written stays, as the quota's stop keeps it";
            EXPECT_EQ(0, usage->getReserved().bytes);
            // Once the store is back, what changed meanwhile is the ledger's too.
            ledger->reachable = true;
            EXPECT_EQ(0, ledger->held) << "no room stays held on the site";
        }
    }
}

// A rename into another account's home takes room there as an upload does:
// with the site's store away it is refused as that, never as that home's
// full quota, and the file stays where it was.
TEST_F(SiteLedgerVerdictTest, AMoveIntoAHomeIsRefusedAsTheStoreAwayNotAsTheQuotaWhenTheLedgerDoesNotAnswer)
{
    const struct {
        const char* name;
        Site site;
        std::int64_t fileQuota;
        SessionFiles::Verdict verdict;
    } cases[] = {
        {"room", Site::ROOM, 0, SessionFiles::Verdict::DONE},
        {"no room", Site::NO_ROOM, 0, SessionFiles::Verdict::BYTES_FULL},
        {"could not ask", Site::AWAY, 0, SessionFiles::Verdict::UNAVAILABLE},
        // With a file quota the entry's place is asked of the store first.
        {"could not ask, files counted", Site::AWAY, 10, SessionFiles::Verdict::UNAVAILABLE},
    };
    tree.dir("home/bob");
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "moved" + std::to_string(index++) + ".bin";
        tree.file("home/" + name, std::string(1000, 'm'));
        // The mover is counted nowhere; bob's home is counted on the site.
        auto files = std::make_unique<SessionFiles>(std::make_unique<LocalStorage>(tree.win("home")));
        ledger = std::make_shared<Ledger>();
        ledger->usage = {c.site == Site::NO_ROOM ? QUOTA - 500 : 0, 0};
        OneHome homes;
        homes.home = std::make_shared<AccountUsage>();
        homes.home->setQuota(QUOTA, c.fileQuota);
        homes.home->setHome(files->storage().holdingFolders("/bob/" + name).front());
        homes.home->setLedger(ledger);
        SessionPolicy policy;
        policy.homes = &homes;
        files->setPolicy(std::move(policy));
        ledger->reachable = c.site != Site::AWAY;

        const SessionFiles::Answer moved = files->rename("/" + name, "/bob/" + name);
        EXPECT_EQ(c.verdict, moved.verdict);
        EXPECT_EQ(c.site == Site::NO_ROOM, moved.quotaFull());
        EXPECT_EQ(c.site == Site::AWAY ? Fault::UNAVAILABLE : Fault::NONE, moved.fault);
        const bool done = c.site == Site::ROOM;
        EXPECT_EQ(done ? -1 : 1000, files->storage().entrySize("/" + name));
        EXPECT_EQ(done ? 1000 : -1, files->storage().entrySize("/bob/" + name));
        EXPECT_EQ(0, homes.home->getReserved().bytes) << "nothing stays held";
        ledger->reachable = true;
        EXPECT_EQ(0, ledger->held) << "nor on the site";
        EXPECT_EQ(done ? 1000 : (c.site == Site::NO_ROOM ? QUOTA - 500 : 0), ledger->usage.bytes);
    }
}
