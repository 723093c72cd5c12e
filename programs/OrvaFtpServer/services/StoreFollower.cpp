#include "StoreFollower.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../records/AccessSettings.h"
#include "../records/DataFileLock.h"
#include "../records/DataLock.h"
#include "../records/SettingsFiles.h"
#include "../records/RecordField.h"
#include "../defender/Defender.h"
#include "../defender/DefenderSetup.h"
#include "../defender/SharedBanList.h"
#include "../metrics/FtpMetrics.h"
#include "../store/StoreBanTable.h"
#include "../store/StoreAccess.h"
#include "../store/StoreLists.h"
#include "../store/StoreNodes.h"
#include "../store/StoreSchema.h"
#include "../store/StoreSessions.h"
#include "../store/StoreSiteSettings.h"
#include "../store/StoreTransferText.h"
#include "AccountRevocation.h"
#include "NodeName.h"
#include "NodeReadiness.h"
#include "LiveSessions.h"
#include "ProgramGlobals.h"
#include "ProgramSource.h"
#include "RecordChanges.h"
#include "SessionSnapshots.h"
#include "SiteCertificates.h"
#include "SiteLimits.h"
#include "orva3/UtilityString.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

// cacheDropped as other threads see it (a balancer's health check).
std::atomic<bool> accountsDropped{false};

const char* const SOURCE_NAME = "StoreFollower";
constexpr int MESSAGE_READ = 2000090;
constexpr int MESSAGE_BACK = 2000091;
constexpr int MESSAGE_FITS = 2000093;
constexpr int MESSAGE_EXPANDED = 2000094;
constexpr int MESSAGE_NOT_EXPANDED = 3000093;
constexpr int MESSAGE_AWAY = 3000090;
constexpr int MESSAGE_CACHE_OLD = 3000091;
constexpr int MESSAGE_UNFIT = 3000092;
// The pause between tries, in milliseconds: one second doubling to thirty;
// on a store whose schema does not fit, a short one, so that a migration
// or an upgrade of the site is served soon after it.
constexpr int FIRST_PAUSE = 1000;
constexpr int LONGEST_PAUSE = 30000;
constexpr int UNFIT_PAUSE = 2000;
// How often the sessions are published and the counts written while
// nothing is notified.
constexpr int TICK_MILLISECONDS = 500;

// The store refused this node's name: another live server holds it.
class NodeNameTaken : public StoreError {
public:
    using StoreError::StoreError;
};

// The store's schema is one this program does not run on.
class SchemaUnfit : public StoreError {
public:
    using StoreError::StoreError;
};

// Seconds on the monotonic clock (<chrono> does not build with the
// program's execution character set).
long long secondsNow()
{
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<long long>(time.tv_sec);
}

void log(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

class Follower {
public:
    Follower(const DataStoreSettings& settings, const std::string& node, bool service)
        : settings(settings), node(node), service(service), shown(StoreConnection::describe(settings.getConnection())),
          wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    ~Follower()
    {
        if (wake >= 0) close(wake);
    }

    // The bans this server shares: its defender's list while it follows.
    void shareBans(std::shared_ptr<SharedBanList> list)
    {
        bans = std::move(list);
    }

    // A ban was made or lifted here: written at once.
    void poke()
    {
        const std::uint64_t one = 1;
        if (write(wake, &one, sizeof one) < 0) {
            // The change is written at the next tick anyway.
        }
    }

    // The first look at the store: "" when the server may start (the store
    // reached, or out of reach and followed from now on), else why not: its
    // node's name is another live server's.
    std::string firstRead()
    {
        lastGood = secondsNow();
        try {
            connectAndRead();
        } catch (const NodeNameTaken& taken) {
            connection.reset();
            return taken.what();
        } catch (const SchemaUnfit& unfit) {
            unfitFound(unfit.what());
        } catch (const StoreError& error) {
            lost(error.what());
        }
        return {};
    }

    void run()
    {
        auto pause = FIRST_PAUSE;
        while (!stopping) {
            if (!connection && !tryConnect()) {
                waitFor(nullptr, isUnfit() ? UNFIT_PAUSE : pause);
                pause = std::min(pause * 2, LONGEST_PAUSE);
                continue;
            }
            pause = FIRST_PAUSE;
            try {
                writeFailCounts();
                writeBans();
                publishSessions();
                beat();
                SiteLimits::global().tick(true);
                lastGood = secondsNow();
                reached = true;
                waitFor(connection.get(), TICK_MILLISECONDS);
                // Taken every turn: what came while the follower's own
                // statements ran is in libpq's queue already, and nothing
                // left on the socket would wake the wait for it.
                std::vector<std::string> notified;
                if (!connection->consumeInput(notified))
                    throw StoreError("the connection was lost: " + connection->lastError());
                if (!notified.empty()) {
                    // A table's name when its rows changed, or a request to
                    // end sessions here.
                    bool lists = false;
                    bool site = false;
                    bool banned = false;
                    bool ends = false;
                    bool migrated = false;
                    bool certificate = false;
                    bool challenges = false;
                    for (const std::string& payload : notified) {
                        if (payload == StoreSchema::VERSION_NOTICE) {
                            migrated = true;
                        } else if (StoreSessions::isEndNotice(payload, node)) {
                            ends = true;
                        } else if (payload.rfind("end_session", 0) == 0) {
                            // Another node's.
                        } else if (payload == "site_setting") {
                            site = true;
                        } else if (payload == "ban") {
                            banned = true;
                        } else if (payload == SiteCertificates::CERTIFICATE_NOTICE) {
                            certificate = true;
                        } else if (payload == SiteCertificates::CHALLENGE_NOTICE) {
                            challenges = true;
                        } else {
                            lists = true;
                        }
                    }
                    // A migration may take the store past this program.
                    if (migrated) requireFit();
                    if (ends) takeEndRequests();
                    if (banned) readBans();
                    if (site) readSiteSettings();
                    if (lists) readLists();
                    if (challenges) SiteCertificates::readChallenges(*connection, node);
                    if (certificate) takeSiteCertificate();
                }
                // An edit made through this server's API waits to see it here.
                const unsigned long long wanted = readsWanted();
                if (wanted > readsServed) {
                    readLists();
                    readSiteSettings();
                    readBans();
                    served(wanted);
                }
            } catch (const SchemaUnfit& unfit) {
                unfitFound(unfit.what());
            } catch (const StoreError& error) {
                lost(error.what());
            }
        }
        if (connection) {
            try {
                writeFailCounts();
                writeBans();
                StoreSessions::publish(*connection, node, {});
                StoreNodes::leave(*connection, node);
            } catch (const StoreError&) {
                // Gone with the store: the rows stay until this node starts again.
            }
        }
    }

    // "" while the store takes edits; else why it cannot.
    std::string awayReason()
    {
        std::lock_guard<std::mutex> guard(reasonLock);
        return reason;
    }

    // Whether the store's schema is one this program does not run on (any
    // thread).
    bool isUnfit() const
    {
        return unfit.load();
    }

    // The store's schema version as last read (0: not yet).
    int storeSchema() const
    {
        return schemaSeen.load();
    }

    const std::string& nodeName() const
    {
        return node;
    }

    // For /metrics (any thread): whether the store is reached, the age of
    // what was read from it, and the changes made here that wait for it.
    void showState()
    {
        std::int64_t waiting = bans ? static_cast<std::int64_t>(bans->waitingCount()) : 0;
        std::vector<DataAccount> accounts;
        {
            DataLock::Guard guard(DataLock::get());
            accounts = dataAccountList.getList();
        }
        {
            std::lock_guard<std::mutex> guard(countsLock);
            for (const DataAccount& account : accounts) {
                const auto stored = storedFailCounts.find(account.getName());
                if (stored != storedFailCounts.end() && stored->second != account.getFailCount()) ++waiting;
            }
        }
        FtpMetrics::storeState(reached.load(), secondsNow() - lastGood.load(), waiting);
    }

    void requestStop()
    {
        stopping = true;
        poke();
    }

    // An edit made here committed lists to the store: they are read again
    // soon, and a read begun before the edit does not put older lists in
    // place of the edit's.
    void noteEdit()
    {
        ++editsMade;
        {
            std::lock_guard<std::mutex> guard(readLock);
            ++readWanted;
        }
        poke();
    }

private:
    const DataStoreSettings settings;
    const std::string node;
    const bool service;
    const std::string shown;
    const int wake;
    std::atomic<bool> stopping{false};
    std::mutex reasonLock;
    std::string reason;
    // The store's schema does not fit this program: why, as last recorded.
    std::atomic<bool> unfit{false};
    std::string unfitShown;
    std::atomic<int> schemaSeen{0};
    std::unique_ptr<StoreConnection> connection;
    bool away = false;
    bool cacheDropped = false;
    long long awaySince = 0;
    // Read by /metrics on its own thread.
    std::atomic<long long> lastGood{0};
    std::atomic<bool> reached{false};
    // Each account's failure count as the store last had it (the follower
    // writes it; /metrics reads it).
    std::mutex countsLock;
    std::map<std::string, int> storedFailCounts;
    std::vector<LiveSession> published;
    bool publishedOnce = false;
    // The listeners the node's row shows, and when it was last seen.
    std::string announced;
    long long lastBeat = 0;
    std::shared_ptr<SharedBanList> bans;
    // Until the store is first reached: what was asked of this node's
    // earlier run is dropped then.
    bool fresh = true;
    // Reads of the whole store asked for (noteEdit) and made.
    std::mutex readLock;
    unsigned long long readWanted = 0;
    unsigned long long readsServed = 0;
    // The edits made here so far (noteEdit).
    std::atomic<unsigned long long> editsMade{0};

    unsigned long long readsWanted()
    {
        std::lock_guard<std::mutex> guard(readLock);
        return readWanted;
    }

    void served(unsigned long long wanted)
    {
        readsServed = wanted;
    }

    // True when the connection has input; false at the time-out or a stop.
    bool waitFor(StoreConnection* on, int milliseconds)
    {
        pollfd watched[2] = {{wake, POLLIN, 0}, {on != nullptr ? on->socket() : -1, POLLIN, 0}};
        const int ready = poll(watched, on != nullptr ? 2 : 1, milliseconds);
        if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            if (read(wake, &count, sizeof count) < 0) {
                // Nothing to take: another read took it.
            }
        }
        if (ready <= 0 || stopping) return false;
        return on != nullptr && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

    bool tryConnect()
    {
        const unsigned long long wanted = readsWanted();
        try {
            connectAndRead();
            served(wanted);
            return true;
        } catch (const SchemaUnfit& error) {
            unfitFound(error.what());
            return false;
        } catch (const StoreError& error) {
            lost(error.what());
            return false;
        }
    }

    // Throws SchemaUnfit unless this program runs on the store's schema as
    // it is now.
    void requireFit()
    {
        const std::string why = StoreSchema::unfit(*connection);
        schemaSeen = connection->schemaSeen();
        if (!why.empty()) throw SchemaUnfit(why);
    }

    // The expand of this program's version, which the programs of older
    // releases run beside: the first node upgraded takes the store there.
    // A store this node may not change (a role without the right) is left
    // as it is; requireFit then says whether it runs on it.
    void expandSchema()
    {
        const int was = StoreSchema::version(*connection);
        if (was == 0 || was >= StoreSchema::own()) return;
        try {
            StoreSchema::expand(*connection);
            orva3::type::PairList values;
            values.addInt("FROM", was);
            values.addInt("TO", StoreSchema::own());
            log(MESSAGE_EXPANDED, values, "expandSchema", __LINE__);
        } catch (const StoreError& error) {
            orva3::type::PairList values;
            values.addInt("FROM", was);
            values.addInt("TO", StoreSchema::own());
            values.add("REASON", error.what());
            log(MESSAGE_NOT_EXPANDED, values, "expandSchema", __LINE__);
        }
    }

    // Connects, claims the node's name, reads what the server needs and
    // writes what waits (StoreError when any step fails).
    void connectAndRead()
    {
        connection = StoreAccess::connect(settings);
        expandSchema();
        requireFit();
        if (unfit) fitsAgain();
        // Before anything is read or written: two servers of one name
        // would take each other's sessions and requests.
        std::string holder;
        if (!StoreNodes::claim(*connection, node, holder))
            throw NodeNameTaken("another server named " + node + " is live on the store: " + holder +
                                "; give this one another node-name");
        announce();
        connection->exec("LISTEN orva_store");
        if (fresh) StoreSessions::dropEnds(*connection, node);
        fresh = false;
        // What was made here while the store was away goes first, so
        // that the lists read next hold it.
        writeFailCounts();
        writeBans();
        readLists();
        readSiteSettings();
        readBans();
        // A certificate renewed while this node was away is taken now.
        takeSiteCertificate();
        SiteCertificates::readChallenges(*connection, node);
        publishedOnce = false;
        publishSessions();
        // What was asked of this node while it was away.
        takeEndRequests();
        lastGood = secondsNow();
        if (away) {
            orva3::type::PairList values;
            values.add("STORE", shown);
            values.addInt("SECONDS", static_cast<int>(secondsNow() - awaySince));
            log(MESSAGE_BACK, values, "tryConnect", __LINE__);
        }
        away = false;
        cacheDropped = false;
        setReason("");
        accountsDropped = false;
        reached = true;
    }

    void setReason(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(reasonLock);
        reason = text;
    }

    // The store is reached, but its schema is one this program does not
    // run on: no new session here (NodeReadiness) until it fits, recorded
    // once for each reason; what was read before stays for the sessions
    // that run.
    void unfitFound(const std::string& why)
    {
        connection.reset();
        reached = false;
        setReason(why);
        unfit = true;
        NodeReadiness::setStoreUnfit(why);
        if (why == unfitShown) return;
        unfitShown = why;
        orva3::type::PairList values;
        values.add("STORE", shown);
        values.add("REASON", why);
        log(MESSAGE_UNFIT, values, "unfitFound", __LINE__);
    }

    void fitsAgain()
    {
        unfit = false;
        unfitShown.clear();
        NodeReadiness::setStoreUnfit("");
        orva3::type::PairList values;
        values.add("STORE", shown);
        values.addInt("VERSION", connection->schemaSeen());
        log(MESSAGE_FITS, values, "fitsAgain", __LINE__);
    }

    void lost(const std::string& why)
    {
        connection.reset();
        reached = false;
        setReason(why.empty() ? "the connection was lost" : why);
        if (!away) {
            away = true;
            awaySince = secondsNow();
            orva3::type::PairList values;
            values.add("STORE", shown);
            values.add("REASON", why);
            log(MESSAGE_AWAY, values, "lost", __LINE__);
        }
        const long long age = secondsNow() - lastGood.load();
        const int cacheAge = currentCacheAge();
        if (!cacheDropped && age >= cacheAge) {
            cacheDropped = true;
            accountsDropped = true;
            // No account logs in from records older than the administrator allows.
            DataAccountList none;
            {
                DataLock::Guard guard(DataLock::get());
                none.setMaxId(dataAccountList.getMaxId());
                dataAccountList = none;
            }
            RecordChanges::note(RecordChanges::Kind::ACCOUNTS);
            orva3::type::PairList values;
            values.addInt("SECONDS", cacheAge);
            log(MESSAGE_CACHE_OLD, values, "lost", __LINE__);
        }
    }

    // The cache age as the settings hold it now: a reload changes it at
    // once, while the rest of the store's settings wait for the next start.
    static int currentCacheAge()
    {
        DataLock::Guard guard(DataLock::get());
        return dataStoreSettings.getCacheAge();
    }

    void readLists()
    {
        const unsigned long long editsBefore = editsMade.load();
        DataAccountList accounts = StoreLists::loadAccounts(*connection);
        DataFailureList failures = StoreLists::loadFailures(*connection);
        // A store one version older has no groups yet.
        DataAccountList groups;
        if (StoreSchema::uses(*connection, StoreSchema::ACCOUNT_GROUPS)) groups = StoreLists::loadGroups(*connection);
        std::map<std::string, int> counts;
        for (const DataAccount& account : accounts.getList()) counts[account.getName()] = account.getFailCount();
        {
            DataLock::Guard guard(DataLock::get());
            // An edit made here meanwhile may be newer than this read; the
            // read it asked for takes both.
            if (editsMade.load() != editsBefore) return;
            dataAccountList = accounts;
            dataFailureList = failures;
            dataGroupList = groups;
        }
        RecordChanges::note(RecordChanges::Kind::ACCOUNTS);
        RecordChanges::note(RecordChanges::Kind::FAILURES);
        {
            std::lock_guard<std::mutex> guard(countsLock);
            storedFailCounts = counts;
        }
        orva3::type::PairList values;
        values.add("STORE", shown);
        values.addInt("ACCOUNTS", static_cast<int>(counts.size()));
        values.addInt("RULES", static_cast<int>(failures.getList().size()));
        log(MESSAGE_READ, values, "readLists", __LINE__);
        cutWhoMayNoLonger();
    }

    // The site's settings into this server's files (under the data folder's
    // lock, as an edit of the admin command) and records; a service then
    // reloads, so that what a reload takes at once is taken now.
    void readSiteSettings()
    {
        const StoreSiteSettings::Values values = StoreSiteSettings::load(*connection);
        if (values.empty()) return;
        bool changed = false;
        {
            DataFileLock fileLock(dataConfig.getDataDir());
            const std::vector<const SettingsFile*> madeStores = StoreSiteSettings::keepStores(values);
            for (const SettingsFile* file : SettingsFiles::all()) {
                SettingsRecord record = globalSettings(*file);
                const bool made = std::find(madeStores.begin(), madeStores.end(), file) != madeStores.end();
                if (!StoreSiteSettings::apply(values, record) && !made) continue;
                AccessSettings writer;
                writer.write(dataConfig.getDataDir() + file->path, record);
                {
                    DataLock::Guard guard(DataLock::get());
                    globalSettings(*file) = record;
                }
                changed = true;
            }
        }
        if (changed) RecordChanges::note(RecordChanges::Kind::SETTINGS);
        if (changed && service) kill(getpid(), SIGHUP);
    }

    // The site's certificate put in place when it is new here; a service
    // reloads to present it (no session is cut).
    void takeSiteCertificate()
    {
        if (SiteCertificates::take(*connection) && service) kill(getpid(), SIGHUP);
    }

    // Sessions whose account was removed, disabled or given another home
    // end as they would at a reload here (421, 2000060).
    void cutWhoMayNoLonger()
    {
        if (LiveSessions* server = LiveSessions::running()) AccountRevocation::endRevokedSessions(*server);
    }

    void takeEndRequests()
    {
        for (const StoreSessions::EndRequest& request : StoreSessions::takeEnds(*connection, node)) endAsked(request);
    }

    // Whether the session with the id is still the one begun at since.
    static bool isStill(const std::string& id, const std::string& since)
    {
        DataSessionList sessions;
        SessionSnapshots::take(LiveSessions::running(), sessions);
        for (const DataSession& session : sessions.getList())
            if (std::to_string(session.getThreadId()) == id &&
                RecordFields::fromDateTime(session.getConnectTime()) == since)
                return true;
        return false;
    }

    // Another server's admin asked to end sessions of this one.
    void endAsked(const StoreSessions::EndRequest& request)
    {
        LiveSessions* server = LiveSessions::running();
        if (request.node != node || server == nullptr) return;
        if (request.match == StoreSessions::EndRequest::Match::ID && !request.since.empty() &&
            !isStill(request.value, request.since))
            return;
        const SessionSnapshots::Match match = request.match == StoreSessions::EndRequest::Match::ID
                                                  ? SessionSnapshots::Match::THREAD_ID
                                              : request.match == StoreSessions::EndRequest::Match::ACCOUNT
                                                  ? SessionSnapshots::Match::ACCOUNT
                                                  : SessionSnapshots::Match::ADDRESS;
        DataSessionList ended;
        SessionSnapshots::endMatching(*server, match, request.value, request.reason, ended);
    }

    void writeFailCounts()
    {
        if (!connection) return;
        std::map<std::string, int> changes;
        std::map<std::string, int> now;
        {
            std::lock_guard<std::mutex> guard(countsLock);
            for (const DataAccount& account : dataAccountList.getList()) {
                const auto stored = storedFailCounts.find(account.getName());
                if (stored == storedFailCounts.end()) continue;
                now[account.getName()] = account.getFailCount();
                if (account.getFailCount() != stored->second)
                    changes[account.getName()] = account.getFailCount() - stored->second;
            }
        }
        if (changes.empty()) return;
        StoreLists::addFailCounts(*connection, changes);
        std::lock_guard<std::mutex> guard(countsLock);
        for (const auto& [name, count] : now) storedFailCounts[name] = count;
    }

    // The bans and lifts made here since the last write, in order; what the
    // store did not take waits for the next.
    void writeBans()
    {
        if (!connection || !bans) return;
        std::deque<SharedBanList::Change> changes = bans->takeChanges();
        if (changes.empty()) return;
        StoreBanTable table(*connection, node, Defender::global().getPolicy().banMemorySeconds);
        while (!changes.empty()) {
            const SharedBanList::Change& change = changes.front();
            const bool done = change.removal ? table.remove(change.ban.address) || table.lastError().empty()
                                             : table.add(change.ban);
            if (!done) {
                bans->putBack(std::move(changes));
                throw StoreError(table.lastError());
            }
            changes.pop_front();
        }
    }

    // The site's bans into this server's defender: a ban made on another
    // server holds here now, one lifted there ends here.
    void readBans()
    {
        if (!bans) return;
        StoreBanTable table(*connection, node, 0);
        std::vector<std::string> claimed;
        if (!table.claim(claimed)) throw StoreError(table.lastError());
        std::vector<Ban> list;
        if (!table.load(list)) throw StoreError(table.lastError());
        bans->takeStoreList(list, claimed);
        Defender::global().reloadBans();
    }

    void announce()
    {
        const std::string now = StoreFollower::listeners();
        StoreNodes::announce(*connection, node, now);
        announced = now;
        lastBeat = secondsNow();
    }

    // The node's row seen now, at each of its beats; written whole when
    // its listeners changed (the server started listening after the
    // follower, or stopped).
    void beat()
    {
        if (!connection) return;
        if (StoreFollower::listeners() != announced) {
            announce();
        } else if (secondsNow() - lastBeat >= StoreNodes::BEAT_SECONDS) {
            StoreNodes::beat(*connection, node);
            lastBeat = secondsNow();
        }
    }

    void publishSessions()
    {
        LiveSessions* server = LiveSessions::running();
        if (!connection || server == nullptr) return;
        std::vector<LiveSession> live;
        {
            LiveSessions::View sessions = server->getSessions();
            for (orva3::session::Session* session : sessions) {
                // As the node's own list: a balancer's check is no one's
                // session, nor is a connection not yet greeted, which may
                // still turn out to be a check (its header unread).
                if (!session->isRunning() || !session->hasConnected() || session->isBalancersOwn()) continue;
                const orva3::session::Session::Activity activity = session->getActivity();
                live.push_back({node, session->getSessionId(),
                                session->isLoggedIn() ? session->getUser() : std::string(),
                                session->getIpAddress() + ":" + std::to_string(session->getPort()),
                                RecordFields::fromDateTime(session->getConnectTime()),
                                activity.transferring ? StoreTransferText::format(activity.transferBytes,
                                                                                  activity.transferMilliseconds)
                                                      : std::string(),
                                session->listenerName()});
            }
        }
        if (publishedOnce && live == published) return;
        // A transfer's progress changes its row alone.
        if (publishedOnce)
            StoreSessions::publishChanges(*connection, node, published, live);
        else
            StoreSessions::publish(*connection, node, live);
        published = live;
        publishedOnce = true;
    }
};

// The follower, swapped under its lock: the admin API's thread asks it for
// the node and the store's state while the window may stop it.
std::mutex followerLock;
std::shared_ptr<Follower> follower;
std::thread thread;

std::shared_ptr<Follower> current()
{
    std::lock_guard<std::mutex> guard(followerLock);
    return follower;
}

}  // namespace

namespace StoreFollower {

std::string start(const DataStoreSettings& settings, const std::string& node, bool service)
{
    if (current()) return {};
    auto made = std::make_shared<Follower>(settings, node, service);
    // The defender's changes wake the follower while it runs, never after.
    auto bans = std::make_shared<SharedBanList>([weak = std::weak_ptr<Follower>(made)] {
        if (const std::shared_ptr<Follower> running = weak.lock()) running->poke();
    });
    made->shareBans(bans);
    SiteLimits::global().start(settings, node);
    const std::string refused = made->firstRead();
    if (!refused.empty()) {
        SiteLimits::global().stop();
        return refused;
    }
    // The site's limits in step with the store before the first login.
    SiteLimits::global().tick(made->awayReason().empty());
    DefenderSetup::share(bans);
    {
        std::lock_guard<std::mutex> guard(followerLock);
        follower = made;
    }
    FtpMetrics::registry().setCollector("store", [] {
        if (const std::shared_ptr<Follower> running = current()) running->showState();
    });
    thread = std::thread([made] { made->run(); });
    return {};
}

void stop()
{
    const std::shared_ptr<Follower> running = current();
    if (!running) return;
    running->requestStop();
    thread.join();
    SiteLimits::global().stop();
    FtpMetrics::registry().setCollector("store", nullptr);
    DefenderSetup::share(nullptr);
    std::lock_guard<std::mutex> guard(followerLock);
    follower.reset();
    accountsDropped = false;
    // The next start looks at the store afresh.
    NodeReadiness::setStoreUnfit("");
}

std::string listeners()
{
    LiveSessions* server = LiveSessions::running();
    return server != nullptr ? server->listening() : std::string();
}

bool isFollowing()
{
    return current() != nullptr;
}

std::string node()
{
    const std::shared_ptr<Follower> running = current();
    return running ? running->nodeName() : std::string();
}

std::string editRefusal()
{
    const std::shared_ptr<Follower> running = current();
    if (!running) return {};
    // Worded as the admin command words it: libpq's reason (or the
    // schema's), then the outcome.
    const std::string reason = running->awayReason();
    if (reason.empty()) return {};
    if (running->isUnfit()) return reason + "; nothing changed";
    const std::string prefix = "the store cannot be reached";
    return (reason.compare(0, prefix.size(), prefix) == 0 ? reason : prefix + ": " + reason) + "; nothing changed";
}

int storeSchema()
{
    const std::shared_ptr<Follower> running = current();
    return running ? running->storeSchema() : 0;
}

bool hasDroppedAccounts()
{
    return accountsDropped.load();
}

void edited()
{
    if (const std::shared_ptr<Follower> running = current()) running->noteEdit();
}

namespace {

// The program's source starts the follower when it is a store.
class FollowerStart : public RecordFollower {
public:
    explicit FollowerStart(bool service) : service(service) {}

    void follow(const DataStoreSettings& settings) override
    {
        refused = start(settings, NodeName::current(), service);
    }

    // Why the follower did not start ("" when it did or the files serve).
    std::string refused;

private:
    const bool service;
};

}  // namespace

std::string startIfStored(bool service)
{
    FollowerStart starter(service);
    ProgramSource::get().beginServing(starter);
    return starter.refused;
}

}  // namespace StoreFollower
