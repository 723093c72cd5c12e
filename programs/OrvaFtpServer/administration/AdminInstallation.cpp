/*
 * Reads and writes an installation's settings, hooks and records, and brackets changes between
 * beginEdit and finishEdit. Accounts, failures and bans go through a record source that is opened
 * on first use and kept; settings and hooks files are handled directly in the data folder. Within
 * an edit, the first use of that source begins its own edit, which finishEdit then commits. Errors
 * of the source leave here as refusals.
 */
#include "AdminInstallation.h"

#include "../records/AccessSettings.h"
#include "../records/StoreSettings.h"
#include "../records/XmlReadState.h"
#include "AdminWords.h"

using AdminWords::toLinux;
using AdminWords::toShown;

// A store's error answers as HTTP 503 and one of the files as 500; the exit status is 1 for both.
void refuseSource(const RecordSourceError& error)
{
    refuseAdmin(error.store ? AdminRefusal::UNAVAILABLE : AdminRefusal::FAILED, error.what());
}

namespace {

// The source's answer, or the installation's refusal with its reason.
template <typename Action>
auto onTheSource(Action action) -> decltype(action())
{
    // The declared return type keeps a reference a reference, which store() relies on. Callers
    // call source() inside the action, so a failure to open the source is turned into a refusal
    // too.
    try {
        return action();
    } catch (const RecordSourceError& error) {
        refuseSource(error);
    }
}

}  // namespace

AdminInstallation::AdminInstallation() = default;

AdminInstallation::~AdminInstallation() = default;

std::string AdminInstallation::pathOf(const char* file)
{
    return getDataDir() + file;
}

void AdminInstallation::beginEdit()
{
    // Without file locks only the holder is checked; finishEdit then resets a lock that was never
    // made, which does nothing.
    if (!locksFiles()) {
        checkHolder();
        inEdit = true;
        return;
    }
    lock = std::make_unique<DataFileLock>(getDataDir());
    if (!lock->isHeld()) {
        lock.reset();
        refuseAdmin(AdminRefusal::FAILED, "the data folder's lock file cannot be made: " +
                                              toLinux(getDataDir() + DataFileLock::LOCK_FILE));
    }
    // The holder is checked with the lock already taken, and a refusal gives the lock back, so a
    // failed beginEdit leaves no edit open.
    try {
        checkHolder();
    } catch (...) {
        lock.reset();
        throw;
    }
    inEdit = true;
}

void AdminInstallation::finishEdit()
{
    try {
        if (editing) {
            // Cleared before the commit, so a commit that throws does not leave the flag set for
            // the next edit. An edit that never touched the source has nothing to commit.
            editing = false;
            onTheSource([this] { source().commit(); });
        }
        // Runs after the commit but still under the lock, whereas afterEdit runs once the lock is
        // released and only when nothing threw.
        edited();
    } catch (...) {
        lock.reset();
        inEdit = false;
        throw;
    }
    lock.reset();
    inEdit = false;
    afterEdit();
}

bool AdminInstallation::isEditing() const
{
    return inEdit;
}

SettingsRecord AdminInstallation::readSettings(const SettingsFile& file)
{
    SettingsRecord settings(file);
    AccessSettings reader;
    reader.read(pathOf(file.path), settings);
    // A broken file is refused when it is required or has a startRefusal; one not loaded for
    // another reason, only when required. Otherwise the record is returned as the reader left it.
    const int state = reader.getReadState();
    if (state == XmlReadState::BROKEN ? file.startRefusal != nullptr || file.required
                                      : state != XmlReadState::LOADED && file.required)
        refuseAdmin(AdminRefusal::FAILED, std::string(file.title) + " does not read: " + toLinux(pathOf(file.path)));
    // The insert succeeds once per path, so reading the same file again does not repeat its
    // warnings.
    if (told.insert(file.path).second)
        for (const SettingsCorrection& correction : reader.getCorrections())
            warn(toLinux(pathOf(file.path)) + ": " + correction.element + " holds " + toShown(correction.text) +
                 ", out of its range; its default is used");
    if (file.complete != nullptr) file.complete(settings, getDataDir());
    return settings;
}

void AdminInstallation::writeSettings(const SettingsRecord& settings)
{
    const SettingsFile& file = settings.getFile();
    AccessSettings writer;
    if (writer.write(pathOf(file.path), settings) != 1)
        refuseAdmin(AdminRefusal::FAILED,
                    std::string(file.title) + " could not be written: " + toLinux(pathOf(file.path)));
}

DataStoreSettings AdminInstallation::readStoreSettings()
{
    DataStoreSettings settings;
    // Assigns just the SettingsRecord part, since readSettings returns that type.
    static_cast<SettingsRecord&>(settings) = readSettings(StoreSettings::file());
    return settings;
}

std::unique_ptr<RecordSource> AdminInstallation::openSource()
{
    return RecordSources::open(getDataDir(), readStoreSettings());
}

RecordSource& AdminInstallation::source()
{
    if (!records) records = openSource();
    // The lists read from here on are the edit's.
    if (inEdit && !editing) {
        // Reached once per edit, even when the source was opened before the edit began; later
        // calls find the flag set and join the same edit.
        editing = true;
        records->beginEdit();
    }
    return *records;
}

RecordSource& AdminInstallation::fileSource()
{
    // Kept apart from source() and given no beginEdit, so what is written through it is not part
    // of finishEdit's commit.
    if (!files) files = RecordSources::files(getDataDir());
    return *files;
}

StoreConnection& AdminInstallation::store(bool anyVersion)
{
    return onTheSource([&]() -> StoreConnection& { return source().connection(anyVersion); });
}

void AdminInstallation::sourceStatus(const std::function<void(const std::string& line)>& say)
{
    onTheSource([&] { source().status(say); });
}

DataAccountList AdminInstallation::readAccounts()
{
    return onTheSource([this] { return source().readAccounts(); });
}

DataFailureList AdminInstallation::readFailures()
{
    return onTheSource([this] { return source().readFailures(); });
}

void AdminInstallation::writeAccounts(const DataAccountList& accounts)
{
    onTheSource([&] { source().writeAccounts(accounts); });
}

void AdminInstallation::writeFailures(const DataFailureList& failures)
{
    onTheSource([&] { source().writeFailures(failures); });
}

void AdminInstallation::writeSiteSettings(const std::vector<const SettingsRecord*>& records)
{
    onTheSource([&] { source().writeSiteSettings(records); });
}

RecordSource::BanList AdminInstallation::banList(long long memorySeconds)
{
    return onTheSource([&] { return source().banList(memorySeconds); });
}

HooksFile::Read AdminInstallation::readHooks()
{
    return HooksFile::read(getDataDir());
}

// Written at the call, not held for the source's commit in finishEdit.
void AdminInstallation::writeHooks(const std::vector<SettingsRecord>& hooks)
{
    if (!HooksFile::write(getDataDir(), hooks))
        refuseAdmin(AdminRefusal::FAILED, "the hooks file cannot be written: " + toShown(HooksFile::pathIn(getDataDir())));
}

DataAccountList AdminInstallation::readAccountFile()
{
    return onTheSource([this] { return fileSource().readAccounts(); });
}

DataFailureList AdminInstallation::readFailureFile()
{
    return onTheSource([this] { return fileSource().readFailures(); });
}

void AdminInstallation::writeAccountFile(const DataAccountList& accounts)
{
    onTheSource([&] { fileSource().writeAccounts(accounts); });
}

void AdminInstallation::writeFailureFile(const DataFailureList& failures)
{
    onTheSource([&] { fileSource().writeFailures(failures); });
}
