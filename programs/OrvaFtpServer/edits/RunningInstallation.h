#pragma once
// An edit made inside the running server (the admin API and the web console
// over it, the settings window's Apply): the administration operations
// (AdminInstallation.h) on the server's own records, which every session
// reads: dataAccountList, dataFailureList, the settings records
// (ProgramGlobals.h), the hooks the runner runs. What an edit touches is
// written once and replaced in the running records once; nothing else is
// read again (a reload is for files edited by hand).
//
//   - It holds the data folder's lock from its first read to its end, so
//     another edit, the reload, the write-back at the stop and the window's
//     start and stop of the server wait for it.
//   - It reads the running records: the files' lists and settings as the
//     server holds them; on a PostgreSQL store the lists from the store, in
//     the edit's transaction (another server may have changed them).
//   - At its end (the store's transaction committed): each file it changed
//     is written by the records' own safe writer, over the version the
//     server read or wrote last, never over one changed on disk since (the
//     server's version goes beside it and the edit warns of it: 3000102); a
//     file that did not read when the server took it is refused, left as it
//     is. Then under DataLock the running lists take the edit, keeping the
//     fail counts sessions counted meanwhile; the settings records take
//     theirs; the hook runner takes the hooks; the store's follower is told,
//     not waited for; and the settings window is told of the change
//     (RecordChanges.h). Once the data folder's lock is gone, what the
//     settings reach is applied (ServerReload::applyEdited) and sessions the
//     edit revokes end as at a reload (AccountRevocation).
//
// Refusals are the library's (AdminError); one before the end changes
// nothing. Subclasses say who asked and record it.
//
// Threads: any thread that runs an operation; one object per operation.
#include <optional>
#include <string>
#include <vector>

#include "../administration/AdminInstallation.h"

class RunningInstallation : public AdminInstallation {
public:
    RunningInstallation();
    ~RunningInstallation() override;

    const std::string& getDataDir() override;

    SettingsRecord readSettings(const SettingsFile& file) override;
    void writeSettings(const SettingsRecord& settings) override;
    DataAccountList readAccounts() override;
    DataFailureList readFailures() override;
    void writeAccounts(const DataAccountList& accounts) override;
    void writeFailures(const DataFailureList& failures) override;
    void writeHooks(const std::vector<SettingsRecord>& hooks) override;
    // The sessions' groups are the edit's; a session its account's groups
    // no longer let go on ends as at a reload.
    void groupsEdited(const DataAccountList& groups) override;

protected:
    // The records are this server's own: nobody else holds them.
    void checkHolder() override {}
    void edited() override;
    void afterEdit() override;
    // The edit is the server's: what the subclass records of it.
    virtual void done() {}
    // The store this server started on, whatever store.xml says since.
    std::unique_ptr<RecordSource> openSource() override;

private:
    std::string dataDir;
    std::optional<DataAccountList> accounts;
    std::optional<DataFailureList> failures;
    std::vector<SettingsRecord> settings;
    std::optional<std::vector<SettingsRecord>> hooks;

    // The lists come from the store's transaction, not the running records.
    bool listsFromStore() const;
    void writeFiles();
    void takeRunning();
};
