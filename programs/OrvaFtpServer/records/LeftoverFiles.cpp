/*
 * Finds and deletes temporary files in the cnf and dat folders, by the shape of their names. The
 * removal lists each folder's matching names first and then unlinks them through one open folder
 * descriptor, so every step works on the same folder even if its path changes meanwhile. A folder
 * or file that fails is skipped, and the rest is still tried.
 */
#include "LeftoverFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <win32/path.h>

namespace {

// The XML files each folder holds, written through ".NAME.tmpPID-N".
const char* const CNF_XML[] = {"config.xml", "tls.xml", "network.xml", "log.xml", "defender.xml"};
// ban.txt is written the same way.
const char* const DAT_XML[] = {"account.xml", "failure.xml", "ban.txt"};
// Files of cnf written through mkstemp's "NAME.XXXXXX".
const char* const CNF_MKSTEMP[] = {"OrvaPasswordKey.txt.new", "OrvaLogLevel.txt"};

// Tests the half-open range [from, to). An empty range fails, so ".log.xml.tmp-5" is no match.
bool isDigits(const std::string& text, std::size_t from, std::size_t to)
{
    if (from >= to) return false;
    for (std::size_t at = from; at < to; ++at)
        if (text[at] < '0' || text[at] > '9') return false;
    return true;
}

bool isAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ".NAME.tmp<digits>-<digits>"
bool isXmlTemporary(const std::string& name, const std::string& file)
{
    const std::string head = "." + file + ".tmp";
    if (name.compare(0, head.size(), head) != 0) return false;
    // For ".account.xml.tmp1234-7" the head is 16 characters and the dash is at 20, leaving "1234"
    // and "7". A second dash would fail the digit test.
    const std::size_t dash = name.find('-', head.size());
    return dash != std::string::npos && isDigits(name, head.size(), dash) && isDigits(name, dash + 1, name.size());
}

// "NAME.XXXXXX"
bool isMkstempTemporary(const std::string& name, const std::string& file)
{
    const std::string head = file + ".";
    // The exact length comes first: "OrvaLogLevel.txt.aB3xY9" is 17 + 6 = 23 characters.
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
    for (std::size_t at = head.size(); at < name.size(); ++at)
        if (!isAlphanumeric(name[at])) return false;
    return true;
}

}  // namespace

bool LeftoverFiles::isLeftover(const std::string& folder, const std::string& name)
{
    if (folder == "cnf") {
        for (const char* file : CNF_XML)
            if (isXmlTemporary(name, file)) return true;
        for (const char* file : CNF_MKSTEMP)
            if (isMkstempTemporary(name, file)) return true;
    } else if (folder == "dat") {
        for (const char* file : DAT_XML)
            if (isXmlTemporary(name, file)) return true;
    }
    return false;
}

std::vector<std::string> LeftoverFiles::remove(const std::string& dataDir)
{
    std::vector<std::string> removed;
    std::string data;
    if (!win32::toLinuxPath(dataDir, data)) return removed;
    for (const char* folder : {"cnf", "dat"}) {
        const std::string path = data + "/" + folder;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // closedir closes the descriptor given to fdopendir, so the scan gets a duplicate and fd
        // stays usable for fstatat and unlinkat.
        const int scanFd = ::dup(fd);
        DIR* scan = scanFd < 0 ? nullptr : ::fdopendir(scanFd);
        if (scan == nullptr) {
            if (scanFd >= 0) ::close(scanFd);
            ::close(fd);
            continue;
        }
        // Names are collected before any unlink, so the folder doesn't change while readdir walks
        // it.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(scan))
            if (isLeftover(folder, entry->d_name)) names.push_back(entry->d_name);
        ::closedir(scan);
        for (const std::string& name : names) {
            struct stat status {};
            if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(status.st_mode)) continue;
            // Only a successful unlink is reported.
            if (::unlinkat(fd, name.c_str(), 0) == 0) removed.push_back(path + "/" + name);
        }
        ::close(fd);
    }
    return removed;
}
