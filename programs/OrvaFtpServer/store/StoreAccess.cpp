/*
 * Finds the database password and opens a connection with it. A password file named in the
 * settings decides alone: if it fails a check, StoreError is thrown and the environment is not
 * tried. With no file named, the variable is used, and an unset one gives an empty password.
 */
#include "StoreAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <win32/path.h>

namespace StoreAccess {

std::string password(const DataStoreSettings& settings)
{
    const std::string named = settings.getPasswordFile();
    if (named.empty()) {
        const char* variable = std::getenv(StoreSettings::PASSWORD_VARIABLE);
        return variable != nullptr ? variable : "";
    }
    std::string path;
    if (!win32::toLinuxPath(named, path)) throw StoreError("the store's password file is no path: " + named);
    // Opened first and checked by its descriptor: what is read is what was checked.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) throw StoreError("the store's password file cannot be read: " + path);
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        throw StoreError("the store's password file is not a regular file: " + path);
    }
    // 077 covers the rights of group and others: 0640 leaves 040 and is refused, 0600 and 0400
    // leave 0.
    if ((info.st_mode & 077) != 0 || info.st_uid != geteuid()) {
        close(descriptor);
        throw StoreError("the store's password file may be read or written by others (it must belong to the "
                         "service's user with mode 0600): " + path);
    }
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0 && text.size() < 4096)
        text.append(buffer, static_cast<std::size_t>(got));
    close(descriptor);
    // Cutting at either character drops the line ending in both its Unix and Windows forms, along
    // with anything after the first line.
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
    return text;
}

std::unique_ptr<StoreConnection> connect(const DataStoreSettings& settings)
{
    return std::make_unique<StoreConnection>(settings.getConnection(), password(settings));
}

}  // namespace StoreAccess
