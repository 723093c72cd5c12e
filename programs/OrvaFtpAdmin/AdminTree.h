#pragma once
// The installation that orva-ftpd-admin works on, and the rules of an edit.
//
// The data folder is the one named by --data-dir, else the one that the
// installed tree's cnf\initial.xml names (the tree this program's own bin
// folder belongs to, as for the server). Run as root on a data folder that
// another user owns (the service's user), the command becomes that user
// first, so that every file it writes stays the service's.
//
// An edit holds the data folder's file lock (DataFileLock.h) from the read
// to the write, so the server's reload and write-back and another edit wait
// for it; every file is replaced through a temporary file and a rename by
// the records' own writers. Who runs on the folder decides the rest
// (ServerRunFile.h):
//   - no server: the files are simply changed;
//   - a service: the files are changed and the service is told to reload
//     (SIGHUP), while the lock is still held, so that a stop that comes
//     meanwhile reloads before it writes its records back;
//   - a server with its settings window: refused, since the window never
//     reads the edit and writes its own copy beside it when it closes.
//
// The accounts and failure rules are where store.xml says (RecordSource.h):
// on a PostgreSQL store an edit reads and writes them in one transaction
// that holds the lists' tables against other editors until finishEdit
// commits it, and every server follows the change. A store that cannot be
// reached refuses the edit, nothing changed.
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <sys/types.h>

#include "../OrvaFtpServer/records/DataAccountList.h"
#include "../OrvaFtpServer/records/DataFailureList.h"
#include "../OrvaFtpServer/records/DataFileLock.h"
#include "../OrvaFtpServer/records/DataStoreSettings.h"
#include "../OrvaFtpServer/records/SettingsRecord.h"
#include "../OrvaFtpServer/source/RecordSource.h"

class AdminTree {
public:
    // dataDirOption: a Linux path, or empty for the installed tree's. The
    // folder is looked for at its first use, so that a command checks its
    // own words first.
    explicit AdminTree(const std::string& dataDirOption);
    ~AdminTree();

    const std::string& getDataDir();

    // Takes the lock and refuses when a server with its window runs.
    void beginEdit();
    // Tells a running service to reload; the lock goes. A line on standard
    // output says what happened to the running server.
    void finishEdit();

    // A settings file as its table reads it (SettingsFile.h): one that is
    // there but does not read is refused, as a missing config.xml is; one
    // without a start refusal of its own means its defaults, as for the
    // server. A value out of its range is said on standard error.
    SettingsRecord readSettings(const SettingsFile& file);
    void writeSettings(const SettingsRecord& settings);
    DataAccountList readAccounts();
    DataFailureList readFailures();
    void writeAccounts(const DataAccountList& accounts);
    void writeFailures(const DataFailureList& failures);

    // The installation's own files, whatever the store.
    DataAccountList readAccountFile();
    DataFailureList readFailureFile();
    void writeAccountFile(const DataAccountList& accounts);
    void writeFailureFile(const DataFailureList& failures);

    // The store settings; where the accounts and failure rules live
    // (RecordSource.h), as the store settings name it; the connection to
    // a PostgreSQL store, its schema at this program's version unless
    // anyVersion (refused when the setting is files or the store cannot be
    // reached).
    DataStoreSettings readStoreSettings();
    RecordSource& source();
    StoreConnection& store(bool anyVersion = false);
    // The site's settings (SettingGroup::SITE rows) of the records where
    // every server of the site takes them from, in the edit.
    void writeSiteSettings(const std::vector<const SettingsRecord*>& records);

private:
    std::string dataDirOption;
    std::string dataDir;
    std::unique_ptr<DataFileLock> lock;
    pid_t servicePid = 0;
    // The files whose values out of range were said already.
    std::set<std::string> told;
    std::unique_ptr<RecordSource> records;
    std::unique_ptr<RecordSource> files;
    // The edit runs on the source (from beginEdit to finishEdit).
    bool editing = false;

    std::string pathOf(const char* file);
    RecordSource& fileSource();
};
