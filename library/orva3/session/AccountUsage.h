#pragma once
// What an account's home holds (the bytes of its files, and its files; a
// folder counts as none) against its quota, shared by every session of the
// account: counted when the account's first session logs in (measure), then
// kept exact by each operation that changes it. An operation that adds (an
// upload, a file moved in) first reserves its room (QuotaReservation) and
// settles, when it ends, with what it left; what is reserved counts as
// used meanwhile, so operations running at once never pass the quota
// together. The quota's limits come from the account (0: none).
//
// The home's key (the storage's FolderKey of its root, set at the login)
// tells which account a folder below another account's home belongs to
// (AccountUsages): a file moved into it counts there.
//
// On a site of several servers the counts are the site's (a UsageLedger,
// the store they share): this object then takes room from the ledger in
// chunks (what it was granted and no operation holds yet is its pool, given
// back when no operation of the account runs here), settles every change
// with it and shows the site's usage as the ledger last told it. Without
// the ledger's answer (the store away) only the pool is handed out, and
// what it cannot cover is told apart from a quota that is full: the room
// may be there, this server could not ask for it.
//
// Threads: any session thread; one lock over the counts, held while the
// ledger is asked (which never calls back).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "orva3/storage/FolderKey.h"

namespace orva3::session {

class UsageLedger;

class AccountUsage {
public:
    struct Counts {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
    };

    void setQuota(std::int64_t bytes, std::int64_t files);
    Counts getQuota() const;
    // The counts, and whether they were ever counted (on a site: the
    // site's count read now, when it can be).
    Counts getUsage() const;
    bool isCounted();
    void setUsage(Counts counts);
    // A measure of the home stands only when nothing of the account ran
    // while it was taken: an upload under way is on the disk in part and
    // is added again when it settles. The mark is taken before the measure;
    // setMeasured keeps the counts as they were (false) when an operation
    // held room or changed the counts since.
    std::uint64_t measureMark() const;
    bool setMeasured(std::uint64_t mark, Counts counts);
    // A change of what the home holds (negative: it holds less); the counts
    // never go below 0.
    void add(std::int64_t bytes, std::int64_t files);

    // Room now held by operations that have not ended.
    Counts getReserved() const;
    // Takes up to wanted of the room left (each of bytes and files; what a
    // count without a quota wants is always granted) and holds it as
    // reserved: the part granted. unreached (when given) is set when the
    // part granted is short because the site's ledger could not be asked
    // for more, and cleared otherwise.
    Counts reserve(Counts wanted, bool* unreached = nullptr);
    // An operation ends: the room it reserved is given back and what it
    // changed is added.
    void settle(Counts reserved, Counts change);

    // Bytes an upload may still write when replacing (or adding to) a file
    // that holds `replaced` bytes: INT64_MAX without a byte quota, 0 when
    // the home is full (on a site: what this server holds or could take now;
    // unreached, as reserve's, tells a 0 of a ledger that did not answer).
    std::int64_t roomFor(std::int64_t replaced, bool* unreached = nullptr);
    // A new entry would pass the file quota.
    bool filesFull(bool* unreached = nullptr);

    // The site's ledger of the account's counts (null: this process keeps
    // them alone).
    void setLedger(std::shared_ptr<UsageLedger> ledger);
    bool hasLedger() const;
    // The room a ledger asks for at once: one grant serves many blocks.
    static constexpr std::int64_t LEDGER_CHUNK = 256 * 1024;

    // The home's folder by its key (empty: not known, no folder is it).
    void setHome(storage::FolderKey folder);
    bool isHome(const storage::FolderKey& folder) const;

private:
    Counts roomLeft() const;
    // The counts measured or set (under the lock).
    void setCounted(Counts counts);
    // Takes room from the ledger into the pool (under the lock): false when
    // the ledger was asked and could not answer.
    bool topUp(Counts need);

    mutable std::mutex lock;
    Counts quota;
    Counts usage;
    Counts reserved;
    std::shared_ptr<UsageLedger> ledger;
    Counts pool;
    bool counted = false;
    // Every reservation and change made; what a measure's mark compares.
    std::uint64_t changes = 0;
    storage::FolderKey home;
};

// Where a site keeps an account's counts (the store its servers share).
class UsageLedger {
public:
    using Counts = AccountUsage::Counts;
    virtual ~UsageLedger() = default;
    // Up to wanted of the room left under quota (a limit of 0: none, all
    // granted), held for this server: the part granted (none: no room); no
    // answer at all while the site cannot be reached, which is not a quota
    // that is full. site: the site's usage, when it was read.
    virtual std::optional<Counts> take(Counts wanted, Counts quota, Counts& site) = 0;
    // Gives back held and changes the site's usage by change (kept until
    // the site can be reached).
    virtual void settle(Counts held, Counts change) = 0;
    // The site's usage; false when it was never counted or cannot be read.
    virtual bool read(Counts& site) = 0;
    // The home was counted: the site's usage from now on.
    virtual void write(Counts counts) = 0;
};

// The kept counts of the accounts whose homes are among some folders: what
// a rename across homes settles with (the server's accounts implement it).
class AccountUsages {
public:
    virtual ~AccountUsages() = default;
    virtual std::vector<std::shared_ptr<AccountUsage>> homesAmong(
        const std::vector<storage::FolderKey>& folders) = 0;
};

}  // namespace orva3::session
