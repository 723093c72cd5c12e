#include "AdminTree.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include <win32/path.h>

#include "../OrvaFtpServer/records/AccessAccount.h"
#include "../OrvaFtpServer/records/AccessConfig.h"
#include "../OrvaFtpServer/records/AccessFailure.h"
#include "../OrvaFtpServer/records/AccessLogSettings.h"
#include "../OrvaFtpServer/records/AccessNetwork.h"
#include "../OrvaFtpServer/records/AccessTls.h"
#include "../OrvaFtpServer/records/ServerRunFile.h"
#include "../OrvaFtpServer/records/XmlReadState.h"
#include "AdminText.h"
#include "orva3/type/Password.h"

namespace {

const char* const CONFIG_FILE = "\\cnf\\config.xml";
const char* const TLS_FILE = "\\cnf\\tls.xml";
const char* const NETWORK_FILE = "\\cnf\\network.xml";
const char* const LOG_SETTINGS_FILE = "\\cnf\\log.xml";
const char* const ACCOUNT_FILE = "\\dat\\account.xml";
const char* const FAILURE_FILE = "\\dat\\failure.xml";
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

}  // namespace

AdminTree::AdminTree(const std::string& dataDirOption)
{
    dataDir = dataDirOption.empty() ? installedDataDir() : toRecordPath(dataDirOption, "the data folder");
    while (dataDir.size() > 3 && dataDir.back() == '\\') dataDir.pop_back();
    const std::string linuxDat = toLinux(dataDir + "\\dat");
    struct stat info {};
    if (linuxDat.empty() || stat(linuxDat.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        refuseFailure("not a data folder (it has no dat folder): " + toTerminal(dataDir));
    becomeOwnerOf(linuxDat);
    // Passwords are stored with the installation's key; the environment's
    // choice of another key file is not this command's.
    unsetenv("ORVA_KEY_FILE");
    orva3::type::Password::setKeyFile(dataDir + KEY_FILE);
}

AdminTree::~AdminTree() = default;

const std::string& AdminTree::getDataDir() const
{
    return dataDir;
}

std::string AdminTree::pathOf(const char* file) const
{
    return dataDir + file;
}

void AdminTree::beginEdit()
{
    lock = std::make_unique<DataFileLock>(dataDir);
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
                      "): it writes its own copy of these files back when it closes, over any change "
                      "made now. Close its window first, or run it as a service (OrvaFtpServer --service).");
    refuseFailure("a server is starting on this data folder; try again when it has started");
}

void AdminTree::finishEdit()
{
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

DataConfig AdminTree::readConfig()
{
    DataConfig config;
    AccessConfig reader;
    reader.read(pathOf(CONFIG_FILE), config);
    if (reader.getReadState() != XmlReadState::LOADED)
        refuseFailure("the settings file does not read: " + toLinux(pathOf(CONFIG_FILE)));
    return config;
}

DataTls AdminTree::readTls()
{
    DataTls tls;
    AccessTls reader;
    reader.read(pathOf(TLS_FILE), tls);
    if (reader.getReadState() == XmlReadState::BROKEN)
        refuseFailure("the TLS settings file does not read: " + toLinux(pathOf(TLS_FILE)));
    tls.fillDefaultFiles(dataDir);
    return tls;
}

DataNetwork AdminTree::readNetwork()
{
    DataNetwork network;
    AccessNetwork reader;
    reader.read(pathOf(NETWORK_FILE), network);
    if (reader.getReadState() == XmlReadState::BROKEN)
        refuseFailure("the network settings file does not read: " + toLinux(pathOf(NETWORK_FILE)));
    return network;
}

DataLogSettings AdminTree::readLogSettings()
{
    DataLogSettings settings;
    AccessLogSettings reader;
    reader.read(pathOf(LOG_SETTINGS_FILE), settings);
    if (reader.getReadState() == XmlReadState::BROKEN)
        refuseFailure("the log settings file does not read: " + toLinux(pathOf(LOG_SETTINGS_FILE)));
    return settings;
}

DataAccountList AdminTree::readAccounts()
{
    DataAccountList accounts;
    AccessAccount reader;
    reader.read(pathOf(ACCOUNT_FILE), accounts);
    if (reader.getReadState() == XmlReadState::BROKEN)
        refuseFailure("the account file does not read: " + toLinux(pathOf(ACCOUNT_FILE)));
    return accounts;
}

DataFailureList AdminTree::readFailures()
{
    DataFailureList failures;
    AccessFailure reader;
    reader.read(pathOf(FAILURE_FILE), failures);
    if (reader.getReadState() == XmlReadState::BROKEN)
        refuseFailure("the failure-rule file does not read: " + toLinux(pathOf(FAILURE_FILE)));
    return failures;
}

void AdminTree::writeConfig(const DataConfig& config)
{
    AccessConfig writer;
    if (writer.write(pathOf(CONFIG_FILE), config) != 1)
        refuseFailure("the settings file could not be written: " + toLinux(pathOf(CONFIG_FILE)));
}

void AdminTree::writeTls(const DataTls& tls)
{
    AccessTls writer;
    if (writer.write(pathOf(TLS_FILE), tls) != 1)
        refuseFailure("the TLS settings file could not be written: " + toLinux(pathOf(TLS_FILE)));
}

void AdminTree::writeNetwork(const DataNetwork& network)
{
    AccessNetwork writer;
    if (writer.write(pathOf(NETWORK_FILE), network) != 1)
        refuseFailure("the network settings file could not be written: " + toLinux(pathOf(NETWORK_FILE)));
}

void AdminTree::writeLogSettings(const DataLogSettings& settings)
{
    AccessLogSettings writer;
    if (writer.write(pathOf(LOG_SETTINGS_FILE), settings) != 1)
        refuseFailure("the log settings file could not be written: " + toLinux(pathOf(LOG_SETTINGS_FILE)));
}

void AdminTree::writeAccounts(const DataAccountList& accounts)
{
    AccessAccount writer;
    if (!writer.write(pathOf(ACCOUNT_FILE), accounts))
        refuseFailure("the account file could not be written: " + toLinux(pathOf(ACCOUNT_FILE)));
}

void AdminTree::writeFailures(const DataFailureList& failures)
{
    AccessFailure writer;
    if (!writer.write(pathOf(FAILURE_FILE), failures))
        refuseFailure("the failure-rule file could not be written: " + toLinux(pathOf(FAILURE_FILE)));
}
