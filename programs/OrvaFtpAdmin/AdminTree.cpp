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
#include "../OrvaFtpServer/storage/ObjectStores.h"
#include "AdminApiClient.h"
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
    // Accounts in object storage are counted in the stores it names.
    ObjectStores::setDataFolder(named);
    dataDir = named;
    return dataDir;
}

void AdminTree::tell(const std::string& line)
{
    std::printf("%s\n", line.c_str());
}

void AdminTree::warn(const std::string& line)
{
    std::fprintf(stderr, "orva-ftpd-admin: %s\n", line.c_str());
}

void AdminTree::checkHolder()
{
    pid_t pid = 0;
    std::string mode;
    if (!ServerRunFile::probe(dataDir, pid, mode)) return;
    if (mode == ServerRunFile::MODE_SERVICE) {
        servicePid = pid;
        return;
    }
    // A server whose edits go through its admin API, where this one could
    // not go (no route there, or the API does not answer yet): what is
    // written here now it would never read, and would write over when it
    // ends. Refused before anything is written, saying which of the two.
    if (ServerRunFile::isWindowProgram(mode)) {
        AdminApiAnswer answer;
        const bool answers = askRunningServer(*this, "GET", "/status", answer);
        const std::string which =
            mode == ServerRunFile::MODE_WINDOW
                ? "the server runs with its settings window on this data folder (process " + std::to_string(pid) + ")"
                : "a server runs on this data folder without a service and without a window (process " +
                      std::to_string(pid) + ", headless)";
        const std::string why =
            answers ? "its admin API (" + apiSocket(*this) + ") takes no such edit"
                    : "its admin API (" + apiSocket(*this) + ") does not answer";
        const std::string way = answers ? (mode == ServerRunFile::MODE_WINDOW ? "Close its window first"
                                                                              : "Stop it first (kill " +
                                                                                    std::to_string(pid) + ")")
                                        : "Try again once its API answers (its log says why it does not: C3000070)";
        refuseAdmin(AdminRefusal::HELD, which + " and " + why +
                                            ": nothing was changed, since it would never read a change made here "
                                            "and would write its own copy of these files beside it when it ends. " +
                                            way + ".");
    }
    refuseAdmin(AdminRefusal::HELD, "a server is starting on this data folder; try again when it has started");
}

void AdminTree::edited()
{
    if (servicePid <= 0) return;
    if (kill(servicePid, SIGHUP) == 0)
        std::printf("the running service (process %d) was told to reload\n", static_cast<int>(servicePid));
    else
        std::fprintf(stderr,
                     "orva-ftpd-admin: the running service (process %d) could not be told to reload; "
                     "reload it by hand (systemctl reload orva-ftpd)\n",
                     static_cast<int>(servicePid));
}
