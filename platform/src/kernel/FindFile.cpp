// Directory scans: FindFirstFileA, FindNextFileA, FindClose.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <win32/file.h>

#include "FileInternal.h"
#include "PathLexical.h"

namespace {

// A directory's names are read as they are handed out (readdir), each
// entry's status with it, so that a scan of a large folder holds one entry
// at a time, not a list of every name; an entry gone by then is passed
// over. "." and ".." come first, from a list of their own, as does the one
// entry of a scan of one name.
class FindObject : public win32::HandleObject {
public:
    FindObject() : win32::HandleObject(win32::HandleKind::Find) {}
    ~FindObject() override {
        if (opened != nullptr) ::closedir(opened);
        if (folder >= 0) ::close(folder);
    }

    std::mutex lock;
    std::string directory;  // Linux path of the scanned directory
    // The scanned directory, held open while the scan lasts: each entry's
    // status is read by its name in it, not by a full path the kernel would
    // walk again for every entry. Null for a scan of one name.
    DIR* opened = nullptr;
    // The folder a scan of one name looks in, when the caller gave it as a
    // descriptor (findFirstFileIn); -1 when the name is looked up by path.
    int folder = -1;
    struct Entry {
        std::string linuxName;
        std::string sjisName;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;
    // Names still to come from the open directory, those the pattern (in
    // the thread's name encoding) matches.
    bool reading = false;
    std::string pattern;
    // The entry handed out last.
    Entry current;
    bool hasCurrent = false;
    // The status of the entry handed out last (see fillEntry).
    struct stat found {};
    bool hasFound = false;
    // Names alone: no status read (win32::findFirstFileName).
    bool namesOnly = false;
};

// The status statx gives, as the fields the scan and its callers read.
struct stat statusOf(const struct statx& extended) {
    struct stat status{};
    status.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
    status.st_ino = extended.stx_ino;
    status.st_mode = extended.stx_mode;
    status.st_nlink = extended.stx_nlink;
    status.st_uid = extended.stx_uid;
    status.st_gid = extended.stx_gid;
    status.st_size = static_cast<off_t>(extended.stx_size);
    status.st_atim = {extended.stx_atime.tv_sec, extended.stx_atime.tv_nsec};
    status.st_mtim = {extended.stx_mtime.tv_sec, extended.stx_mtime.tv_nsec};
    status.st_ctim = {extended.stx_ctime.tv_sec, extended.stx_ctime.tv_nsec};
    return status;
}

// A 64-bit mix of the fields that change when a file is replaced or
// rewritten (splitmix64's finaliser over each in turn); 1 where it would be
// 0, so that 0 always means no status was read.
std::uint64_t versionFingerprint(const struct stat& status) {
    std::uint64_t mixed = 0;
    for (const std::uint64_t field :
         {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_mtim.tv_sec), static_cast<std::uint64_t>(status.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(status.st_ctim.tv_sec), static_cast<std::uint64_t>(status.st_ctim.tv_nsec)}) {
        mixed += field + 0x9E3779B97F4A7C15ull;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
        mixed ^= mixed >> 31;
    }
    return mixed == 0 ? 1 : mixed;
}

// One status call per entry (two for a symbolic link): the name's own
// status with its birth time, kept for foundFileStatus. The entry is
// written straight into the caller's record: a listing of a large folder
// fills one for every name.
bool fillEntry(FindObject& find, const FindObject::Entry& entry, WIN32_FIND_DATAA& data) {
    if (find.namesOnly) {
        std::memset(&data, 0, sizeof data);
        std::memcpy(data.cFileName, entry.sjisName.c_str(), entry.sjisName.size() + 1);
        find.hasFound = false;
        return true;
    }
    int base = AT_FDCWD;
    std::string joined;
    const char* full = entry.linuxName.c_str();
    if (find.opened != nullptr || find.folder >= 0) {
        base = find.opened != nullptr ? ::dirfd(find.opened) : find.folder;
    } else {
        const std::string& directory = find.directory;
        joined = directory == "/" ? "/" + entry.linuxName : directory + "/" + entry.linuxName;
        full = joined.c_str();
    }
    struct statx extended;
    if (::statx(base, full, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &extended) != 0) {
        return false;
    }
    const struct stat linkStatus = statusOf(extended);
    struct stat targetStatus;
    bool isLink = S_ISLNK(linkStatus.st_mode);
    bool leads = isLink && ::fstatat(base, full, &targetStatus, 0) == 0;
    data.dwFileAttributes = win32::detail::attributesFromStat(linkStatus, leads ? &targetStatus : nullptr);
    // The birth time where the file system records one, else the change time.
    const bool born = (extended.stx_mask & STATX_BTIME) != 0;
    data.ftCreationTime = win32::detail::fileTimeFromTimespec(
        born ? timespec{extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec} : linkStatus.st_ctim);
    data.ftLastAccessTime = win32::detail::fileTimeFromTimespec(linkStatus.st_atim);
    data.ftLastWriteTime = win32::detail::fileTimeFromTimespec(linkStatus.st_mtim);
    const unsigned long long size =
        S_ISREG(linkStatus.st_mode) ? static_cast<unsigned long long>(linkStatus.st_size) : 0;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    // Beyond Win32: the reserved words hold a fingerprint of what tells one
    // version of the entry from another, which the record's times (in
    // 100 ns) and size do not: its device and inode (another file put in
    // its place) and its modification and change times to the nanosecond
    // (a rewrite of the same length within the same tick). Never 0 for an
    // entry whose status was read.
    // What GetFileSecurityA reads for the path: the target's status when a
    // link leads somewhere, else the name's own.
    find.found = leads ? targetStatus : linkStatus;
    const std::uint64_t fingerprint = versionFingerprint(find.found);
    data.dwReserved0 = static_cast<DWORD>(fingerprint & 0xFFFFFFFFu);
    data.dwReserved1 = static_cast<DWORD>(fingerprint >> 32);
    // The name's terminator and what follows it zeroed, as a record made
    // whole would be.
    const std::size_t length = entry.sjisName.size();
    std::memcpy(data.cFileName, entry.sjisName.c_str(), length);
    std::memset(data.cFileName + length, 0, sizeof data.cFileName - length);
    std::memset(data.cAlternateFileName, 0, sizeof data.cAlternateFileName);
    find.hasFound = true;
    return true;
}

bool sjisNameOf(const std::string& linuxName, std::string& sjis);

// The next name of the open directory the scan hands out; false at its end.
bool readName(FindObject& find, FindObject::Entry& entry) {
    while (find.reading) {
        errno = 0;
        struct dirent* read = ::readdir(find.opened);
        if (read == nullptr) {
            find.reading = false;
            break;
        }
        entry.linuxName = read->d_name;
        if (entry.linuxName == "." || entry.linuxName == "..") continue;
        if (!sjisNameOf(entry.linuxName, entry.sjisName)) continue;
        // "*", what every listing asks, takes every name.
        if (find.pattern == "*" || win32::detail::matchFileName(entry.sjisName, find.pattern)) return true;
    }
    return false;
}

bool handOut(FindObject& find, LPWIN32_FIND_DATAA data) {
    while (find.next < find.entries.size()) {
        find.current = find.entries[find.next++];
        find.hasCurrent = true;
        if (fillEntry(find, find.current, *data)) return true;
    }
    while (readName(find, find.current)) {
        find.hasCurrent = true;
        if (fillEntry(find, find.current, *data)) return true;
    }
    return false;
}

// A name the scan may hand out: one with a form in the thread's name
// encoding (an exact Shift_JIS one; any for UTF-8), that fits cFileName and
// holds no "\" (which a caller would take for a separator).
bool sjisNameOf(const std::string& linuxName, std::string& sjis) {
    if (linuxName.find('\\') != std::string::npos) return false;
    if (!win32::detail::nameFromLinux(linuxName, sjis)) return false;
    return sjis.size() < MAX_PATH;
}

// Takes the open directory over, whose names that match the pattern (in
// the thread's name encoding) are handed out as they are read.
void readNames(FindObject& find, DIR* dir, const std::string& pattern, bool driveRoot, bool namesOnly) {
    // "." and ".." first, as Win32 reports them; the root has neither.
    if (!driveRoot) {
        for (const char* dots : {".", ".."}) {
            if (win32::detail::matchFileName(dots, pattern)) find.entries.push_back({dots, dots});
        }
    }
    find.opened = dir;
    find.pattern = pattern;
    find.reading = true;
    // Where the process may not look names up in the directory, the
    // scan of names passes over the entries, as a scan that reads them
    // does.
    find.namesOnly = namesOnly && ::faccessat(::dirfd(dir), ".", X_OK, AT_EACCESS) == 0;
}

// The first entry handed out and the scan registered; none: no match.
HANDLE startHandingOut(const std::shared_ptr<FindObject>& find, LPWIN32_FIND_DATAA data) {
    if (!handOut(*find, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = win32::registerHandle(find);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// The folder is the drive's root: its ".." is itself.
bool isDriveRoot(int folder) {
    struct stat self;
    struct stat above;
    return ::fstatat(folder, ".", &self, 0) == 0 && ::fstatat(folder, "..", &above, 0) == 0 &&
           self.st_dev == above.st_dev && self.st_ino == above.st_ino;
}

}  // namespace

static HANDLE findFirst(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData, bool namesOnly) {
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The last part is the pattern, the rest names the directory.
    std::string text(lpFileName);
    std::size_t cut = std::string::npos;
    for (std::size_t start : win32::detail::characterStarts(text)) {
        if (win32::detail::isSeparator(text[start]) || (start == 1 && text[1] == ':' &&
                                                         win32::detail::isAsciiLetter(text[0]))) {
            cut = start;
        }
    }
    std::string directoryText = cut == std::string::npos ? std::string(".") : text.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string directory;
    if (!win32::detail::resolveOrFail(directoryText.c_str(), directory)) return INVALID_HANDLE_VALUE;

    auto find = std::make_shared<FindObject>();
    find->directory = directory;
    if (!win32::detail::hasWildcard(pattern)) {
        // One name: the entry itself, as the directory holds it.
        std::string name;
        if (pattern == "." || pattern == "..") {
            name = pattern;
        } else {
            std::string one;
            if (!win32::detail::resolveOrFail(text.c_str(), one)) return INVALID_HANDLE_VALUE;
            if (one == "/") {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            std::size_t slash = one.find_last_of('/');
            find->directory = slash == 0 ? "/" : one.substr(0, slash);
            name = one.substr(slash + 1);
        }
        std::string sjis;
        struct stat status;
        std::string full = find->directory == "/" ? "/" + name : find->directory + "/" + name;
        if (::lstat(full.c_str(), &status) != 0) {
            win32::detail::failWithErrno(errno, full);
            return INVALID_HANDLE_VALUE;
        }
        if (!sjisNameOf(name, sjis)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        find->entries.push_back({name, sjis});
    } else {
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) {
            if (errno == ENOENT || errno == ENOTDIR) {
                SetLastError(ERROR_PATH_NOT_FOUND);
            } else {
                win32::detail::failWithErrno(errno, directory);
            }
            return INVALID_HANDLE_VALUE;
        }
        readNames(*find, dir, pattern, directory == "/", namesOnly);
    }
    return startHandingOut(find, lpFindFileData);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    return findFirst(lpFileName, lpFindFileData, false);
}

HANDLE win32::findFirstFileName(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    return findFirst(lpFileName, lpFindFileData, true);
}

HANDLE win32::findFirstFileIn(int folder, const char* pattern, LPWIN32_FIND_DATAA lpFindFileData, bool namesOnly) {
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern == nullptr || *pattern == '\0' || std::strchr(pattern, '/') != nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    const std::string linuxPattern = pattern;
    std::string shownPattern;
    if (!sjisNameOf(linuxPattern, shownPattern)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!win32::detail::hasWildcard(shownPattern)) {
        // One entry, as the folder holds it.
        struct stat status;
        if (::fstatat(folder, pattern, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            win32::detail::failWithErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        find->folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (find->folder < 0) {
            win32::detail::failWithErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        find->entries.push_back({linuxPattern, shownPattern});
        return startHandingOut(find, lpFindFileData);
    }
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        const int error = errno;
        if (listed >= 0) ::close(listed);
        if (error == ENOENT || error == ENOTDIR) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            win32::detail::failWithErrno(error);
        }
        return INVALID_HANDLE_VALUE;
    }
    readNames(*find, dir, shownPattern, isDriveRoot(::dirfd(dir)), namesOnly);
    return startHandingOut(find, lpFindFileData);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto find = win32::findHandleAs<FindObject>(hFindFile, win32::HandleKind::Find);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(find->lock);
    if (!handOut(*find, lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

win32::FindScan::FindScan(HANDLE hFindFile) : scan_(win32::findHandle(hFindFile, win32::HandleKind::Find)) {}

bool win32::FindScan::next(WIN32_FIND_DATAA& data, unsigned int& mode, bool& modeKnown) {
    if (!scan_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    FindObject& find = static_cast<FindObject&>(*scan_);
    std::lock_guard<std::mutex> guard(find.lock);
    if (!handOut(find, &data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    modeKnown = find.hasFound;
    mode = modeKnown ? static_cast<unsigned int>(find.found.st_mode) : 0;
    SetLastError(ERROR_SUCCESS);
    return true;
}

BOOL FindClose(HANDLE hFindFile) {
    if (!win32::takeHandle(hFindFile, win32::HandleKind::Find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

bool win32::foundFileMode(HANDLE hFindFile, unsigned int& mode) {
    struct stat status;
    if (!win32::detail::foundFileStatus(hFindFile, status)) return false;
    mode = static_cast<unsigned int>(status.st_mode);
    return true;
}

namespace {

bool accessOfFound(FindObject* find, int how) {
    if (find == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(find->lock);
    if (!find->hasFound || find->opened == nullptr || !find->hasCurrent) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    const std::string& name = find->current.linuxName;
    return ::faccessat(::dirfd(find->opened), name.c_str(), how, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool win32::foundFileAccess(HANDLE hFindFile, int how) {
    return accessOfFound(win32::findHandleAs<FindObject>(hFindFile, win32::HandleKind::Find).get(), how);
}

bool win32::FindScan::access(int how) {
    return accessOfFound(static_cast<FindObject*>(scan_.get()), how);
}

bool win32::detail::foundFileStatus(HANDLE hFindFile, struct stat& status) {
    auto find = win32::findHandleAs<FindObject>(hFindFile, win32::HandleKind::Find);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(find->lock);
    if (!find->hasFound) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    status = find->found;
    return true;
}
