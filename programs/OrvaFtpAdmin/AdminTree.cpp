#include "AdminTree.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <win32/path.h>

#include "../OrvaFtpServer/records/AccessConfig.h"
#include "../OrvaFtpServer/records/ServerRunFile.h"
#include "../OrvaFtpServer/records/XmlReadState.h"
#include "AdminText.h"
#include "orva3/type/Password.h"

namespace {

const char* const KEY_FILE = "\\cnf\\OrvaPasswordKey.txt";

// The data folder named by the installed tree: bin/../cnf/initial.xml
// beside this program's own file.
std::string installedDataDir()
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) refuseFailure("this program's own folder cannot be read; name the data folder with --data-dir");
    std::string bin(self, static_cast<std::size_t>(length));
    bin.erase(bin.rfind('/'));
    const std::string initial = bin + "/../cnf/initial.xml";
    std::string initialPath;
    if (!win32::fromLinuxPath(initial, initialPath) || access(initial.c_str(), R_OK) != 0)
        refuseFailure("no installed tree here (" + initial +
                      " does not read); name the data folder with --data-dir");
    DataConfig named;
    AccessConfig reader;
    reader.read(initialPath, named);
    if (reader.getReadState() != XmlReadState::LOADED || named.getDataDir().empty())
        refuseFailure("the installation's settings do not read: " + initial);
    return named.getDataDir();
}

// Root on a folder another user owns becomes that user, so that the files
// written stay the service's.
void becomeOwnerOf(const std::string& linuxFolder)
{
    if (geteuid() != 0) return;
    struct stat info {};
    if (stat(linuxFolder.c_str(), &info) != 0 || info.st_uid == 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(info.st_gid) != 0 || setuid(info.st_uid) != 0)
        refuseFailure("cannot become the owner of " + linuxFolder);
}

// The source's answer, or the command's refusal with its reason.
template <typename Action>
auto onTheSource(Action action) -> decltype(action())
{
    try {
        return action();
    } catch (const RecordSourceError& error) {
        refuseFailure(error.what());
    }
}

}  // namespace

AdminTree::AdminTree(const std::string& dataDirOption) : dataDirOption(dataDirOption) {}

AdminTree::~AdminTree() = default;

const std::string& AdminTree::getDataDir()
{
    if (!dataDir.empty()) return dataDir;
    std::string named = dataDirOption.empty() ? installedDataDir() : toRecordPath(dataDirOption, "the data folder");
    while (named.size() > 3 && named.back() == '\\') named.pop_back();
    const std::string linuxData = toLinux(named);
    const std::string linuxDat = toLinux(named + "\\dat");
    struct stat info {};
    const bool found = !linuxDat.empty() && stat(linuxDat.c_str(), &info) == 0;
    // A folder this user may not enter is no missing folder.
    if (!found && !linuxDat.empty() && errno == EACCES)
        refuseFailure("permission denied: " + linuxData + " (run as root or as its owner)");
    if (!found || !S_ISDIR(info.st_mode)) refuseFailure("not a data folder (it has no dat folder): " + linuxData);
    becomeOwnerOf(linuxDat);
    if (access(linuxDat.c_str(), R_OK | X_OK) != 0 && errno == EACCES)
        refuseFailure("permission denied: " + linuxDat + " (run as root or as its owner)");
    // Passwords are stored with the installation's key; the environment's
    // choice of another key file is not this command's.
    unsetenv("ORVA_KEY_FILE");
    orva3::type::Password::setKeyFile(named + KEY_FILE);
    dataDir = named;
    return dataDir;
}

std::string AdminTree::pathOf(const char* file)
{
    return getDataDir() + file;
}

void AdminTree::beginEdit()
{
    lock = std::make_unique<DataFileLock>(getDataDir());
    if (!lock->isHeld()) {
        lock.reset();
        refuseFailure("the data folder's lock file cannot be made: " + toLinux(dataDir + DataFileLock::LOCK_FILE));
    }
    pid_t pid = 0;
    std::string mode;
    if (!ServerRunFile::probe(dataDir, pid, mode)) return;
    if (mode == ServerRunFile::MODE_SERVICE) {
        servicePid = pid;
        return;
    }
    lock.reset();
    if (mode == ServerRunFile::MODE_WINDOW)
        refuseFailure("the server runs with its settings window on this data folder (process " +
                      std::to_string(pid) +
                      "): it never reads a change made now, and writes its own copy of these files "
                      "beside it when it closes. Close its window first, or run it as a service (OrvaFtpServer --service).");
    refuseFailure("a server is starting on this data folder; try again when it has started");
}

void AdminTree::finishEdit()
{
    if (editing) {
        editing = false;
        onTheSource([this] { source().commit(); });
    }
    if (servicePid > 0) {
        if (kill(servicePid, SIGHUP) == 0)
            std::printf("the running service (process %d) was told to reload\n", static_cast<int>(servicePid));
        else
            std::fprintf(stderr,
                         "orva-ftpd-admin: the running service (process %d) could not be told to reload; "
                         "reload it by hand (systemctl reload orva-ftpd)\n",
                         static_cast<int>(servicePid));
    }
    lock.reset();
}

SettingsRecord AdminTree::readSettings(const SettingsFile& file)
{
    SettingsRecord settings(file);
    AccessSettings reader;
    reader.read(pathOf(file.path), settings);
    const int state = reader.getReadState();
    if (state == XmlReadState::BROKEN ? file.startRefusal != nullptr || file.required
                                      : state != XmlReadState::LOADED && file.required)
        refuseFailure(std::string(file.title) + " does not read: " + toLinux(pathOf(file.path)));
    if (told.insert(file.path).second)
        for (const SettingsCorrection& correction : reader.getCorrections())
            std::fprintf(stderr, "orva-ftpd-admin: %s: %s holds %s, out of its range; its default is used\n",
                     toLinux(pathOf(file.path)).c_str(), correction.element.c_str(), toTerminal(correction.text).c_str());
    if (file.complete != nullptr) file.complete(settings, getDataDir());
    return settings;
}

void AdminTree::writeSettings(const SettingsRecord& settings)
{
    const SettingsFile& file = settings.getFile();
    AccessSettings writer;
    if (writer.write(pathOf(file.path), settings) != 1)
        refuseFailure(std::string(file.title) + " could not be written: " + toLinux(pathOf(file.path)));
}

DataStoreSettings AdminTree::readStoreSettings()
{
    DataStoreSettings settings;
    static_cast<SettingsRecord&>(settings) = readSettings(StoreSettings::file());
    return settings;
}

RecordSource& AdminTree::source()
{
    if (!records) records = RecordSources::open(getDataDir(), readStoreSettings());
    // The lists read from here on are the edit's.
    if (lock && !editing) {
        editing = true;
        records->beginEdit();
    }
    return *records;
}

StoreConnection& AdminTree::store(bool anyVersion)
{
    return onTheSource([&]() -> StoreConnection& { return source().connection(anyVersion); });
}

DataAccountList AdminTree::readAccounts()
{
    return onTheSource([this] { return source().readAccounts(); });
}

DataFailureList AdminTree::readFailures()
{
    return onTheSource([this] { return source().readFailures(); });
}

void AdminTree::writeAccounts(const DataAccountList& accounts)
{
    onTheSource([&] { source().writeAccounts(accounts); });
}

void AdminTree::writeFailures(const DataFailureList& failures)
{
    onTheSource([&] { source().writeFailures(failures); });
}

void AdminTree::writeSiteSettings(const std::vector<const SettingsRecord*>& records)
{
    onTheSource([&] { source().writeSiteSettings(records); });
}

RecordSource& AdminTree::fileSource()
{
    if (!files) files = RecordSources::files(getDataDir());
    return *files;
}

DataAccountList AdminTree::readAccountFile()
{
    return onTheSource([this] { return fileSource().readAccounts(); });
}

DataFailureList AdminTree::readFailureFile()
{
    return onTheSource([this] { return fileSource().readFailures(); });
}

void AdminTree::writeAccountFile(const DataAccountList& accounts)
{
    onTheSource([&] { fileSource().writeAccounts(accounts); });
}

void AdminTree::writeFailureFile(const DataFailureList& failures)
{
    onTheSource([&] { fileSource().writeFailures(failures); });
}
