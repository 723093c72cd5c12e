#pragma once
// The installation an administration operation works on: its data folder,
// its settings files read by their tables, the records' source
// (RecordSource.h) and the rules of an edit. Who runs the operation says
// the rest (a subclass): orva-ftpd-admin finds the data folder itself and
// edits its files while no server runs there; inside the server (the admin
// API, the web console, the settings window: RunningInstallation.h) an
// edit changes the running records it touches and writes their files.
//
// An edit holds the data folder's file lock (DataFileLock.h) from the read
// to the write, so the server's reload and write-back and another edit wait
// for it (threads of one process take turns); every file is replaced
// through a temporary file and a rename by the records' own writers; on a
// PostgreSQL store the lists are read and written in one transaction that
// finishEdit commits.
//
// Refusals are AdminError (AdminError.h); nothing is changed by an edit
// that does not reach finishEdit.
//
// Threads: one installation object is used by one thread.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../hooks/HooksFile.h"
#include "../records/DataAccountList.h"
#include "../records/DataFailureList.h"
#include "../records/DataFileLock.h"
#include "../records/DataStoreSettings.h"
#include "../records/SettingsRecord.h"
#include "../source/RecordSource.h"
#include "AdminError.h"

class AdminInstallation {
public:
    AdminInstallation();
    virtual ~AdminInstallation();
    AdminInstallation(const AdminInstallation&) = delete;
    AdminInstallation& operator=(const AdminInstallation&) = delete;

    // The data folder (Win32 form).
    virtual const std::string& getDataDir() = 0;
    // What an operation says as it goes, a line at a time ("account bob
    // added"), and what it warns of.
    virtual void tell(const std::string& line) = 0;
    virtual void warn(const std::string& line) = 0;
    // Whether a relative path is taken from the working folder (the command
    // line) or refused (the API, whose working folder is no one's choice).
    virtual bool takesRelativePaths() const { return true; }

    // Takes the lock and refuses when another holds the data folder.
    void beginEdit();
    // The edit's lists committed, the running server told; the lock goes
    // (also when the telling refuses).
    void finishEdit();
    bool isEditing() const;

    // A settings file as its table reads it (SettingsFile.h): one that is
    // there but does not read is refused, as a missing config.xml is; one
    // without a start refusal of its own means its defaults, as for the
    // server. A value out of its range is warned of, once per file.
    virtual SettingsRecord readSettings(const SettingsFile& file);
    virtual void writeSettings(const SettingsRecord& settings);
    DataStoreSettings readStoreSettings();

    // The lists where they live: inside an edit, the edit's.
    virtual DataAccountList readAccounts();
    virtual DataFailureList readFailures();
    virtual void writeAccounts(const DataAccountList& accounts);
    virtual void writeFailures(const DataFailureList& failures);
    // The installation's own files, whatever the store.
    DataAccountList readAccountFile();
    DataFailureList readFailureFile();
    void writeAccountFile(const DataAccountList& accounts);
    void writeFailureFile(const DataFailureList& failures);
    // The hooks file (HooksFile.h) of the data folder, as its reader reads
    // it, and written whole.
    virtual HooksFile::Read readHooks();
    virtual void writeHooks(const std::vector<SettingsRecord>& hooks);
    // The account groups as an edit of them left them, written or committed
    // and the lock still held: a running server takes them at once.
    virtual void groupsEdited(const DataAccountList& groups) { (void)groups; }
    // The site's settings (SettingGroup::SITE rows) of the records where
    // every server of the site takes them from, in the edit.
    virtual void writeSiteSettings(const std::vector<const SettingsRecord*>& records);
    // The ban list between the servers' starts.
    RecordSource::BanList banList(long long memorySeconds);
    // The connection to a PostgreSQL store, its schema at this program's
    // version unless anyVersion (refused when the setting is files or the
    // store cannot be reached).
    StoreConnection& store(bool anyVersion = false);
    // What holds the records (store status), a line at a time.
    void sourceStatus(const std::function<void(const std::string& line)>& say);

protected:
    // With the lock held: refuses when another holds the data folder for
    // writing (a server that takes no edit from here).
    virtual void checkHolder() = 0;
    // The edit is committed, the lock still held: what the edit's subclass
    // does with it before anyone else may edit (a running server takes it).
    virtual void edited() {}
    // The lock has gone: a running server that must take the edit itself
    // is waited for.
    virtual void afterEdit() {}
    // Whether an edit holds the data folder's file lock: not where the
    // records edited are a running server's own, which its write-back
    // takes the lock for.
    virtual bool locksFiles() const { return true; }

    std::string pathOf(const char* file);
    // Where this installation's lists live: as store.xml says.
    virtual std::unique_ptr<RecordSource> openSource();

private:
    std::unique_ptr<DataFileLock> lock;
    // The files whose values out of range were warned of already.
    std::set<std::string> told;
    std::unique_ptr<RecordSource> records;
    std::unique_ptr<RecordSource> files;
    bool editing = false;
    // Between beginEdit and finishEdit.
    bool inEdit = false;

    RecordSource& source();
    RecordSource& fileSource();
};

// A source's refusal as the installation's.
[[noreturn]] void refuseSource(const RecordSourceError& error);
