/*
 * Keeps a table of exclusive locks by token and answers who may change which key. Apart from
 * forget, the public calls that use the table take guard, drop expired locks and only then look,
 * so no timer is needed to end a lock. A lock covers its own key and, when deep, whatever isBelow
 * finds under it. Locks are handed out as copies, so a caller's Lock does not follow later
 * refreshes.
 */
#include "orva3/webdav/DavLocks.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

#include <win32/time.h>

#include "orva3/webdav/DavXml.h"

namespace orva3::webdav {

namespace {

std::string newToken()
{
    unsigned char bytes[16] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // Never a token another lock could have: the clock's ticks and a count.
        static std::uint64_t count = 0;
        const std::uint64_t ticks = GetTickCount64();
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(ticks >> (8 * i));
        const std::uint64_t mine = ++count;
        for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(mine >> (8 * i));
    }
    // A version 4 UUID (RFC 4122).
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[64];
    std::snprintf(text, sizeof text,
                  "opaquelocktoken:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

DavLocks::DavLocks(std::function<std::int64_t()> clock) : clock(std::move(clock)) {}

DavLocks& DavLocks::global()
{
    static DavLocks table;
    return table;
}

std::int64_t DavLocks::now() const
{
    if (clock) return clock();
    // Milliseconds since the system started, cut to seconds; changes of the wall clock do not move
    // it, so they neither lengthen nor end a lock.
    return static_cast<std::int64_t>(GetTickCount64() / 1000);
}

std::int64_t DavLocks::timeoutOf(const std::string& header)
{
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(',', at);
        if (end == std::string::npos) end = header.size();
        std::string item = header.substr(at, end - at);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item == "Infinite") return LONGEST_SECONDS;
        // At most 12 digits keep stoll within 64 bits; a longer number is passed over like an
        // unknown item. "Second-7200" gives 3600 and "Second-0" gives 1.
        if (item.rfind("Second-", 0) == 0 && item.size() > 7 && item.size() <= 7 + 12 &&
            item.find_first_not_of("0123456789", 7) == std::string::npos) {
            const std::int64_t seconds = std::stoll(item.substr(7));
            return std::clamp<std::int64_t>(seconds, 1, LONGEST_SECONDS);
        }
        at = end + 1;
    }
    return DEFAULT_SECONDS;
}

bool DavLocks::isBelow(const std::string& key, const std::string& above)
{
    // The byte after above must be a separator, or "/a/bc" would count as below "/a/b"; "/a/b/c"
    // does. A key is not below itself, and above must not be empty, since its last byte is read.
    if (key.size() <= above.size() || key.compare(0, above.size(), above) != 0) return false;
    return above.back() == '/' || key[above.size()] == '/';
}

// The caller holds guard. A lock is gone in the very second it expires. Const methods can run this
// because locks is mutable.
void DavLocks::purge() const
{
    const std::int64_t at = now();
    for (auto it = locks.begin(); it != locks.end();) it = it->second.expires <= at ? locks.erase(it) : std::next(it);
}

bool DavLocks::lock(const std::string& key, bool deep, std::int64_t timeoutSeconds, const std::string& ownerXml,
                    const std::string& holder, const std::string& href, Lock& granted)
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    // The holder is not asked: a second lock by the same account conflicts too, and refresh is the
    // way to prolong the first.
    for (const auto& [token, other] : locks) {
        if (other.key == key) return false;
        if (other.deep && isBelow(key, other.key)) return false;
        if (deep && isBelow(other.key, key)) return false;
    }
    Lock made;
    made.token = newToken();
    made.key = key;
    made.href = href;
    made.deep = deep;
    made.ownerXml = ownerXml;
    made.holder = holder;
    made.timeoutSeconds = std::clamp<std::int64_t>(timeoutSeconds, 1, LONGEST_SECONDS);
    made.expires = now() + made.timeoutSeconds;
    locks[made.token] = made;
    granted = made;
    return true;
}

bool DavLocks::refresh(const std::string& key, const std::string& token, const std::string& holder,
                       std::int64_t timeoutSeconds, Lock& refreshed)
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    const auto found = locks.find(token);
    // The purge came first, so an expired lock is not revived: its token is as unknown as one
    // never given.
    if (found == locks.end() || found->second.holder != holder) return false;
    Lock& lock = found->second;
    if (lock.key != key && !(lock.deep && isBelow(key, lock.key))) return false;
    lock.timeoutSeconds = std::clamp<std::int64_t>(timeoutSeconds, 1, LONGEST_SECONDS);
    lock.expires = now() + lock.timeoutSeconds;
    refreshed = lock;
    return true;
}

bool DavLocks::unlock(const std::string& key, const std::string& token, const std::string& holder)
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    const auto found = locks.find(token);
    if (found == locks.end() || found->second.holder != holder) return false;
    const Lock& lock = found->second;
    if (lock.key != key && !(lock.deep && isBelow(key, lock.key))) return false;
    // The one entry is the whole lock: unlocking "/a/b" with the token of a deep lock on "/a"
    // frees all of "/a".
    locks.erase(found);
    return true;
}

std::vector<DavLocks::Lock> DavLocks::covering(const std::string& key) const
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    std::vector<Lock> found;
    for (const auto& [token, lock] : locks)
        if (lock.key == key || (lock.deep && isBelow(key, lock.key))) found.push_back(lock);
    return found;
}

bool DavLocks::none() const
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    return locks.empty();
}

// Whose lock it is does not matter here; mayChange is what compares the holder.
bool DavLocks::covers(const std::string& key, const std::string& token) const
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    const auto found = locks.find(token);
    return found != locks.end() && (found->second.key == key || (found->second.deep && isBelow(key, found->second.key)));
}

bool DavLocks::mayChange(const std::string& key, bool below, const std::vector<std::string>& submitted,
                         const std::string& holder) const
{
    std::lock_guard<std::mutex> held(guard);
    purge();
    // Each lock in reach must pass, so a key without locks passes with no tokens. For "/a/b", a
    // deep lock on "/a" asks for its token and its holder, while a lock on "/a/b/c" matters only
    // when below is true.
    for (const auto& [token, lock] : locks) {
        const bool applies =
            lock.key == key || (lock.deep && isBelow(key, lock.key)) || (below && isBelow(lock.key, key));
        if (!applies) continue;
        const bool given = std::find(submitted.begin(), submitted.end(), token) != submitted.end();
        if (!given || lock.holder != holder) return false;
    }
    return true;
}

void DavLocks::forget(const std::string& key)
{
    std::lock_guard<std::mutex> held(guard);
    // A deep lock above key stays, since its own resource is not the one that went.
    for (auto it = locks.begin(); it != locks.end();)
        it = it->second.key == key || isBelow(it->second.key, key) ? locks.erase(it) : std::next(it);
}

std::string DavLocks::activeLockXml(const Lock& lock) const
{
    // The lock is the caller's copy and may have expired since, so the remainder stops at 0.
    const std::int64_t left = std::max<std::int64_t>(lock.expires - now(), 0);
    std::string xml = "<D:activelock><D:locktype><D:write/></D:locktype><D:lockscope><D:exclusive/></D:lockscope>";
    xml += std::string("<D:depth>") + (lock.deep ? "infinity" : "0") + "</D:depth>";
    // ownerXml is XML already and goes in as it stands; token and href are plain text and get
    // escaped.
    if (!lock.ownerXml.empty()) xml += "<D:owner>" + lock.ownerXml + "</D:owner>";
    xml += "<D:timeout>Second-" + std::to_string(left) + "</D:timeout>";
    xml += "<D:locktoken><D:href>" + DavXml::escaped(lock.token) + "</D:href></D:locktoken>";
    xml += "<D:lockroot><D:href>" + DavXml::escaped(lock.href) + "</D:href></D:lockroot></D:activelock>";
    return xml;
}

}  // namespace orva3::webdav
