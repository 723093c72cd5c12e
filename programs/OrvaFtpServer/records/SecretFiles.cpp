#include "SecretFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <win32/path.h>

namespace {

// The log files' names and their older files' ("OrvaFtpServer.log.3").
const char* const LOG_NAMES[] = {"OrvaFtpServer.log", "OrvaFtpSecurity.log"};

// The mode of name beneath at, when it is of the kind
// asked for; never through a link. The file is held by a descriptor first
// and changed through /proc's name of that descriptor, so a rename in
// between changes nothing but the file looked at; where /proc is missing, a
// descriptor opened for reading (the same file, checked) does. True when
// it is not there or not of its kind.
bool setModeAt(int at, const std::string& name, mode_t mode, bool folder)
{
    const int fd = ::openat(at, name.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    if (ok && (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) && (status.st_mode & 07777) != mode) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = ::chmod(self.c_str(), mode) == 0;
        if (!ok && errno == ENOENT) {
            const int opened = ::openat(at, name.c_str(),
                                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
            struct stat again {};
            ok = opened >= 0 && ::fstat(opened, &again) == 0 && again.st_dev == status.st_dev &&
                 again.st_ino == status.st_ino && ::fchmod(opened, mode) == 0;
            if (opened >= 0) ::close(opened);
        }
    }
    ::close(fd);
    return ok;
}

int openFolderAt(int at, const char* name, int access = O_PATH)
{
    return ::openat(at, name, access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Every log file of the log folder.
bool protectLogFiles(int log)
{
    const int scanFd = ::dup(log);
    DIR* scan = scanFd < 0 ? nullptr : ::fdopendir(scanFd);
    if (scan == nullptr) {
        if (scanFd >= 0) ::close(scanFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(scan))
        if (SecretFiles::isLogFile(entry->d_name)) names.push_back(entry->d_name);
    ::closedir(scan);
    bool ok = true;
    for (const std::string& name : names) ok = setModeAt(log, name, SecretFiles::LOG_FILE_MODE, false) && ok;
    return ok;
}

}  // namespace

bool SecretFiles::isLogFile(const std::string& name)
{
    for (const std::string log : LOG_NAMES) {
        if (name.compare(0, log.size(), log) != 0) continue;
        if (name.size() == log.size()) return true;
        // An older file: the name, a dot and its number.
        if (name[log.size()] != '.' || name.size() == log.size() + 1) continue;
        bool digits = true;
        for (std::size_t at = log.size() + 1; at < name.size(); ++at) digits = digits && name[at] >= '0' && name[at] <= '9';
        if (digits) return true;
    }
    return false;
}

bool SecretFiles::protect(const std::string& dataDir)
{
    std::string data;
    if (!win32::toLinuxPath(dataDir, data)) return false;
    // The data folder's own path is the installation's (a link there is
    // the administrator's choice); everything beneath it is opened through
    // it without following links.
    const int folder = ::open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno == ENOENT;
    bool ok = setModeAt(folder, ".", FOLDER_MODE, true);
    ok = setModeAt(folder, "cnf", FOLDER_MODE, true) && ok;
    ok = setModeAt(folder, "log", FOLDER_MODE, true) && ok;
    ok = setModeAt(folder, "dat", SECRET_FOLDER_MODE, true) && ok;
    const int log = openFolderAt(folder, "log", O_RDONLY);
    if (log >= 0) {
        ok = protectLogFiles(log) && ok;
        ::close(log);
    }
    for (const auto& [sub, file] : {std::pair<const char*, const char*>{"cnf", "OrvaPasswordKey.txt"},
                                    {"dat", "account.xml"},
                                    {"cnf", "OrvaFtpServer.key"}}) {
        const int at = openFolderAt(folder, sub);
        if (at < 0) continue;
        ok = setModeAt(at, file, SECRET_FILE_MODE, false) && ok;
        ::close(at);
    }
    ::close(folder);
    return ok;
}

bool SecretFiles::replace(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    const int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, SECRET_FILE_MODE);
    bool written = descriptor >= 0 && fchmod(descriptor, SECRET_FILE_MODE) == 0 &&
                   write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fsync(descriptor) == 0;
    if (descriptor >= 0 && close(descriptor) != 0) written = false;
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}
