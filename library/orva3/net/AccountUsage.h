#pragma once
// What an account's home holds (bytes and files) against its quota, shared
// by every session of the account: counted when the account's first session
// logs in (measure), then kept current by each upload, delete and rename as
// it happens. The quota's limits come from the account (0: none).
//
// Threads: any session thread; one lock over the counts.
#include <cstdint>
#include <mutex>

namespace orva3::net {

class AccountUsage {
public:
    struct Counts {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
    };

    void setQuota(std::int64_t bytes, std::int64_t files);
    Counts getQuota() const;
    // The counts, and whether they were ever counted.
    Counts getUsage() const;
    bool isCounted() const;
    void setUsage(Counts counts);
    // A change of what the home holds (negative: it holds less); the counts
    // never go below 0.
    void add(std::int64_t bytes, std::int64_t files);

    // Bytes an upload may still write when replacing (or adding to) a file
    // that holds `replaced` bytes: INT64_MAX without a byte quota, 0 when
    // the home is full.
    std::int64_t roomFor(std::int64_t replaced) const;
    // A new file would pass the file quota.
    bool filesFull() const;

private:
    mutable std::mutex lock;
    Counts quota;
    Counts usage;
    bool counted = false;
};

}  // namespace orva3::net
