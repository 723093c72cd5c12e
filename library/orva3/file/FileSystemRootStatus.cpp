// What SFTP asks of a root beyond FTP's commands: an entry's time and mode
// set, a move onto a file that is there (posix-rename), and the room of the
// file system. Each acts on what it found beneath the root's descriptor, in
// the same step, as every other operation of the root does.
#include "orva3/file/FileSystemRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <win32/file.h>

namespace orva3::file {

namespace {

// The last error a failed call on something found beneath the root leaves:
// a path that leads out is nothing there, as everywhere else.
DWORD errorOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
    case ENOTEMPTY:
        return ERROR_ALREADY_EXISTS;
    case EISDIR:
        return ERROR_DIRECTORY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    default:
        return ERROR_FILE_NOT_FOUND;
    }
}

bool failWith(int error)
{
    SetLastError(errorOf(error));
    return false;
}

}  // namespace

bool FileSystemRoot::setEntryStatus(const std::string& path, const std::int64_t* modified,
                                    const unsigned int* mode)
{
    std::string below;
    if (!namesBelowRoot(joinedPath(path), below)) return failWith(ENOENT);
    // Opened as a file is read (O_NONBLOCK: a FIFO does not hold the open):
    // the descriptor is the entry found, whatever its path does meanwhile.
    const int entry = rootFolder().open(below, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, RootDescriptor::Use::WRITE);
    if (entry < 0) return failWith(errno == EXDEV || errno == ELOOP ? ENOENT : errno);
    struct stat status;
    bool done = ::fstat(entry, &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
    int error = done ? 0 : EACCES;
    if (done && mode != nullptr && ::fchmod(entry, *mode & 07777) != 0) {
        done = false;
        error = errno;
    }
    if (done && modified != nullptr) {
        // The last access is left as it is.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modified), 0}};
        if (::futimens(entry, times) != 0) {
            done = false;
            error = errno;
        }
    }
    ::close(entry);
    return done || failWith(error);
}

int FileSystemRoot::renameOver(std::string source, std::string target)
{
    const std::string realSource = joinedPath(source);
    const std::string realTarget = joinedPath(target);
    if (realSource.empty() || realTarget.empty() || isRoot(realSource) || isRoot(realTarget)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    int error = ENOENT;
    const bool moved = moveBetweenHolders(
        realSource, realTarget,
        [this](int from, const std::string& fromName, int to, const std::string& toName, const std::string& toBelow,
               int& cause) {
            // What is replaced is a file, or a link that leads inside (a
            // link that leads out is nothing there, as remove treats it),
            // never a folder.
            struct stat replaced;
            const bool there = ::fstatat(to, toName.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
            if (there && S_ISDIR(replaced.st_mode)) {
                cause = EEXIST;
            } else if (there && S_ISLNK(replaced.st_mode) && !leadsInside(toBelow, O_PATH)) {
                cause = ENOENT;
            } else if (::renameat(from, fromName.c_str(), to, toName.c_str()) == 0) {
                return true;
            } else {
                cause = errno;
            }
            return false;
        },
        error);
    if (!moved) SetLastError(errorOf(error));
    return moved ? 1 : 0;
}

bool FileSystemRoot::rootSpace(struct statvfs& space)
{
    const RootDescriptor& root = rootFolder();
    return root.isOpen() && ::fstatvfs(root.get(), &space) == 0;
}

}  // namespace orva3::file
