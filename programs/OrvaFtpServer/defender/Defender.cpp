/*
 * Gathers offences into bans, refuses banned addresses, and keeps memory, the store and the
 * records of bans in step. offend scores first and makes a ban only once the points reach the
 * threshold; admit then finds that ban by key or by a prefix that holds the address. A ban, a
 * lift, a clear and a reload take the store's hold, then storeLock, then lock, and release lock
 * before they write records or the store. Ends are told by a lift, clear or reload at once, and by
 * the clock thread when time runs out; endTold marks those already told.
 */
#include "Defender.h"

#include <time.h>

#include <algorithm>
#include <iterator>

#include <win32/names.h>

#include "../metrics/FtpMetrics.h"
#include "orva3/log/Logger.h"
#include "orva3/session/Events.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "Defender";
constexpr int MESSAGE_BANNED = 3000080;
constexpr int MESSAGE_BAN_ENDED = 2000080;
constexpr int MESSAGE_ACCOUNT_LOCKED = 3000082;
constexpr int MESSAGE_NOT_STORED = 4000080;
// What the points were for, in the order of Offence.
const char* const CAUSE_NAMES[] = {"ログイン失敗", "未ログイン切断", "ログイン前のコマンド数超過", "障害発生ルール",
                                   "TLS失敗", "鍵の試行"};
// makeBan indexes the names by the offence's number, so an offence added without a name would read
// past the array's end.
static_assert(std::size(CAUSE_NAMES) == static_cast<std::size_t>(Offence::COUNT), "a cause's name for each offence");
const char* const ADMINISTRATOR_CAUSE = "管理者";
const char* const END_BY_TIME = "期限";
const char* const END_BY_ADMINISTRATOR = "管理者";
// Scores and accounts that have nothing left in their window are forgotten
// once the maps hold this many.
constexpr std::size_t PRUNE_AT = 4096;

void writeRecord(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (!orva3::log::Logger::isEnabled(code)) return;
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

}  // namespace

Defender::Defender() = default;

// A std::thread destroyed while still joinable ends the program, so the clock thread is joined
// first.
Defender::~Defender()
{
    stop();
}

Defender& Defender::global()
{
    static Defender defender;
    return defender;
}

// Score windows and account locks are measured on this clock, so setting the system's time neither
// stretches nor cuts them. Bans use wallClock() instead, because their times are kept in the store
// across starts.
double Defender::monotonic()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

long long Defender::wallClock()
{
    return static_cast<long long>(::time(nullptr));
}

// The time is shown in the server's local zone. localtime_r fills the caller's own tm, so session
// threads and the clock thread can format at once.
std::string Defender::shownTime(long long epochSeconds)
{
    const time_t value = static_cast<time_t>(epochSeconds);
    tm local{};
    localtime_r(&value, &local);
    char text[32] = {};
    strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

// Bans already made keep their end, since until is fixed at the making. With enabled off, admit
// lets their addresses in although the bans stay in the list.
void Defender::configure(const DefenderPolicy& next)
{
    std::lock_guard<std::mutex> guard(lock);
    // Points gathered under another IPv6 prefix would never meet again.
    if (next.ipv6Prefix != policy.ipv6Prefix) scores.clear();
    policy = next;
}

DefenderPolicy Defender::getPolicy()
{
    std::lock_guard<std::mutex> guard(lock);
    return policy;
}

// Reads policy, so the caller holds lock.
std::string Defender::keyOf(const std::string& address) const
{
    return AddressPrefix::keyOf(address, policy.ipv6Prefix);
}

void Defender::useStore(std::shared_ptr<BanStore> next)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        store = std::move(next);
    }
    // Called after the guard's scope, because reloadBans takes the hold and storeLock before lock,
    // and lock cannot be taken twice by one thread.
    reloadBans();
}

// The caller holds lock. The new map is built beside the old one, so that both can be compared
// before the swap. Returned are the bans that were in force in memory and are gone from the list
// or no longer in force in it.
std::vector<Ban> Defender::takeList(const std::vector<Ban>& list, long long now)
{
    std::vector<Ban> ended;
    std::map<std::string, BanState> next;
    for (const Ban& ban : list) {
        // A ban that had already ended when it was read counts as told, so the clock thread writes
        // no end for it.
        BanState state{ban, !ban.isActive(now)};
        auto known = bans.find(ban.address);
        // An equal until is taken as the same ban, whose flag is carried over. A ban until 1000
        // that is reloaded at 1001, before the clock thread saw its end, keeps endTold false, and
        // its end is still written.
        if (known != bans.end() && known->second.ban.until == ban.until) state.endTold = known->second.endTold;
        next[ban.address] = state;
    }
    for (const auto& [address, state] : bans) {
        // A ban whose time has run out is left to the clock thread, which gives the end its own
        // reason.
        if (!state.ban.isActive(now) || state.endTold) continue;
        auto kept = next.find(address);
        if (kept == next.end() || !kept->second.ban.isActive(now)) ended.push_back(state.ban);
    }
    bans = std::move(next);
    return ended;
}

// The pointer is copied under lock, but hold() is called after lock is released, since the hold
// comes before lock in the order. Null comes back when there is no store or the store needs no
// hold.
std::unique_ptr<BanStore::Hold> Defender::holdStore()
{
    std::shared_ptr<BanStore> held;
    {
        std::lock_guard<std::mutex> guard(lock);
        held = store;
    }
    return held != nullptr ? held->hold() : nullptr;
}

void Defender::reloadBans()
{
    const std::unique_ptr<BanStore::Hold> held = holdStore();
    std::lock_guard<std::mutex> storing(storeLock);
    std::shared_ptr<BanStore> from;
    {
        std::lock_guard<std::mutex> guard(lock);
        from = store;
    }
    if (from == nullptr) return;
    std::vector<Ban> list;
    // A list that cannot be read leaves the bans in memory in force, rather than lifting them all.
    if (!from->load(list)) return;
    std::vector<Ban> ended;
    std::vector<Ban> begun;
    {
        std::lock_guard<std::mutex> guard(lock);
        const long long now = wallClock();
        // This comparison needs the old map, so it runs before takeList replaces it. Only bans
        // with score 0 that were not in force in memory are announced; a scored ban from the store
        // is taken without a record here.
        for (const Ban& ban : list) {
            auto known = bans.find(ban.address);
            if (ban.isActive(now) && (known == bans.end() || !known->second.ban.isActive(now)) && ban.score == 0)
                begun.push_back(ban);
        }
        ended = takeList(list, now);
        countBans(now);
    }
    // An administrator's ban from the command line has its record when the
    // server takes it; a ban the server made itself had one already. Its
    // event (and so its hooks) is one on a site: the store says which
    // server tells it.
    for (const Ban& ban : begun) writeBegun(ban, from->claim(ban.address));
    for (const Ban& ban : ended) writeEnded(ban, true);
    // The first ban starts the thread; later ones only wake it, as it may be waiting without a
    // time limit or for another ban's end.
    startClock();
    clockWake.notify_all();
}

const Defender::BanState* Defender::banOver(const std::string& address, const std::string& key, long long now) const
{
    auto found = bans.find(key);
    if (found != bans.end() && found->second.ban.isActive(now)) return &found->second;
    // An administrator's prefix, or a key of another IPv6 prefix length.
    for (const auto& [text, state] : bans) {
        if (!state.ban.isActive(now) || !AddressPrefix::isPrefixText(text)) continue;
        AddressPrefix prefix;
        if (AddressPrefix::parse(text, prefix) && prefix.contains(address)) return &state;
    }
    return nullptr;
}

bool Defender::admit(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    // The allow list wins over a ban: an allowed address is admitted even when a banned prefix
    // holds it.
    if (!policy.enabled || bans.empty() || policy.isAllowed(address)) return true;
    return banOver(address, keyOf(address), wallClock()) == nullptr;
}

bool Defender::enter(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    // Counted before the policy is asked, so the count stays true while the limit is off and leave
    // always has something to take back. With a limit of 3 the fourth session gets false, yet it
    // is counted and needs its leave too.
    const int held = ++sessions[keyOf(address)];
    if (!policy.enabled || policy.perAddressLimit == 0 || policy.isAllowed(address)) return true;
    return held <= policy.perAddressLimit;
}

void Defender::leave(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    auto found = sessions.find(keyOf(address));
    if (found == sessions.end()) return;
    // Entries are erased at zero, so the map holds no addresses without sessions.
    if (--found->second <= 0) sessions.erase(found);
}

int Defender::getPerAddressLimit()
{
    std::lock_guard<std::mutex> guard(lock);
    return policy.perAddressLimit;
}

// Marks are added in time order, so the old ones stand at the front and the loop can stop at the
// first that is still in the window. total stays the sum of the weights left. With a window of 600
// seconds, a mark made at 100 goes at 700.
void Defender::dropOld(Score& score, double now) const
{
    while (!score.marks.empty() && score.marks.front().at <= now - policy.windowSeconds) {
        score.total -= score.marks.front().weight;
        score.marks.pop_front();
    }
}

Ban Defender::makeBan(const std::string& key, const Score& score, long long now)
{
    Ban ban;
    ban.address = key;
    ban.since = now;
    ban.score = score.total;
    auto before = bans.find(key);
    // The memory runs from the end of the last ban, not from its beginning. If that ended at 1000
    // and the memory is 3600, a ban at 4600 is a repeat and one at 4601 is a first ban again.
    if (before != bans.end() && before->second.ban.until + policy.banMemorySeconds >= now)
        ban.repeat = before->second.ban.repeat + 1;
    ban.until = now + policy.banTime(ban.repeat);
    ban.version = Ban::nextVersion();
    // Counts the marks by offence and joins those above zero in the order of Offence, for example
    // "ログイン失敗×3 TLS失敗×2".
    int counts[static_cast<int>(Offence::COUNT)] = {};
    for (const Mark& mark : score.marks) counts[static_cast<int>(mark.offence)] += 1;
    for (int at = 0; at < static_cast<int>(Offence::COUNT); ++at) {
        if (counts[at] == 0) continue;
        if (!ban.causes.empty()) ban.causes += " ";
        ban.causes += std::string(CAUSE_NAMES[at]) + "×" + std::to_string(counts[at]);
    }
    // Takes the place of an ended ban kept under the key for its repeat number, so the old one
    // must be read before this.
    bans[key] = BanState{ban, false};
    return ban;
}

void Defender::offend(const std::string& address, Offence offence)
{
    // An offence that leaves the points below the threshold ends here and never waits for the
    // store's hold.
    if (!score(address, offence)) return;
    // The ban goes into memory and into the store as one step, which a
    // reload's read of the store never falls between.
    const std::unique_ptr<BanStore::Hold> held = holdStore();
    std::lock_guard<std::mutex> storing(storeLock);
    Ban made;
    std::shared_ptr<BanStore> to;
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::string key = keyOf(address);
        const long long wall = wallClock();
        // Another session of the address may have made the ban meanwhile.
        if (key.empty() || banOver(address, key, wall) != nullptr) return;
        auto scored = scores.find(key);
        // score() gave up lock before the hold was taken, so the points are looked up again:
        // another session's ban may have used them up, or a new policy may have cleared them or
        // raised the threshold.
        if (scored == scores.end() || scored->second.total < policy.threshold) return;
        made = makeBan(key, scored->second, wall);
        scores.erase(scored);
        countBans(wall);
        to = store;
    }
    writeBegun(made);
    // A failed write does not undo the ban: it stays in force in memory, and the record says that
    // it was not stored.
    if (to != nullptr && !to->add(made)) {
        orva3::type::PairList values;
        values.add("ADDRESS", made.address);
        writeRecord(MESSAGE_NOT_STORED, values, "Defender::offend", __LINE__);
    }
    startClock();
    clockWake.notify_all();
}

bool Defender::score(const std::string& address, Offence offence)
{
    std::lock_guard<std::mutex> guard(lock);
    // A weight of 0 switches the offence off: it leaves no mark and cannot bring a ban.
    const int weight = policy.weightOf(offence);
    if (!policy.enabled || weight == 0 || policy.isAllowed(address)) return false;
    const std::string key = keyOf(address);
    if (key.empty()) return false;
    const double now = monotonic();
    // Pruning goes through the whole map, so it waits until the map is large. Entries with marks
    // still in the window stay, so the map can grow past this size.
    if (scores.size() >= PRUNE_AT) {
        for (auto each = scores.begin(); each != scores.end();) {
            dropOld(each->second, now);
            each = each->second.marks.empty() ? scores.erase(each) : std::next(each);
        }
    }
    // What a session that was under way when its address was banned
    // still does is answered by that ban.
    if (banOver(address, key, wallClock()) != nullptr) return false;
    Score& score = scores[key];
    // Old marks go before the new one is added, so the total compared is that of the window. With
    // a window of 600, weights of 5 and a threshold of 10, offences at 0 and 500 reach it, while
    // those at 0 and 650 leave 5.
    dropOld(score, now);
    score.marks.push_back({now, weight, offence});
    score.total += weight;
    return score.total >= policy.threshold;
}

bool Defender::isAccountLocked(const std::string& account)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!policy.enabled || policy.accountFailures == 0) return false;
    // Looked up with find, so that asking about an account adds no entry.
    auto found = accounts.find(account);
    return found != accounts.end() && found->second.lockedUntil > monotonic();
}

void Defender::accountFailed(const std::string& account, const std::string& address, int port)
{
    int count = 0;
    long long until = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!policy.enabled || policy.accountFailures == 0) return;
        const double now = monotonic();
        if (accounts.size() >= PRUNE_AT) {
            // An entry goes only when its lock is over and its newest failure has left the window;
            // failures are in time order, so the last one decides.
            std::erase_if(accounts, [&](const auto& each) {
                return each.second.lockedUntil <= now &&
                       (each.second.failures.empty() ||
                        each.second.failures.back() <= now - policy.accountWindowSeconds);
            });
        }
        Account& state = accounts[account];
        // Failures during a lock are not counted, so further attempts cannot lengthen it.
        if (state.lockedUntil > now) return;
        while (!state.failures.empty() && state.failures.front() <= now - policy.accountWindowSeconds)
            state.failures.pop_front();
        state.failures.push_back(now);
        if (static_cast<int>(state.failures.size()) < policy.accountFailures) return;
        count = static_cast<int>(state.failures.size());
        // The failures are forgotten with the lock, so after it the account again needs the full
        // number to be locked. The count for the record is taken before this.
        state.failures.clear();
        state.lockedUntil = now + policy.accountLockSeconds;
        // The lock itself runs on the monotonic clock; this wall time is only for the record.
        until = wallClock() + policy.accountLockSeconds;
    }
    orva3::type::PairList values;
    values.add("USER", account);
    values.add("COUNT", std::to_string(count));
    values.add("UNTIL", shownTime(until));
    values.add("IPADDRESS", address);
    values.add("PORT", std::to_string(port));
    writeRecord(MESSAGE_ACCOUNT_LOCKED, values, "Defender::accountFailed", __LINE__);
}

bool Defender::banByAdministrator(const std::string& text, long long seconds, Ban* made)
{
    AddressPrefix prefix;
    if (!AddressPrefix::parse(text, prefix) || seconds < 0) return false;
    const std::unique_ptr<BanStore::Hold> held = holdStore();
    std::lock_guard<std::mutex> storing(storeLock);
    Ban ban;
    std::shared_ptr<BanStore> to;
    {
        std::lock_guard<std::mutex> guard(lock);
        const long long now = wallClock();
        // The key is the parsed prefix's own text, not the text as typed.
        ban.address = prefix.text();
        ban.since = now;
        auto before = bans.find(ban.address);
        if (before != bans.end() && before->second.ban.until + policy.banMemorySeconds >= now)
            ban.repeat = before->second.ban.repeat + 1;
        // Given seconds are used as they are, and 0 takes the policy's time for the repeat: with
        // times of 900 and 3600, a second ban lasts 3600. The repeat number rises either way.
        ban.until = now + (seconds > 0 ? seconds : policy.banTime(ban.repeat));
        // score stays 0, by which writeBegun and reloadBans know an administrator's ban.
        ban.causes = ADMINISTRATOR_CAUSE;
        ban.version = Ban::nextVersion();
        bans[ban.address] = BanState{ban, false};
        countBans(now);
        to = store;
    }
    // Filled before the store is asked, so the caller has the ban even when false is returned.
    if (made != nullptr) *made = ban;
    writeBegun(ban);
    const bool stored = to == nullptr || to->add(ban);
    startClock();
    clockWake.notify_all();
    return stored;
}

bool Defender::lift(const std::string& address)
{
    return lift(address, std::nullopt) == Lift::LIFTED;
}

Defender::Lift Defender::lift(const std::string& address, const std::optional<long long>& version)
{
    const std::unique_ptr<BanStore::Hold> held = holdStore();
    std::lock_guard<std::mutex> storing(storeLock);
    Ban ended;
    std::shared_ptr<BanStore> to;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = bans.find(address);
        if (found == bans.end()) return Lift::NONE;
        // An ended ban kept for its repeat number can be lifted too when no version is given: it
        // is erased and LIFTED returned, but no end is written since it was told before.
        const bool active = found->second.ban.isActive(wallClock()) && !found->second.endTold;
        if (version) {
            // The lifter read a ban in force: one ended since is no more
            // to lift, another made since is not the one it read.
            if (!found->second.ban.isActive(wallClock())) return Lift::NONE;
            if (found->second.ban.version != *version) return Lift::STALE;
        }
        if (active) ended = found->second.ban;
        bans.erase(found);
        countBans(wallClock());
        to = store;
    }
    if (to != nullptr) to->remove(address);
    // ended has an address only if the ban was active above.
    if (!ended.address.empty()) writeEnded(ended, true);
    return Lift::LIFTED;
}

bool Defender::clearBans()
{
    const std::unique_ptr<BanStore::Hold> held = holdStore();
    std::lock_guard<std::mutex> storing(storeLock);
    std::vector<Ban> ended;
    std::shared_ptr<BanStore> to;
    {
        std::lock_guard<std::mutex> guard(lock);
        const long long now = wallClock();
        // The ends are collected before the map is emptied, and written once lock is released.
        for (const auto& [address, state] : bans)
            if (state.ban.isActive(now) && !state.endTold) ended.push_back(state.ban);
        bans.clear();
        countBans(now);
        to = store;
    }
    const bool stored = to == nullptr || to->save({});
    for (const Ban& ban : ended) writeEnded(ban, true);
    return stored;
}

std::vector<Ban> Defender::activeBans()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Ban> list;
    const long long now = wallClock();
    for (const auto& [address, state] : bans)
        if (state.ban.isActive(now)) list.push_back(state.ban);
    // The map is in the order of its keys, so the order of beginning has to be made here.
    std::sort(list.begin(), list.end(), [](const Ban& a, const Ban& b) { return a.since < b.since; });
    return list;
}

// Counted afresh instead of moved up and down, because a ban also stops being in force merely by
// time passing.
void Defender::countBans(long long now) const
{
    std::int64_t count = 0;
    for (const auto& [address, state] : bans)
        if (state.ban.isActive(now)) ++count;
    FtpMetrics::bansNow(count);
}

void Defender::writeBegun(const Ban& ban, bool told) const
{
    // Counted in /metrics and hooked as every event is; the defender's
    // record is its own.
    if (told) {
        orva3::session::Event event;
        event.kind = orva3::session::EventKind::BAN;
        event.request = "ban";
        event.address = ban.address;
        event.reason = ban.score == 0 ? "administrator" : "defender";
        orva3::session::Events::emit(event);
    }
    orva3::type::PairList values;
    values.add("ADDRESS", ban.address);
    values.add("SCORE", std::to_string(ban.score));
    values.add("CAUSES", ban.causes);
    values.add("UNTIL", shownTime(ban.until));
    values.add("REPEAT", std::to_string(ban.repeat));
    writeRecord(MESSAGE_BANNED, values, "Defender::writeBegun", __LINE__);
}

void Defender::writeEnded(const Ban& ban, bool byAdministrator) const
{
    orva3::type::PairList values;
    values.add("ADDRESS", ban.address);
    values.add("REASON", byAdministrator ? END_BY_ADMINISTRATOR : END_BY_TIME);
    writeRecord(MESSAGE_BAN_ENDED, values, "Defender::writeEnded", __LINE__);
}

// Called after each change that may need the clock; joinable() keeps it to one thread, and
// stopping keeps a new one from starting while stop() waits for the old.
void Defender::startClock()
{
    std::lock_guard<std::mutex> guard(lock);
    if (clock.joinable() || stopping) return;
    clock = std::thread([this] { runClock(); });
}

void Defender::runClock()
{
    std::unique_lock<std::mutex> held(lock);
    while (!stopping) {
        const long long now = wallClock();
        std::vector<Ban> ended;
        // 0 means that no ban is waiting for its end; the thread then sleeps until it is notified.
        long long next = 0;
        for (auto& [address, state] : bans) {
            if (state.endTold) continue;
            if (!state.ban.isActive(now)) {
                // Marked before lock is released below, so that a reload or lift in between does
                // not tell the same end again.
                state.endTold = true;
                ended.push_back(state.ban);
            } else if (next == 0 || state.ban.until < next) {
                next = state.ban.until;
            }
        }
        if (!ended.empty()) {
            countBans(now);
            // Records are written without lock, so that admit and the sessions need not wait for
            // the log.
            held.unlock();
            for (const Ban& ban : ended) writeEnded(ban, false);
            held.lock();
            // Bans may have changed and stop() may have been called while lock was free, so the
            // loop starts over instead of sleeping on an outdated next.
            continue;
        }
        // The wall clock decides a ban's end; a second's steps keep a clock
        // that is set meanwhile from holding an end back for long.
        if (next == 0)
            clockWake.wait(held);
        else
            clockWake.wait_for(held, std::chrono::seconds(std::min<long long>(next - now, 1)));
    }
}

void Defender::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    clockWake.notify_all();
    // Joined without lock, which runClock must take again to leave its wait and see stopping. The
    // thread is not joinable when no clock was ever started.
    if (clock.joinable()) clock.join();
    // A program that starts its server again in the same process (tests)
    // has a clock again.
    std::lock_guard<std::mutex> guard(lock);
    stopping = false;
}

// Only memory is emptied; the store keeps its list, and the next reload brings those bans back.
void Defender::forgetAll()
{
    std::lock_guard<std::mutex> guard(lock);
    scores.clear();
    bans.clear();
    sessions.clear();
    accounts.clear();
    countBans(wallClock());
}
