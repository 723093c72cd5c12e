// STOR on a site whose store keeps the quota's counts: the site's answer
// (room, no room, or none: the store away) decides the reply before the
// 150, and a store that cannot be asked is never told as a full quota.
#include "ServerFtpThreadFixture.h"

#include <optional>

using namespace session_test;

namespace {

// The site's ledger in memory: room under the quota, or no answer.
class SiteLedger : public orva3::session::UsageLedger {
public:
    std::optional<Counts> take(Counts wanted, Counts quota, Counts& site) override
    {
        std::lock_guard<std::mutex> guard(lock);
        site = usage;
        if (!reachable) return std::nullopt;
        const std::int64_t room = std::max<std::int64_t>(quota.bytes - usage.bytes - held, 0);
        const Counts got{std::min(wanted.bytes, room), wanted.files};
        held += got.bytes;
        return got;
    }
    void settle(Counts back, Counts change) override
    {
        std::lock_guard<std::mutex> guard(lock);
        held -= back.bytes;
        usage.bytes += change.bytes;
        usage.files += change.files;
    }
    bool read(Counts& site) override
    {
        std::lock_guard<std::mutex> guard(lock);
        site = usage;
        return reachable;
    }
    void write(Counts counts) override
    {
        std::lock_guard<std::mutex> guard(lock);
        usage = counts;
    }

    std::mutex lock;
    bool reachable = true;
    Counts usage;
    std::int64_t held = 0;
};

}  // namespace

TEST_F(ServerFtpThreadTest, StorIsRefusedAsTheStoreAwayNotAsTheQuotaWhenTheSiteCannotBeAsked) {
    constexpr std::int64_t QUOTA = 1024 * 1024;
    const struct {
        const char* name;
        std::int64_t used;  // the site's usage of the quota
        bool reachable;
        std::string reply;  // before any 150 ("": the upload is taken)
    } cases[] = {
        {"room", 0, true, ""},
        {"no room", QUOTA, true, "552 Requested file action aborted."},
        {"could not ask", 0, false,
         "451 Requested action aborted. Local error in processing: the store cannot be reached."},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ledger = std::make_shared<SiteLedger>();
        ledger->usage = {c.used, 0};
        ledger->reachable = c.reachable;
        const auto usage = std::make_shared<orva3::session::AccountUsage>();
        usage->setQuota(QUOTA, 0);
        usage->setLedger(ledger);
        {
            std::lock_guard<std::mutex> guard(server.hooks.lock);
            server.hooks.usage = usage;
        }
        auto client = loggedInClient();
        ASSERT_EQ(OKAY, client->ask("TYPE I"));
        const std::string name = "up" + std::to_string(index++) + ".bin";
        const int data = client->passive();
        ASSERT_GE(data, 0);
        client->send("STOR " + name);
        if (c.reply.empty()) {
            EXPECT_EQ("150 Opening BINARY mode data connection for " + name + ".", client->line());
            sendAll(data, "bytes");
            ::close(data);
            EXPECT_EQ(COMPLETE, client->line());
            EXPECT_EQ("bytes", root.read(name));
            continue;
        }
        EXPECT_EQ(c.reply, client->line());
        ::close(data);
        EXPECT_FALSE(std::filesystem::exists(root.path(name))) << "nothing is made";
        // The session goes on, and the same upload is taken once the site answers.
        if (!c.reachable) {
            {
                std::lock_guard<std::mutex> guard(ledger->lock);
                ledger->reachable = true;
            }
            const int again = client->passive();
            client->send("STOR " + name);
            EXPECT_EQ("150 Opening BINARY mode data connection for " + name + ".", client->line());
            sendAll(again, "later");
            ::close(again);
            EXPECT_EQ(COMPLETE, client->line());
            EXPECT_EQ("later", root.read(name));
        }
    }
}
