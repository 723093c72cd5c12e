// The root's own measures: where a client path leads below it, and what it
// holds (a quota's usage).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#include <win32/path.h>

#include "orva3/file/FileSystemRoot.h"

namespace orva3::file {

std::string FileSystemRoot::pathBelowRoot(const std::string& path)
{
    // Asked for every transfer's event and every policy check: a plain
    // path's names are put together from where it starts, any other path is
    // joined and canonicalised the long way, to the same answer.
    std::string& below = placedBelow_;
    placedKept_ = false;
    if (!plainPlace(path, placedReal_, below)) {
        placedReal_ = joinedPath(path);
        if (!namesBelowRoot(placedReal_, below)) return std::string();
    }
    placedKept_ = true;
    // Where the names lead, links followed beneath the root: what a rule
    // of that folder guards, whichever way a path reached it.
    std::string place;
    if (!rootFolder().resolve(below, place)) return std::string();
    return place;
}

std::string FileSystemRoot::entryBelowRoot(const std::string& path)
{
    std::string below;
    if (!namesBelowRoot(joinedPath(path), below)) return std::string();
    if (below.empty()) return "/";
    // The folder that holds the last name, links on the way followed; the
    // name itself (a link too) is the entry.
    const std::size_t slash = below.find_last_of('/');
    std::string place;
    if (!rootFolder().resolve(slash == std::string::npos ? std::string() : below.substr(0, slash), place)) {
        return std::string();
    }
    if (place.size() > 1) place += '/';
    place += slash == std::string::npos ? below : below.substr(slash + 1);
    return place;
}

std::string FileSystemRoot::linuxPathOf(const std::string& realPath)
{
    std::string linux;
    if (placedKept_ && realPath == placedReal_) {
        // What namesBelowRoot took off the front of the real path's Linux
        // form: the root's, and the separator after it.
        if (placedBelow_.empty()) return rootLinux_;
        linux.reserve(rootLinux_.size() + 1 + placedBelow_.size());
        linux = rootLinux_;
        if (rootLinux_ != "/") linux += '/';
        linux += placedBelow_;
        return linux;
    }
    win32::ScopedNameEncoding names(encoding_);
    return win32::toLinuxPath(realPath, linux) ? linux : std::string();
}

bool FileSystemRoot::measureRoot(std::int64_t& bytes, std::int64_t& files)
{
    return measureFolder(rootFolder(), bytes, files);
}

bool FileSystemRoot::measureFolder(const RootDescriptor& root, std::int64_t& bytes, std::int64_t& files)
{
    bytes = 0;
    files = 0;
    if (!root.isOpen()) return false;
    // Folders still to scan, by their names below the root, each opened
    // beneath the root's descriptor in one step when its turn comes (so a
    // wide tree holds one descriptor at a time; O_NOFOLLOW: a link is never
    // entered).
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string below = pending.back();
        pending.pop_back();
        const int folder = root.open(below, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            if (below.empty()) return false;
            continue;
        }
        DIR* scan = fdopendir(folder);
        if (scan == nullptr) {
            close(folder);
            continue;
        }
        while (const dirent* entry = readdir(scan)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat status {};
            if (fstatat(dirfd(scan), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(status.st_mode)) {
                bytes += status.st_size;
                ++files;
            } else if (S_ISDIR(status.st_mode)) {
                // A file quota counts files: a folder is walked, never counted.
                pending.push_back(below.empty() ? name : below + "/" + name);
            }
        }
        closedir(scan);
    }
    return true;
}

bool FileSystemRoot::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    bytes = 0;
    files = 0;
    std::string below;
    std::string name;
    const int holder = openHolder(joinedPath(path), below, name);
    if (holder < 0) return false;
    struct stat status {};
    const bool there = fstatat(holder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    close(holder);
    if (!there) return false;
    if (S_ISREG(status.st_mode)) {
        bytes = status.st_size;
        files = 1;
    } else if (S_ISDIR(status.st_mode)) {
        RootDescriptor folder;
        if (!folder.openBeneath(rootFolder(), below) || !measureFolder(folder, bytes, files)) return false;
    }
    return true;
}

std::vector<FolderIdentity> FileSystemRoot::holdingFolders(const std::string& path)
{
    std::vector<FolderIdentity> folders;
    std::string below;
    std::string name;
    int folder = openHolder(joinedPath(path), below, name);
    const FolderIdentity root = rootIdentity();
    // Up by "..", from the folder found beneath the root: identities only,
    // nothing is read or made on the way. Bounded, should the folder have
    // left the root meanwhile.
    for (int depth = 0; folder >= 0 && depth < 4096; ++depth) {
        struct stat status {};
        const bool known = fstat(folder, &status) == 0;
        const FolderIdentity here{status.st_dev, status.st_ino};
        const bool above = known && (folders.empty() || !(folders.back() == here));
        if (above) folders.push_back(here);
        if (!above || here == root) break;
        const int parent = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = parent;
    }
    if (folder >= 0) close(folder);
    return folders;
}

FolderIdentity FileSystemRoot::rootIdentity()
{
    return rootFolder().identity();
}

}  // namespace orva3::file
