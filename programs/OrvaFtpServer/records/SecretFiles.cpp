#include "SecretFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include <win32/path.h>

namespace {

constexpr mode_t FILE_MODE = 0600;
constexpr mode_t FOLDER_MODE = 0700;

bool setMode(const std::string& linuxPath, mode_t mode, bool folder)
{
    struct stat status {};
    // Never through a link: the mode of what it points at is not ours to set.
    if (::lstat(linuxPath.c_str(), &status) != 0) return errno == ENOENT;
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) return true;
    if ((status.st_mode & 07777) == mode) return true;
    return ::chmod(linuxPath.c_str(), mode) == 0;
}

}  // namespace

bool SecretFiles::protectFile(const std::string& linuxPath)
{
    return setMode(linuxPath, FILE_MODE, false);
}

bool SecretFiles::protect(const std::string& dataDir)
{
    std::string data;
    if (!win32::toLinuxPath(dataDir, data)) return false;
    bool ok = setMode(data + "/dat", FOLDER_MODE, true);
    for (const char* file : {"/cnf/OrvaPasswordKey.txt", "/dat/account.xml", "/cnf/OrvaFtpServer.key"})
        ok = setMode(data + file, FILE_MODE, false) && ok;
    return ok;
}
