#pragma once
// WebDAV's write locks (RFC 4918 6, 7; class 2), held in memory by this
// server process: exclusive write locks with their tokens and time-outs,
// on a resource (depth 0) or a resource and all below it (depth
// infinity). A lock is known by the storage's location of its resource
// (one file on disk has one key, whichever account's home reaches it),
// given here with "/" between names.
//
// The rules: a resource may be locked when no lock is on it, none of
// depth infinity above it, and (for depth infinity) none below it. A
// change of a resource needs the token of every lock that covers it (on
// it, or of depth infinity above it); a change of a folder's members (a
// name made or removed in it) needs the folder's own lock's token too; a
// change of a folder with everything below it (a DELETE, a MOVE) needs the
// tokens of the locks below. A token counts only for the account that
// took the lock. Locks end at UNLOCK, at their time-out, or when their
// resource is removed or moved (forget).
//
// Threads: any session's; one lock guards the table.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orva3::webdav {

class DavLocks {
public:
    struct Lock {
        std::string token;     // "opaquelocktoken:<uuid>"
        std::string key;       // the resource's location
        std::string href;      // its URL as the client named it (lockroot)
        bool deep = false;     // depth infinity
        std::string ownerXml;  // what the client said of itself, as XML
        std::string holder;    // the account that took it
        std::int64_t timeoutSeconds = 0;
        std::int64_t expires = 0;  // on the clock's scale
    };

    // The most and the default a lock lasts without a refresh.
    static constexpr std::int64_t LONGEST_SECONDS = 3600;
    static constexpr std::int64_t DEFAULT_SECONDS = 600;

    // clock: seconds on any steady scale; null: the system's steady clock.
    explicit DavLocks(std::function<std::int64_t()> clock = nullptr);
    // The process's table.
    static DavLocks& global();

    // A Timeout header ("Second-600, Infinite"): the first it names, held
    // to LONGEST_SECONDS; DEFAULT_SECONDS when it names none.
    static std::int64_t timeoutOf(const std::string& header);

    // A new lock; false (a conflict: 423) when another holds the resource
    // (see the rules above). granted: the lock made.
    bool lock(const std::string& key, bool deep, std::int64_t timeoutSeconds, const std::string& ownerXml,
              const std::string& holder, const std::string& href, Lock& granted);
    // The lock of the token, which must cover key and be the holder's, given
    // its time again; false when there is none such.
    bool refresh(const std::string& key, const std::string& token, const std::string& holder,
                 std::int64_t timeoutSeconds, Lock& refreshed);
    // Removes the lock of the token that covers key, the holder's; false
    // when there is none such (409).
    bool unlock(const std::string& key, const std::string& token, const std::string& holder);

    // The locks on key or of depth infinity above it.
    std::vector<Lock> covering(const std::string& key) const;
    // Whether no lock is held anywhere: a listing then looks up no
    // member's key.
    bool none() const;
    // Whether the token is a lock's that covers key (an If header's state).
    bool covers(const std::string& key, const std::string& token) const;
    // Whether the holder may change key with the tokens submitted: every
    // covering lock's token among them; below: every lock below key as
    // well. A change of a folder's members (a name made or removed in it)
    // asks this of the folder.
    bool mayChange(const std::string& key, bool below, const std::vector<std::string>& submitted,
                   const std::string& holder) const;
    // The locks on key and below it end (it was removed or moved away).
    void forget(const std::string& key);

    // The activelock element of a lock (lockdiscovery's), its timeout left.
    std::string activeLockXml(const Lock& lock) const;

private:
    std::int64_t now() const;
    // Expired locks go (under the lock).
    void purge() const;
    static bool isBelow(const std::string& key, const std::string& above);

    std::function<std::int64_t()> clock;
    mutable std::mutex guard;
    // By token.
    mutable std::map<std::string, Lock> locks;
};

}  // namespace orva3::webdav
