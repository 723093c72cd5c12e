// A transfer's end as /metrics counts it: each count in the series of its
// own listener, command, result and direction, however the transfers before
// it on the thread were labelled, and no series shown before it counted.
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../FtpMetrics.h"
#include "orva3/net/TransferPace.h"

namespace {

struct Ended {
    const char* listener;
    const char* command;
    bool completed;
    std::int64_t bytes;
};

std::int64_t sum(const char* name, const MetricsRegistry::Labels& having)
{
    return FtpMetrics::registry().sum(name, having);
}

// Whether the exposition shows a series of the family carrying both texts.
bool shown(const std::string& family, const std::string& listener, const std::string& other)
{
    std::istringstream lines(FtpMetrics::registry().exposition());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(family + "{", 0) == 0 && line.find("\"" + listener + "\"") != std::string::npos &&
            line.find("\"" + other + "\"") != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(FtpMetrics, ATransfersEndCountsInTheSeriesOfItsOwnLabels)
{
    const Ended ended[] = {
        {"m-a", "RETR", true, 10}, {"m-a", "RETR", false, 5}, {"m-a", "STOR", true, 0},
        {"m-b", "RETR", true, 7},  {"m-a", "RETR", true, 1},  {"m-a", "APPE", false, 0},
    };
    for (const Ended& each : ended) FtpMetrics::transfer(each.listener, each.command, each.completed, each.bytes);
    // Another thread's ends count in the same series.
    std::thread([] { FtpMetrics::transfer("m-a", "RETR", true, 4); }).join();

    const struct {
        const char* listener;
        const char* command;
        const char* result;
        std::int64_t count;
    } transfers[] = {
        {"m-a", "RETR", "ok", 3}, {"m-a", "RETR", "failed", 1}, {"m-a", "STOR", "ok", 1},
        {"m-b", "RETR", "ok", 1}, {"m-a", "APPE", "failed", 1}, {"m-b", "RETR", "failed", 0},
    };
    for (const auto& c : transfers)
        EXPECT_EQ(c.count, sum("orva_ftpd_transfers_total",
                               {{"listener", c.listener}, {"command", c.command}, {"result", c.result}}))
            << c.listener << " " << c.command << " " << c.result;
    EXPECT_EQ(20, sum("orva_ftpd_transferred_bytes_total", {{"listener", "m-a"}, {"direction", "out"}}));
    EXPECT_EQ(7, sum("orva_ftpd_transferred_bytes_total", {{"listener", "m-b"}, {"direction", "out"}}));
    EXPECT_EQ(3, sum("orva_ftpd_transferred_files_total", {{"listener", "m-a"}, {"direction", "out"}}));
    EXPECT_EQ(1, sum("orva_ftpd_transferred_files_total", {{"listener", "m-a"}, {"direction", "in"}}));

    // Nothing moved in, nothing failed on m-b: no such series is shown.
    EXPECT_FALSE(shown("orva_ftpd_transferred_bytes_total", "m-a", "in"));
    EXPECT_FALSE(shown("orva_ftpd_transfers_total", "m-b", "failed"));
    EXPECT_TRUE(shown("orva_ftpd_transfers_total", "m-a", "failed"));
}

// Bytes count as each chunk moves, before any transfer ends: every
// transfer's pace adds what it takes, from any thread, each direction apart,
// and /metrics shows the sums.
TEST(FtpMetrics, BytesCountAsTheyMoveBeforeATransferEnds)
{
    const std::int64_t inBefore = FtpMetrics::movedBytes(true), outBefore = FtpMetrics::movedBytes(false);
    std::vector<std::thread> transfers;
    for (int t = 0; t < 4; ++t)
        transfers.emplace_back([t] {
            orva3::net::TransferPace pace(nullptr, t % 2 == 0);
            for (int chunk = 0; chunk < 1000; ++chunk) pace.take(100);
        });
    for (std::thread& each : transfers) each.join();
    EXPECT_EQ(inBefore + 200000, FtpMetrics::movedBytes(true));
    EXPECT_EQ(outBefore + 200000, FtpMetrics::movedBytes(false));

    const std::string shownIn = "orva_ftpd_moved_bytes_total{direction=\"in\"} " + std::to_string(FtpMetrics::movedBytes(true));
    EXPECT_NE(std::string::npos, FtpMetrics::registry().exposition().find(shownIn));
}
