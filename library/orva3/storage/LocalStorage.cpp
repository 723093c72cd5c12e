#include "orva3/storage/LocalStorage.h"

#include <sys/statvfs.h>

#include <algorithm>

#include <win32/file.h>
#include <win32/handle.h>
#include <win32/names.h>

#include "orva3/storage/LocalFiles.h"

namespace orva3::storage {

namespace {

// Every operation works on the disk's own names.
class DiskNames {
public:
    DiskNames() : names_(win32::NameEncoding::Utf8) {}

private:
    win32::ScopedNameEncoding names_;
};

// A file any reader shares with writers and removers (RETR, SIZE, MDTM).
constexpr DWORD READ_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A file being written is read by others, never written: a second upload
// of the name does not open instead of interleaving its blocks.
constexpr DWORD WRITE_SHARING = FILE_SHARE_READ | FILE_SHARE_DELETE;

// A probe name, plain, whose real path tells the text plain names of a
// folder's listing follow.
const char* const PROBE_NAME = "x";

// A path that ends in separators names a folder: the path without them
// (the root's "/" kept), and whether there were any.
bool namesFolder(const std::string& path, std::string& stripped)
{
    std::size_t end = path.size();
    while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    stripped.assign(path, 0, end);
    return end < path.size();
}

// The answer of a file-system call that reports through the last error:
// NONE when it did its work, else what the error says (a refused path
// reports none: nothing there).
Fault outcomeOf(bool done)
{
    if (done) return Fault::NONE;
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? Fault::NOT_FOUND : LocalStorage::faultOf(error);
}

}  // namespace

LocalStorage::LocalStorage(const std::string& root)
{
    files_.setNameEncoding(win32::NameEncoding::Utf8);
    files_.setRoot(root);
}

LocalStorage::LocalStorage(const std::string& root, file::RootDescriptor folder)
{
    files_.setNameEncoding(win32::NameEncoding::Utf8);
    files_.setRoot(root, std::move(folder));
}

LocalStorage::~LocalStorage() = default;

Fault LocalStorage::faultOf(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return Fault::NONE;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return Fault::NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return Fault::DENIED;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return Fault::EXISTS;
    case ERROR_DIRECTORY:
        return Fault::NOT_A_FOLDER;
    case ERROR_DIR_NOT_EMPTY:
        return Fault::NOT_EMPTY;
    case ERROR_SHARING_VIOLATION:
        return Fault::IN_USE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Fault::FULL;
    case ERROR_NO_UNICODE_TRANSLATION:
    case ERROR_FILENAME_EXCED_RANGE:
        return Fault::BAD_NAME;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return Fault::INVALID;
    default:
        return Fault::FAILED;
    }
}

Storage::Capabilities LocalStorage::capabilities() const
{
    return Capabilities::all();
}

bool LocalStorage::changeFolder(const std::string& path)
{
    DiskNames names;
    return files_.changeDirectory(path);
}

std::string LocalStorage::currentFolder()
{
    DiskNames names;
    return files_.getCurrentDirectory();
}

std::string LocalStorage::placeOf(const std::string& path)
{
    DiskNames names;
    return files_.pathBelowRoot(path);
}

std::string LocalStorage::entryPlaceOf(const std::string& path)
{
    DiskNames names;
    return files_.entryBelowRoot(path);
}

void LocalStorage::setGuard(std::shared_ptr<const PlaceGuard> guard)
{
    if (guard == nullptr) {
        files_.setFence(nullptr);
        return;
    }
    using Use = file::RootDescriptor::Use;
    files_.setFence([guard](const std::string& place, Use use) {
        switch (use) {
        case Use::READ: return guard->admits(place, PlaceGuard::Use::READ);
        case Use::LIST: return guard->admits(place, PlaceGuard::Use::LIST);
        case Use::WRITE: return guard->admits(place, PlaceGuard::Use::WRITE);
        case Use::CHANGE: return guard->admits(place, PlaceGuard::Use::CHANGE);
        case Use::ENTER: return guard->admits(place, PlaceGuard::Use::ENTER);
        case Use::LOOK: break;
        }
        return true;
    });
}

std::string LocalStorage::diskPath(const std::string& location)
{
    DiskNames names;
    return files_.linuxPathOf(location);
}

std::string LocalStorage::location(const std::string& path)
{
    DiskNames names;
    std::string real = files_.joinedPath(path);
    if (!files_.holdsText(real)) real.clear();
    return real;
}

Storage::NameProblem LocalStorage::checkNewName(const std::string& path) const
{
    switch (files_.checkNewName(path)) {
    case file::FileSystemRoot::NAME_STORABLE:
        return NAME_STORABLE;
    case file::FileSystemRoot::NAME_TOO_LONG:
        return NAME_TOO_LONG;
    default:
        return NAME_NOT_IN_ENCODING;
    }
}

bool LocalStorage::stat(const std::string& path, Entry& entry, Facts facts, Fault& fault)
{
    std::string folder;
    if (namesFolder(path, folder)) {
        // "dir/" is the folder dir; a file of that name is not one.
        if (stat(folder, entry, facts, fault) && entry.folder) return true;
        fault = Fault::NOT_FOUND;
        return false;
    }
    DiskNames names;
    WIN32_FIND_DATAA found;
    unsigned int mode = 0;
    if (!files_.findEntry(path, found, facts == Facts::NAMES ? nullptr : &mode)) {
        fault = Fault::NOT_FOUND;
        return false;
    }
    local::fillEntry(entry, found, mode);
    if (facts == Facts::RIGHTS) {
        entry.allowed = files_.allowedAccess(path);
        entry.root = files_.isRoot(files_.joinedPath(path));
        entry.holderAllowed = entry.root ? 0 : std::max(0, files_.allowedAccess(path + "/.."));
    }
    fault = Fault::NONE;
    return true;
}

bool LocalStorage::foundFolder(const std::string& path)
{
    Entry entry;
    Fault fault = Fault::NONE;
    return stat(path, entry, Facts::NAMES, fault) && entry.folder;
}

std::int64_t LocalStorage::entrySize(const std::string& path)
{
    std::string folder;
    if (namesFolder(path, folder)) {
        Entry entry;
        Fault fault = Fault::NONE;
        return stat(folder, entry, Facts::NAMES, fault) && entry.folder ? entry.size : -1;
    }
    DiskNames names;
    return files_.entrySize(path);
}

std::int64_t LocalStorage::fileSize(const std::string& path)
{
    DiskNames names;
    return files_.readableFileSize(path);
}

std::unique_ptr<FileReader> LocalStorage::openRead(const std::string& path, std::int64_t offset, Fault& fault)
{
    std::string named;
    if (namesFolder(path, named)) {
        // "name/" opens no file: a folder is none, a file named so is no
        // folder (open(2): ENOTDIR).
        fault = foundFolder(named) ? Fault::IS_A_FOLDER : Fault::NOT_FOUND;
        return nullptr;
    }
    DiskNames names;
    // Found, confined and opened in one step.
    std::string realPath;
    HANDLE file = files_.openExisting(path, GENERIC_READ, READ_SHARING, realPath);
    if (file == INVALID_HANDLE_VALUE) {
        fault = GetLastError() == ERROR_ACCESS_DENIED ? Fault::DENIED : Fault::NOT_FOUND;
        // A folder does not open as a file: said as such.
        WIN32_FIND_DATAA found;
        if (fault == Fault::DENIED && !realPath.empty() && files_.findEntry(path, found) &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            fault = Fault::IS_A_FOLDER;
        return nullptr;
    }
    // Past the end a reader stands at the end: it reads nothing either
    // way, and no file system is asked for a position beyond what it can
    // hold (a restart marker of 2^63 - 1).
    LARGE_INTEGER size{};
    LARGE_INTEGER start{};
    start.QuadPart = offset;
    if (offset != 0 && GetFileSizeEx(file, &size) && size.QuadPart < offset) start.QuadPart = size.QuadPart;
    if (start.QuadPart != 0 && !SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        CloseHandle(file);
        fault = Fault::FAILED;
        return nullptr;
    }
    fault = Fault::NONE;
    return std::make_unique<local::LocalReader>(file, std::move(realPath));
}

std::unique_ptr<FileWriter> LocalStorage::openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                    Fault& fault, unsigned int newMode)
{
    std::string named;
    if (namesFolder(path, named)) {
        // open(2) of "name/" for writing: EISDIR, or ENOTDIR for a file.
        Entry entry;
        Fault found = Fault::NONE;
        fault = stat(named, entry, Facts::NAMES, found) && !entry.folder ? Fault::NOT_FOUND : Fault::IS_A_FOLDER;
        return nullptr;
    }
    DiskNames names;
    DWORD disposition = CREATE_ALWAYS;
    switch (mode) {
    case WriteMode::NEW: disposition = CREATE_NEW; break;
    case WriteMode::REPLACE: disposition = CREATE_ALWAYS; break;
    case WriteMode::APPEND:
    case WriteMode::KEEP: disposition = OPEN_ALWAYS; break;
    case WriteMode::AT_OFFSET:
    case WriteMode::EXISTING: disposition = OPEN_EXISTING; break;
    }
    // The path's text; where it leads is decided as the file opens, in the
    // same step (a path outside the root does not open).
    std::string realPath;
    SetLastError(ERROR_SUCCESS);
    const unsigned int madeMode = newMode & 0777;
    HANDLE file = files_.createFileAt(path, GENERIC_WRITE, WRITE_SHARING, disposition, realPath, &madeMode);
    if (file == INVALID_HANDLE_VALUE) {
        fault = outcomeOf(false);
        return nullptr;
    }
    bool placed = true;
    if (mode == WriteMode::AT_OFFSET) {
        // The bytes before the offset stay; those after it are replaced by
        // what is written. A file shorter than the offset (it shrank since
        // the transfer was accepted) is left alone: growing it would put
        // zeros in the middle.
        LARGE_INTEGER size{};
        LARGE_INTEGER start{};
        start.QuadPart = offset;
        placed = GetFileSizeEx(file, &size) && size.QuadPart >= offset &&
                 SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    } else if (mode == WriteMode::APPEND) {
        LONG high = 0;
        SetFilePointer(file, 0, &high, FILE_END);
    }
    if (!placed) {
        CloseHandle(file);
        fault = Fault::FAILED;
        return nullptr;
    }
    fault = Fault::NONE;
    return std::make_unique<local::LocalWriter>(file, std::move(realPath));
}

std::unique_ptr<Listing> LocalStorage::list(const std::string& path, Facts facts, Listed& listed)
{
    DiskNames names;
    // The folder is found beneath the root and its names read in one step:
    // what is listed is what was found.
    std::string realFolder;
    bool scansFolder = false;
    WIN32_FIND_DATAA found;
    HANDLE find = files_.findFirst(path, found, facts == Facts::NAMES, realFolder, scansFolder);
    if (find == INVALID_HANDLE_VALUE || find == nullptr) {
        listed = Listed::NOTHING;
        return nullptr;
    }
    listed = scansFolder ? Listed::FOLDER : Listed::ENTRIES;
    local::LocalListing::Rights rights;
    if (facts == Facts::RIGHTS && scansFolder) {
        rights.root = files_.isRoot(realFolder);
        rights.listed = std::max(0, files_.allowedAccess(path));
        rights.above = rights.root ? 0 : std::max(0, files_.allowedAccess(path + "/.."));
        const std::string probe = files_.joinedPath(path + "/" + PROBE_NAME);
        const std::string probeEnd = std::string("\\") + PROBE_NAME;
        rights.plainKnown = probe.size() > probeEnd.size() &&
                            probe.compare(probe.size() - probeEnd.size(), probeEnd.size(), probeEnd) == 0;
        rights.prefixLength = rights.plainKnown ? probe.size() - probeEnd.size() + 1 : 0;
    }
    return std::make_unique<local::LocalListing>(find, found, facts, std::move(rights), files_, path);
}

Fault LocalStorage::makeFolder(const std::string& path, unsigned int mode)
{
    DiskNames names;
    SetLastError(ERROR_SUCCESS);
    return outcomeOf(files_.makeDirectory(path, mode & 0777));
}

Fault LocalStorage::removeFolder(const std::string& path)
{
    DiskNames names;
    SetLastError(ERROR_SUCCESS);
    if (files_.removeDirectory(path)) return Fault::NONE;
    // The root itself is never removed: refused, not missing.
    return files_.isRoot(files_.joinedPath(path)) ? Fault::DENIED : outcomeOf(false);
}

Fault LocalStorage::remove(const std::string& path)
{
    DiskNames names;
    SetLastError(ERROR_SUCCESS);
    if (files_.deleteFile(path)) return Fault::NONE;
    // The root itself is never removed: refused, not missing.
    return files_.isRoot(files_.joinedPath(path)) ? Fault::DENIED : outcomeOf(false);
}

Fault LocalStorage::rename(const std::string& from, const std::string& to)
{
    DiskNames names;
    SetLastError(ERROR_SUCCESS);
    if (files_.rename(from, to) != 0) return Fault::NONE;
    return files_.isRoot(files_.joinedPath(from)) ? Fault::DENIED : outcomeOf(false);
}

Fault LocalStorage::renameOver(const std::string& from, const std::string& to)
{
    DiskNames names;
    SetLastError(ERROR_SUCCESS);
    if (files_.renameOver(from, to) != 0) return Fault::NONE;
    return outcomeOf(false);
}

Fault LocalStorage::setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode)
{
    DiskNames names;
    SetLastError(ERROR_SUCCESS);
    return outcomeOf(files_.setEntryStatus(path, modified, mode));
}

bool LocalStorage::space(Space& space)
{
    struct statvfs disk;
    if (!files_.rootSpace(disk)) return false;
    space.blockSize = disk.f_bsize;
    space.fragmentSize = disk.f_frsize;
    space.blocks = disk.f_blocks;
    space.freeBlocks = disk.f_bfree;
    space.availableBlocks = disk.f_bavail;
    space.files = disk.f_files;
    space.freeFiles = disk.f_ffree;
    space.availableFiles = disk.f_favail;
    space.nameMax = disk.f_namemax;
    space.readOnly = (disk.f_flag & ST_RDONLY) != 0;
    return true;
}

bool LocalStorage::measure(std::int64_t& bytes, std::int64_t& files)
{
    DiskNames names;
    return files_.measureRoot(bytes, files);
}

bool LocalStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    DiskNames names;
    return files_.measureEntry(path, bytes, files);
}

FolderKey LocalStorage::keyOf(const file::FolderIdentity& folder)
{
    if (folder.inode == 0) return {};
    return FolderKey("local:" + std::to_string(folder.device) + ":" + std::to_string(folder.inode));
}

FolderKey LocalStorage::rootKey()
{
    return keyOf(files_.rootIdentity());
}

std::vector<FolderKey> LocalStorage::holdingFolders(const std::string& path)
{
    DiskNames names;
    std::vector<FolderKey> keys;
    for (const file::FolderIdentity& folder : files_.holdingFolders(path)) keys.push_back(keyOf(folder));
    return keys;
}

}  // namespace orva3::storage
