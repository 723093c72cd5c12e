// The process-wide table of share claims, one entry per open file.
#include "FileShare.h"

#include <fcntl.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "FileInternal.h"

namespace win32::detail {

namespace {

// Per file: how many taking handles are open, how many of them hold each
// access, and how many share each.
struct ShareCounts {
    // Each shared count is measured against this one: a lower value means at least one open handle
    // withholds that access.
    int open = 0;
    int readers = 0;
    int writers = 0;
    int deleters = 0;
    int sharedRead = 0;
    int sharedWrite = 0;
    int sharedDelete = 0;
};

std::mutex tableLock;
// Keyed by device and inode, so two paths or hard links to one file meet in the same entry.
// Callers hold tableLock while they use the map or a reference into it.
std::map<std::pair<dev_t, ino_t>, ShareCounts>& table() {
    static std::map<std::pair<dev_t, ino_t>, ShareCounts> files;
    return files;
}

// step is 1 to record and -1 to undo; a release must pass the same flags as its claim, or the
// counts drift.
void count(ShareCounts& counts, const ShareClaim& claim, int step) {
    counts.open += step;
    counts.readers += claim.read ? step : 0;
    counts.writers += claim.write ? step : 0;
    counts.deleters += claim.remove ? step : 0;
    counts.sharedRead += claim.shareRead ? step : 0;
    counts.sharedWrite += claim.shareWrite ? step : 0;
    counts.sharedDelete += claim.shareDelete ? step : 0;
}

}  // namespace

ShareClaim ShareClaim::of(dev_t device, ino_t inode, DWORD desiredAccess, DWORD shareMode) {
    ShareClaim claim;
    claim.device = device;
    claim.inode = inode;
    claim.read = (desiredAccess & kReadRights) != 0;
    claim.write = (desiredAccess & kWriteRights) != 0;
    claim.remove = (desiredAccess & kDeleteRights) != 0;
    claim.shareRead = (shareMode & FILE_SHARE_READ) != 0;
    claim.shareWrite = (shareMode & FILE_SHARE_WRITE) != 0;
    claim.shareDelete = (shareMode & FILE_SHARE_DELETE) != 0;
    return claim;
}

bool claimShare(const ShareClaim& claim) {
    if (!claim.takesPart()) return true;
    std::lock_guard<std::mutex> guard(tableLock);
    // A first open gets a new entry of zeros, which passes every test below since 0 < 0 is false.
    ShareCounts& counts = table()[{claim.device, claim.inode}];
    // The first three tests ask whether all open handles share what is wanted, the last three
    // whether this claim shares what they hold. With one reader open that shares only reading,
    // open is 1 and sharedWrite 0, so a writer is refused.
    const bool refused = (claim.read && counts.sharedRead < counts.open) ||
                         (claim.write && counts.sharedWrite < counts.open) ||
                         (claim.remove && counts.sharedDelete < counts.open) ||
                         (counts.readers > 0 && !claim.shareRead) ||
                         (counts.writers > 0 && !claim.shareWrite) ||
                         (counts.deleters > 0 && !claim.shareDelete);
    if (refused) {
        if (counts.open == 0) table().erase({claim.device, claim.inode});
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    count(counts, claim, 1);
    return true;
}

void releaseShare(const ShareClaim& claim) {
    if (!claim.takesPart()) return;
    std::lock_guard<std::mutex> guard(tableLock);
    const auto entry = table().find({claim.device, claim.inode});
    if (entry == table().end()) return;
    count(entry->second, claim, -1);
    // Dropping the entry with its last handle keeps the table to open files, and a reused inode
    // number starts from zero.
    if (entry->second.open <= 0) table().erase(entry);
}

bool lockWriteAcrossProcesses(int fd, const ShareClaim& claim) {
    if (!claim.write || claim.shareWrite) return true;
    // The braces also zero l_pid, which F_OFD_SETLK requires.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    // Zero length reaches to the end of the file, however far it grows.
    whole.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    // Held by another open of the file: this process's own table has let
    // this one through, so the holder is another process.
    return errno != EAGAIN && errno != EACCES;
}

}  // namespace win32::detail
