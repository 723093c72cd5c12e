#pragma once
// Where the accounts, the failure rules, the site's settings and the ban
// list live: the data folder's files (account.xml, failure.xml, ban.txt;
// FileRecordSource) or a site's PostgreSQL store that every server shares
// (StoreRecordSource). store.xml says which (RecordSources::open); the
// running server, orva-ftpd-admin, the admin API and the settings window's
// edits work through this interface and never ask which it is.
//
// Two kinds of caller:
//   - an editor (the admin command, the API's write routes) reads, changes
//     and writes the lists between beginEdit and commit, holding the data
//     folder's lock (DataFileLock) meanwhile. On the store an edit is one
//     transaction, from its first read of a list to commit, that holds the
//     lists against the other editors; one never committed changes nothing.
//   - the running server takes the lists at its start and at each reload,
//     writes the edits made inside it at once and gives its lists back
//     when it stops.
//
// Failures are RecordSourceError, worded as the admin command says them
// ("the account file does not read: /var/lib/...", "the store cannot be
// reached: ...; nothing changed").
//
// Threads: one object is used by one thread at a time.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../defender/BanStore.h"
#include "../records/DataAccountList.h"
#include "../records/DataFailureList.h"
#include "../records/SettingsRecord.h"

class DataStoreSettings;
class StoreConnection;

class RecordSourceError : public std::runtime_error {
public:
    // store: the PostgreSQL store failed (it cannot be reached, or refused);
    // otherwise a file of the data folder.
    explicit RecordSourceError(const std::string& what, bool store = false) : std::runtime_error(what), store(store) {}
    const bool store;
};

// What starts a running server's follower of a store (the server core's).
class RecordFollower {
public:
    virtual ~RecordFollower() = default;
    virtual void follow(const DataStoreSettings& store) = 0;
};

class RecordSource {
public:
    struct Lists {
        DataAccountList accounts;
        DataFailureList failures;
        // The account groups (AccountGroups.h): the data folder's
        // group.xml, which only its editors write.
        DataAccountList groups;
    };

    // The ban list, with why its last operation failed as the admin
    // command says it; it keeps what it works on (a connection) for as
    // long as it lives, the source gone or not.
    struct BanList {
        std::shared_ptr<void> keeps;  // first: it goes last
        std::unique_ptr<BanStore> store;
        std::function<std::string()> failure;
    };

    virtual ~RecordSource() = default;

    // --- an editor's ---
    // From here until commit the lists read and written are one edit.
    virtual void beginEdit() = 0;
    virtual DataAccountList readAccounts() = 0;
    virtual DataFailureList readFailures() = 0;
    virtual void writeAccounts(const DataAccountList& accounts) = 0;
    virtual void writeFailures(const DataFailureList& failures) = 0;
    // The site's settings (SettingGroup::SITE rows of the records) where
    // every server of the site takes them from; the files have none (each
    // server's own settings files hold them).
    virtual void writeSiteSettings(const std::vector<const SettingsRecord*>& records) = 0;
    virtual void commit() = 0;
    // The defender's ban list between starts, as an editor changes it.
    virtual BanList banList(long long memorySeconds) = 0;

    // The PostgreSQL store itself, for its own commands (schema, import,
    // export): at this program's schema version unless anyVersion. The
    // files refuse, naming the setting that makes a store.
    virtual StoreConnection& connection(bool anyVersion) = 0;
    // What the source is and holds, a line at a time ("store: files").
    virtual void status(const std::function<void(const std::string& line)>& say) = 0;

    // --- the running server's ---
    // The lists a start or a reload takes: read now, or none where they
    // reach the server as they change (the store's follower, begun by
    // beginServing). A list that does not read is named in unread: a
    // reload refuses, a start goes on without it and never writes it back.
    virtual std::optional<Lists> readRunning(std::string& unread) = 0;
    // The lists readRunning gave last are the server's now: what the stop
    // writes back over.
    virtual void noteRunning() = 0;
    // The server begins to serve (its follower, if it needs one, starts).
    virtual void beginServing(RecordFollower& follower) = 0;
    // An edit inside the running server (its admin API, web console or
    // settings window) changed these running lists (null: that list
    // unchanged). The files are written now, each over the version the
    // server read and never over one changed on disk since (the server's
    // version goes beside it, DataFileWriteBack.h), and are then the
    // server's own, as a read would make them; a list file that did not
    // read when the server took it is refused, left as it is. The store has
    // them already: the edit wrote them in its own transaction. Answers the
    // paths written beside their files; throws with nothing written.
    virtual std::vector<std::string> writeRunning(const DataAccountList* accounts,
                                                  const DataFailureList* failures) = 0;
    // The stop: the running lists back where they came from, never over a
    // file changed since it was read (DataFileWriteBack.h). The paths of
    // lists not written back because they did not read.
    virtual std::vector<std::string> writeBack(const DataAccountList& accounts, const DataFailureList& failures) = 0;
};

namespace RecordSources {

// The source store.xml's settings name for the data folder (Win32 form).
std::unique_ptr<RecordSource> open(const std::string& dataDir, const DataStoreSettings& store);
// The data folder's files, whatever the settings say (store import and export).
std::unique_ptr<RecordSource> files(const std::string& dataDir);

}  // namespace RecordSources
