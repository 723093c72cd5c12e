/*
 * Carries out edits inside the running server. A read gives the edit's own pending copy first,
 * then the store's list while an edit on a store is open, else a copy of the server's list taken
 * under DataLock. The write methods gather pending copies; on a store, accounts and failures are
 * also written there at once. edited() writes the files and then puts the pending copies into the
 * running server, and afterEdit() applies the settings and ends sessions whose access is gone.
 */
#include "RunningInstallation.h"

#include "../administration/AdminWords.h"
#include "../hooks/HookRunner.h"
#include "../records/DataLock.h"
#include "../server/OrvaFtpServerMain.h"
#include "../server/ServerReload.h"
#include "../services/AccountRevocation.h"
#include "../services/LiveSessions.h"
#include "../services/ProgramGlobals.h"
#include "../services/ProgramSource.h"
#include "../services/RecordChanges.h"
#include "../services/StoreFollower.h"

using AdminWords::toLinux;

namespace {

// The server's version of a file changed on disk since the server read it.
std::string besideWarning(const std::string& written)
{
    return "a file was changed on disk since the server read it and is kept as it is; the server's version went "
           "beside it: " +
           toLinux(written);
}

}  // namespace

RunningInstallation::RunningInstallation() = default;

RunningInstallation::~RunningInstallation() = default;

const std::string& RunningInstallation::getDataDir()
{
    if (dataDir.empty()) dataDir = dataConfig.getDataDir();
    return dataDir;
}

// Outside an edit the lists in memory serve, even when the records live in a store.
bool RunningInstallation::listsFromStore() const
{
    return ProgramSource::isStore() && isEditing();
}

std::unique_ptr<RecordSource> RunningInstallation::openSource()
{
    return RecordSources::open(getDataDir(), ProgramSource::storeSettings());
}

SettingsRecord RunningInstallation::readSettings(const SettingsFile& file)
{
    // A record already written in this edit comes first, so a second change to the same file
    // builds on the first. Files are told apart by address, so a SettingsFile must be one lasting
    // object and not a copy.
    for (const SettingsRecord& written : settings)
        if (&written.getFile() == &file) return written;
    if (isEditing()) meetSettingsFile(file);
    DataLock::Guard guard(DataLock::get());
    return globalSettings(file);
}

void RunningInstallation::writeSettings(const SettingsRecord& record)
{
    const SettingsFile& file = record.getFile();
    // Writing would put the server's values over a file whose content it never took in.
    if (isSettingsFileUnread(file))
        refuseAdmin(AdminRefusal::FAILED, std::string(file.title) +
                                              " did not read when the server started and is kept as it is: " +
                                              toLinux(getDataDir() + file.path));
    for (SettingsRecord& written : settings)
        if (&written.getFile() == &file) {
            written = record;
            return;
        }
    settings.push_back(record);
}

DataAccountList RunningInstallation::readAccounts()
{
    if (accounts) return *accounts;
    if (listsFromStore()) return AdminInstallation::readAccounts();
    DataLock::Guard guard(DataLock::get());
    return dataAccountList;
}

DataFailureList RunningInstallation::readFailures()
{
    if (failures) return *failures;
    if (listsFromStore()) return AdminInstallation::readFailures();
    DataLock::Guard guard(DataLock::get());
    return dataFailureList;
}

void RunningInstallation::writeAccounts(const DataAccountList& list)
{
    if (listsFromStore()) AdminInstallation::writeAccounts(list);
    // Kept on a store too, since takeRunning puts this copy into memory and later reads in the
    // edit return it.
    accounts = list;
}

void RunningInstallation::writeFailures(const DataFailureList& list)
{
    if (listsFromStore()) AdminInstallation::writeFailures(list);
    failures = list;
}

void RunningInstallation::writeHooks(const std::vector<SettingsRecord>& list)
{
    hooks = list;
}

void RunningInstallation::groupsEdited(const DataAccountList& groups)
{
    {
        DataLock::Guard guard(DataLock::get());
        dataGroupList = groups;
    }
    if (LiveSessions* sessions = LiveSessions::running()) AccountRevocation::endRevokedSessions(*sessions);
}

void RunningInstallation::edited()
{
    // Files come first: a write that fails refuses the edit before the running server has taken up
    // any of it.
    writeFiles();
    takeRunning();
}

void RunningInstallation::afterEdit()
{
    if (!settings.empty()) {
        std::vector<const SettingsFile*> files;
        for (const SettingsRecord& record : settings) files.push_back(&record.getFile());
        ServerReload::applyEdited(files);
    }
    // Access ends with the account, whatever the session is doing.
    if (accounts) {
        if (LiveSessions* sessions = LiveSessions::running()) AccountRevocation::endRevokedSessions(*sessions);
    }
    done();
}

void RunningInstallation::writeFiles()
{
    // On a store the lists were already written when writeAccounts and writeFailures were called.
    if (!ProgramSource::isStore()) {
        try {
            const std::vector<std::string> beside =
                ProgramSource::get().writeRunning(accounts ? &*accounts : nullptr, failures ? &*failures : nullptr);
            for (const std::string& written : beside) warn(besideWarning(written));
        } catch (const RecordSourceError& error) {
            refuseSource(error);
        }
    }
    for (const SettingsRecord& record : settings) {
        const std::string path = getDataDir() + record.getFile().path;
        bool unread = false;
        const std::string written = writeSettingsFile(record, unread);
        if (written.empty())
            refuseAdmin(AdminRefusal::FAILED, std::string(record.getFile().title) + " could not be written: " + toLinux(path));
        // Another path than the one asked for means the file had changed on disk and the server's
        // version was put beside it.
        if (written != path) warn(besideWarning(written));
    }
    if (hooks) AdminInstallation::writeHooks(*hooks);
}

void RunningInstallation::takeRunning()
{
    // The follower's reads begun before now give way to the edit's lists.
    if (ProgramSource::isStore() && (accounts || failures)) StoreFollower::edited();
    if (accounts || failures) {
        DataLock::Guard guard(DataLock::get());
        if (accounts) {
            // Sessions counted failed logins while the edit ran.
            DataAccountList merged(*accounts);
            // The edited list holds the counts from when the edit read it; put in as it is, it
            // would undo the failures counted since.
            merged.keepFailCounts(dataAccountList);
            dataAccountList = merged;
        }
        if (failures) dataFailureList = *failures;
    }
    // Noted once the lists are in place and the lock is released, so whoever acts on a note finds
    // the new records.
    if (accounts) RecordChanges::note(RecordChanges::Kind::ACCOUNTS);
    if (failures) RecordChanges::note(RecordChanges::Kind::FAILURES);
    if (!settings.empty()) ServerReload::putEdited(settings);
    if (hooks) {
        HookRunner::global().setHooks(HooksFile::hooksOf(*hooks));
        RecordChanges::note(RecordChanges::Kind::HOOKS);
    }
}
