#pragma once
// A server on a PostgreSQL store keeps the store's accounts and failure
// rules in its records (the cache its sessions read, as they read the
// files' records) and follows the store on a thread of its own:
//   - it listens on the store's channel and reads the lists again when
//     another server or the admin command changed them, so a change reaches
//     every server within a second; a session whose account was disabled,
//     removed or given another home ends as at a reload (AccountRevocation);
//   - it ends this server's sessions that another server's admin asked to
//     end through the store (StoreSessions::askEnd), when notified and,
//     for what was asked while it was away, when it is back;
//   - it keeps the defender's bans in the store: a ban or lift made here
//     is written at once (or when the store is back), and the site's list
//     is taken into the defender whenever another server changes it, so a
//     ban holds on every server within a second (SharedBanList);
//   - it writes the failure counts of logins made here, as changes, so no
//     server's count overwrites another's;
//   - it publishes this server's live sessions in the store's registry,
//     with the transfer each is in;
//   - it keeps the site's limits in step (SiteLimits): this server's holds
//     of sessions and quotas touched, and written whole when the store is
//     back;
//   - it takes the site's settings (SettingGroup::SITE rows) from the store
//     into this server's files and records, and a service reloads them;
//   - it holds its node's name on the store while it is connected
//     (StoreNodes), so that a second server of the same name does not start
//     beside it, and keeps its node's row (host, listeners, last seen at
//     each beat), removed when it stops;
//   - it puts the site's certificate in place when the store holds a new
//     one, and a service reloads to present it; it keeps the HTTP-01
//     challenges in flight for the web port to answer (SiteCertificates);
//   - as it connects it runs the expand of its program's version
//     (StoreSchema::expand: 2000094; 3000093 when the store refuses it);
//   - when the store's schema is one this program does not run on
//     (StoreSchema::unfit), or a migration takes it there, it records it
//     once (3000092), stops following and makes the server refuse new
//     sessions (NodeReadiness), and looks again every two seconds until the
//     schema fits (2000093);
//   - when the store goes away it records it once (3000090), goes on with
//     the records it read last for as long as the cache age allows (then
//     3000091, and no account logs in), tries again with a growing pause (one
//     second doubling up to thirty), and records the end (2000091) when it
//     is back, the counts made meanwhile written first.
//
// Threads: start and stop belong to the thread that runs the server; the
// follower swaps the global lists under DataLock like a reload does, and
// looks at the sessions through a short-lived view.
#include <string>

class DataStoreSettings;

namespace StoreFollower {

// Reads the store once (so the first session finds the accounts), then
// follows it. node: how this server is named in the registry. "" when it
// follows (a store out of reach included: it is tried again); else why the
// server must not start, and nothing runs: another live server of the
// site has the same name.
std::string start(const DataStoreSettings& settings, const std::string& node, bool service);
// Ends the thread and removes this server's sessions from the registry.
void stop();
bool isFollowing();
// This server's listeners as its node's row shows them ("ftp 21,
// ftps-implicit 990, sftp 22"); "" while it does not listen.
std::string listeners();
// How this server is named in the registry ("" when it follows no store).
std::string node();
// "" while edits may be made; else, while the store cannot be reached, the
// refusal an edit meets: "the store cannot be reached: WHY; nothing
// changed", as the admin command says it.
std::string editRefusal();
// An edit made inside this server committed lists to the store and put
// them in its records: the follower reads the store again soon (other
// servers' edits with it), and a read it began before the edit does not
// put older lists in their place. Called after the records hold the edit's
// lists, or just before: either way they end as the store has them.
void edited();
// True while the store has been out of reach for longer than the cache age
// allows, so that no account logs in here (any thread).
bool hasDroppedAccounts();
// The store's schema version as the follower last read it (0: not read, or
// no store followed).
int storeSchema();
// start with the store of the program's source (ProgramSource.h) and this
// node's name (NodeName::current), when its records are a PostgreSQL
// store's; nothing with the files. service: the process reloads at SIGHUP,
// which the follower raises when the site's settings change, after writing
// them into this server's files. "" when started or the files serve; else
// why the follower could not start (a live node of the same name).
std::string startIfStored(bool service);

}  // namespace StoreFollower
