/*
 * Reads and writes the account and failure-rule lists as XML files, by two separate routes. An
 * editor's calls go through readList and writeList and keep nothing between calls. The running
 * server's go through readRunning, which notes a stamp and a read state per list, then
 * noteRunning, which puts those notes in force, and later writeRunning or writeBack, which hand
 * the stamp to DataFileWriteBack. Without noteRunning a write would be judged against an older
 * read.
 */
#include "FileRecordSource.h"

#include <win32/path.h>

#include "../defender/BanFile.h"
#include "../records/AccessAccount.h"
#include "../records/AccessFailure.h"
#include "../records/AccessGroup.h"
#include "../records/DataFileWriteBack.h"
#include "../records/XmlReadState.h"

const char* const FileRecordSource::ACCOUNT_FILE = "\\dat\\account.xml";
const char* const FileRecordSource::FAILURE_FILE = "\\dat\\failure.xml";

namespace {

const char* const ACCOUNT_TITLE = "the account file";
const char* const FAILURE_TITLE = "the failure-rule file";

// A path with no Linux form becomes an empty string, so the message then ends after its colon.
std::string linuxOf(const std::string& recordPath)
{
    std::string linuxPath;
    return win32::toLinuxPath(recordPath, linuxPath) ? linuxPath : std::string();
}

// A list file as an editor reads it: one there that does not read is
// refused, a missing one is an empty list.
template <typename Access, typename List>
List readList(const std::string& path, const char* title)
{
    List list;
    Access reader;
    reader.read(path, list);
    if (reader.getReadState() == XmlReadState::BROKEN)
        throw RecordSourceError(std::string(title) + " does not read: " + linuxOf(path));
    return list;
}

template <typename Access, typename List>
void writeList(const std::string& path, const List& list, const char* title)
{
    Access writer;
    if (!writer.write(path, list)) throw RecordSourceError(std::string(title) + " could not be written: " + linuxOf(path));
}

}  // namespace

FileRecordSource::FileRecordSource(std::string dataDir) : dataDir(std::move(dataDir))
{
    // FileRead starts its state at a bare 0, so NOT_READ is set here and copied to the running
    // notes.
    accountsRead.state = failuresRead.state = XmlReadState::NOT_READ;
    accountsRunning = accountsRead;
    failuresRunning = failuresRead;
}

std::string FileRecordSource::pathOf(const char* file) const
{
    // The file constants begin with a backslash, so dataDir comes without one at its end.
    return dataDir + file;
}

// The editor's lock of the data folder is all an edit of files needs.
void FileRecordSource::beginEdit() {}

void FileRecordSource::commit() {}

DataAccountList FileRecordSource::readAccounts()
{
    return readList<AccessAccount, DataAccountList>(pathOf(ACCOUNT_FILE), ACCOUNT_TITLE);
}

DataFailureList FileRecordSource::readFailures()
{
    return readList<AccessFailure, DataFailureList>(pathOf(FAILURE_FILE), FAILURE_TITLE);
}

void FileRecordSource::writeAccounts(const DataAccountList& accounts)
{
    writeList<AccessAccount>(pathOf(ACCOUNT_FILE), accounts, ACCOUNT_TITLE);
}

void FileRecordSource::writeFailures(const DataFailureList& failures)
{
    writeList<AccessFailure>(pathOf(FAILURE_FILE), failures, FAILURE_TITLE);
}

// Each server's settings files are its site's settings.
void FileRecordSource::writeSiteSettings(const std::vector<const SettingsRecord*>&) {}

RecordSource::BanList FileRecordSource::banList(long long memorySeconds)
{
    // Moving the unique_ptr leaves the BanFile where it is, so the raw pointer stays good, but
    // failure may be called only while store still holds that object. keeps is null because there
    // is no connection to hold.
    auto file = std::make_unique<BanFile>(dataDir, memorySeconds);
    const BanFile* named = file.get();
    return {nullptr, std::move(file), [named] { return named->path(); }};
}

StoreConnection& FileRecordSource::connection(bool)
{
    throw RecordSourceError(
        "the store setting is files (orva-ftpd-admin settings set store postgresql store-connection CONNINFO)");
}

void FileRecordSource::status(const std::function<void(const std::string& line)>& say)
{
    say("store: files");
}

// Answers the lists even when unread is set and leaves it to the caller to go on or refuse. Only
// the last-read notes change here, so after a refused reload the running notes still describe the
// lists in use.
std::optional<RecordSource::Lists> FileRecordSource::readRunning(std::string& unread)
{
    unread.clear();
    Lists lists;
    AccessAccount accountReader;
    AccessFailure failureReader;
    // Each stamp is taken before its file is parsed: a change between the
    // two leaves the file unlike its stamp, and kept at the stop.
    accountsRead.stamp = DataFileStamp::of(pathOf(ACCOUNT_FILE));
    accountReader.read(pathOf(ACCOUNT_FILE), lists.accounts);
    accountsRead.state = accountReader.getReadState();
    failuresRead.stamp = DataFileStamp::of(pathOf(FAILURE_FILE));
    failureReader.read(pathOf(FAILURE_FILE), lists.failures);
    failuresRead.state = failureReader.getReadState();
    // The groups get no stamp and their state is not kept, because nothing here writes them back.
    AccessGroup groupReader;
    groupReader.read(pathOf(AccessGroup::FILE), lists.groups);
    // At most one path is named, in this order: with the accounts and the groups both broken,
    // unread holds the account file.
    if (accountsRead.state == XmlReadState::BROKEN)
        unread = pathOf(ACCOUNT_FILE);
    else if (failuresRead.state == XmlReadState::BROKEN)
        unread = pathOf(FAILURE_FILE);
    else if (groupReader.getReadState() == XmlReadState::BROKEN)
        unread = pathOf(AccessGroup::FILE);
    return lists;
}

void FileRecordSource::noteRunning()
{
    accountsRunning = accountsRead;
    failuresRunning = failuresRead;
}

// The lists were read at the start.
void FileRecordSource::beginServing(RecordFollower&) {}

std::vector<std::string> FileRecordSource::writeRunning(const DataAccountList* accounts,
                                                         const DataFailureList* failures)
{
    // Both are looked at before either is written.
    const auto refuseUnread = [this](const FileRead& running, const char* file, const char* title) {
        if (running.state == XmlReadState::BROKEN)
            throw RecordSourceError(std::string(title) + " did not read when the server took it and is left as it is: " +
                                    linuxOf(pathOf(file)));
    };
    if (accounts != nullptr) refuseUnread(accountsRunning, ACCOUNT_FILE, ACCOUNT_TITLE);
    if (failures != nullptr) refuseUnread(failuresRunning, FAILURE_FILE, FAILURE_TITLE);
    std::vector<std::string> beside;
    // Writes one list over the version its stamp describes. An empty answer from DataFileWriteBack
    // is a failure, the file's own path a plain write, and another path a copy put beside a file
    // changed on disk.
    const auto keep = [&](FileRead& running, const char* file, const char* title, const auto& write) {
        const std::string path = pathOf(file);
        const std::string written = DataFileWriteBack::write(path, running.stamp, write);
        if (written.empty()) throw RecordSourceError(std::string(title) + " could not be written: " + linuxOf(path));
        if (written != path) {
            // The old stamp is kept, so the file goes on counting as changed and the next edit
            // lands beside it too.
            beside.push_back(written);
            return;
        }
        // With the old stamp the server's own write would look like someone else's change, and the
        // next edit would go beside the file.
        running.stamp = DataFileStamp::of(path);
        running.state = XmlReadState::LOADED;
    };
    if (accounts != nullptr)
        keep(accountsRunning, ACCOUNT_FILE, ACCOUNT_TITLE, [accounts](const std::string& path) {
            AccessAccount writer;
            return writer.write(path, *accounts);
        });
    if (failures != nullptr)
        keep(failuresRunning, FAILURE_FILE, FAILURE_TITLE, [failures](const std::string& path) {
            AccessFailure writer;
            return writer.write(path, *failures);
        });
    return beside;
}

std::vector<std::string> FileRecordSource::writeBack(const DataAccountList& accounts, const DataFailureList& failures)
{
    std::vector<std::string> unwritten;
    // A broken list is named in the answer instead of throwing, so the other one still goes back:
    // with the accounts BROKEN and the failure rules loaded, account.xml is left untouched and
    // failure.xml is still handed to DataFileWriteBack.
    if (accountsRunning.state == XmlReadState::BROKEN) {
        unwritten.push_back(pathOf(ACCOUNT_FILE));
    } else {
        DataFileWriteBack::write(pathOf(ACCOUNT_FILE), accountsRunning.stamp, [&accounts](const std::string& path) {
            AccessAccount writer;
            return writer.write(path, accounts);
        });
    }
    if (failuresRunning.state == XmlReadState::BROKEN) {
        unwritten.push_back(pathOf(FAILURE_FILE));
    } else {
        DataFileWriteBack::write(pathOf(FAILURE_FILE), failuresRunning.stamp, [&failures](const std::string& path) {
            AccessFailure writer;
            return writer.write(path, failures);
        });
    }
    return unwritten;
}
