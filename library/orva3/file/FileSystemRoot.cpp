#include "orva3/file/FileSystemRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <win32/codepage.h>
#include <win32/file.h>
#include <win32/handle.h>
#include <win32/names.h>
#include <win32/path.h>

#include "orva3/UtilityFile.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFile.h"
#include "orva3/define/DefineString.h"
#include "orva3/file/PathOnDisk.h"

namespace orva3::file {

namespace {

using define::DefineFile;

const std::string UNKNOWN_DIRECTORY = "unknown";
const std::string ALL_NAMES = "*";

bool endsWithBackslash(const std::string& text)
{
    if (text.empty() || text.back() != '\\') {
        return false;
    }
    return UtilityString::getByteKind(text, static_cast<int>(text.size()) - 1) ==
           UtilityString::KIND_SINGLE;
}

// A drive root ("C:\") keeps its separator; it adds no level of its own.
std::string withoutTrailingBackslash(const std::string& text)
{
    return endsWithBackslash(text) ? text.substr(0, text.size() - 1) : text;
}

int segmentCount(const std::string& text)
{
    // Counted as split cuts the text (with a separator put at its end), without
    // making the pieces: a 0x5C that is the second byte of a double-byte
    // character separates nothing, and the separator put at the end is none
    // behind a lone lead byte. A NUL (never in a path that gets here) ends
    // split's view of the characters: such a text is split.
    if (text.find('\0') != std::string::npos) {
        return static_cast<int>(UtilityString::split(text, DefineFile::TEXT_BACKSLASH).size());
    }
    int separators = 0;
    bool trail = false;
    for (const char c : text) {
        if (trail) {
            trail = false;
        } else if (UtilityString::isLeadByte(static_cast<unsigned char>(c))) {
            trail = true;
        } else if (c == '\\') {
            ++separators;
        }
    }
    return separators + (trail ? 0 : 1);
}

// Moves the depth by each segment; false as soon as it goes below 0.
bool walkStaysAbove(const std::string& path, int& depth)
{
    for (const std::string& segment : UtilityString::split(path, DefineFile::TEXT_BACKSLASH)) {
        if (segment == ".") {
            continue;
        }
        depth += segment == ".." ? -1 : 1;
        if (depth < 0) {
            return false;
        }
    }
    return true;
}

// Text of the encoding, without NUL (which would cut a name short).
bool isOfEncoding(const std::string& text, win32::NameEncoding encoding)
{
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    if (encoding == win32::NameEncoding::Utf8) {
        return win32::utf8::isValid(text);
    }
    std::u16string unused;
    return win32::cp932::toUtf16(text, unused);
}

// The longest name a Linux file system takes, in bytes of its UTF-8 form.
constexpr std::size_t LONGEST_NAME = 255;

// A path from one encoding into the other; false when it has no form there.
bool convertPath(const std::string& text, win32::NameEncoding from, win32::NameEncoding to,
                 std::string& out)
{
    if (from == to) {
        out = text;
        return true;
    }
    if (to == win32::NameEncoding::Utf8) {
        return win32::cp932::toUtf8(text, out);
    }
    return win32::cp932::fromUtf8Reversible(text, out);
}

// The root's text is a prefix of the path, ending at a separator.
bool beginsWithRoot(const std::string& path, const std::string& root)
{
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0) {
        return false;
    }
    // The root ends on a character boundary, so the byte after it starts a
    // character of its own.
    return path.size() == root.size() || endsWithBackslash(root) || path[root.size()] == '\\';
}

bool isLink(const data::DataFile& entry)
{
    return (entry.getAttribute() & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isDirectoryEntry(const data::DataFile& entry)
{
    const int attribute = entry.getAttribute();
    return (attribute & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attribute & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

// Printable ASCII but ":" in names between single "\" or "/", none of
// them "." or "..", perhaps one separator before the first and none after
// the last. Such a text reads the same in Shift_JIS and UTF-8, on disk too.
bool isPlainClientPath(const std::string& path)
{
    std::size_t nameStart = 0;
    for (std::size_t at = 0; at <= path.size(); ++at) {
        const unsigned char byte = at < path.size() ? static_cast<unsigned char>(path[at]) : '/';
        if (byte == '/' || byte == '\\') {
            const std::size_t length = at - nameStart;
            const bool dots = (length == 1 && path[nameStart] == '.') ||
                              (length == 2 && path[nameStart] == '.' && path[nameStart + 1] == '.');
            if ((length == 0 && (at != 0 || at == path.size())) || dots) {
                return false;
            }
            nameStart = at + 1;
        } else if (byte <= 0x20 || byte >= 0x7F || byte == ':') {
            return false;
        }
    }
    return true;
}

// The process's own user, which never changes while it serves.
uid_t processUser()
{
    static const uid_t user = ::geteuid();
    return user;
}

// The mode bits let the process read a regular file, surely: as root (the
// file calls refuse only a mode that lets nobody read) or as its owner.
// Anything else is left to the kernel's open (groups, access lists).
bool surelyReadable(const struct stat& status)
{
    if (processUser() == 0) {
        return (status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
    }
    return status.st_uid == processUser() && (status.st_mode & S_IRUSR) != 0;
}

}  // namespace

FileSystemRoot::FileSystemRoot()
{
    root_.clear();
    setRoot(UtilityFile::getCurrentDirectory());
}

FileSystemRoot::~FileSystemRoot() = default;

void FileSystemRoot::setNameEncoding(win32::NameEncoding encoding)
{
    if (encoding == encoding_) {
        return;
    }
    std::string root;
    std::string current;
    if (!convertPath(root_, encoding_, encoding, root)) {
        // The root came as system text, so it always has both forms; a
        // root that somehow has not refuses every path.
        root.clear();
    }
    if (root.empty() || !convertPath(currentDirectory_, encoding_, encoding, current)) {
        current = root;
    }
    encoding_ = encoding;
    root_ = root;
    currentDirectory_ = current;
    placedKept_ = false;
}

win32::NameEncoding FileSystemRoot::getNameEncoding() const
{
    return encoding_;
}

FileSystemRoot::NameProblem FileSystemRoot::checkNewName(const std::string& path) const
{
    if (!isOfEncoding(path, encoding_)) {
        return NAME_NOT_IN_ENCODING;
    }
    std::string onDisk;
    if (!convertPath(path, encoding_, win32::NameEncoding::Utf8, onDisk)) {
        return NAME_NOT_IN_ENCODING;
    }
    std::size_t start = 0;
    for (std::size_t at = 0; at <= onDisk.size(); ++at) {
        if (at == onDisk.size() || onDisk[at] == '/' || onDisk[at] == '\\') {
            if (at - start > LONGEST_NAME) {
                return NAME_TOO_LONG;
            }
            start = at + 1;
        }
    }
    return NAME_STORABLE;
}

void FileSystemRoot::setRoot(std::string path)
{
    rootFolder_.close();
    opensByPath_ = true;
    // Held open for the session: every client path is found beneath it.
    if (setRootText(path)) {
        rootFolder_.open(rootLinux_);
    }
}

void FileSystemRoot::setRoot(std::string path, RootDescriptor folder)
{
    opensByPath_ = false;
    rootFolder_ = setRootText(path) ? std::move(folder) : RootDescriptor();
    rootFolder_.setFence(fence_);
}

void FileSystemRoot::setFence(RootDescriptor::Fence fence)
{
    fence_ = std::move(fence);
    rootFolder_.setFence(fence_);
}

bool FileSystemRoot::setRootText(const std::string& path)
{
    // System text in, the session's encoding kept.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    std::string root;
    if (UtilityFile::isRelative(path)) {
        // Without a process directory to start from, "\" + path would name a
        // place counted from the drive root: hold no root instead, so that
        // every path is refused.
        const std::string base = UtilityFile::getCurrentDirectory();
        if (!base.empty()) {
            root = UtilityFile::canonicalize(
                UtilityFile::toBackslash(base + DefineFile::TEXT_BACKSLASH + path));
        }
    } else {
        // Canonical: drive, backslashes, "." and ".." resolved, so that the
        // current directory, which changeDirectory keeps in this same form,
        // always begins with the root's text.
        root = UtilityFile::getFullPath(UtilityFile::toBackslash(path));
        if (root.empty()) {
            root = UtilityFile::canonicalize(UtilityFile::toBackslash(path));
        }
    }
    root = UtilityFile::toBackslash(root);
    // No trailing separator but on a drive root: PWD at the root then reads
    // "/" and never the server's own path.
    for (std::string shorter = UtilityFile::removeBackslash(root); shorter != root;
         shorter = UtilityFile::removeBackslash(root)) {
        root = shorter;
    }
    std::string kept;
    if (!convertPath(root, win32::NameEncoding::ShiftJis, encoding_, kept)) {
        kept.clear();
    }
    currentDirectory_ = kept;
    root_ = kept;
    placedKept_ = false;
    if (kept.empty() || !win32::toLinuxPath(root, rootLinux_)) {
        rootLinux_.clear();
        return false;
    }
    return true;
}

const RootDescriptor& FileSystemRoot::rootFolder()
{
    if (!rootFolder_.isOpen() && opensByPath_ && !rootLinux_.empty()) {
        rootFolder_.open(rootLinux_);
    }
    return rootFolder_;
}

bool FileSystemRoot::namesBelowRoot(const std::string& realPath, std::string& below) const
{
    if (realPath.empty() || rootLinux_.empty() || !beginsWithRoot(realPath, root_)) {
        return false;
    }
    std::string linuxPath;
    {
        win32::ScopedNameEncoding names(encoding_);
        if (!win32::toLinuxPath(realPath, linuxPath)) {
            return false;
        }
    }
    if (linuxPath == rootLinux_) {
        below.clear();
    } else if (rootLinux_ == "/" && linuxPath.size() > 1 && linuxPath.front() == '/') {
        below = linuxPath.substr(1);
    } else if (linuxPath.size() > rootLinux_.size() + 1 &&
               linuxPath.compare(0, rootLinux_.size(), rootLinux_) == 0 && linuxPath[rootLinux_.size()] == '/') {
        below = linuxPath.substr(rootLinux_.size() + 1);
    } else {
        return false;
    }
    return true;
}

int FileSystemRoot::openHolder(const std::string& realPath, std::string& below, std::string& name,
                               RootDescriptor::Use use)
{
    if (!namesBelowRoot(realPath, below)) {
        return -1;
    }
    return rootFolder().openHolder(below, name, use);
}

bool FileSystemRoot::leadsInside(const std::string& below, int flags)
{
    const int place = rootFolder().open(below, flags);
    if (place < 0) {
        return false;
    }
    ::close(place);
    return true;
}

bool FileSystemRoot::isInsideRoot(const std::string& realPath)
{
    std::string below;
    if (!namesBelowRoot(realPath, below) || !rootFolder().isOpen()) {
        return false;
    }
    const int place = rootFolder().open(below, O_PATH);
    if (place >= 0) {
        ::close(place);
        return true;
    }
    // Nothing there (yet): no link on the way led out before the missing
    // part, and what is missing leads nowhere.
    return errno == ENOENT || errno == ENOTDIR;
}

std::string FileSystemRoot::getRealPath(std::string path)
{
    const std::string real = joinedPath(path);
    if (real.empty() || !isInsideRoot(real)) {
        return std::string();
    }
    return real;
}

const FileSystemRoot::PlainStart& FileSystemRoot::plainStart(PlainStart& start, const std::string& text)
{
    if (start.text == text && start.root == root_) {
        return start;
    }
    start.text = text;
    start.root = root_;
    start.real.clear();
    start.below.clear();
    start.plain = false;
    // As joinedPath joins: the start without a separator at its end.
    const std::string base = withoutTrailingBackslash(UtilityFile::toBackslash(text));
    if (base.empty() || root_.empty() || rootLinux_.empty() ||
        UtilityFile::toBackslash(UtilityFile::canonicalize(base)) != base) {
        return start;
    }
    if (base != withoutTrailingBackslash(root_) && !namesBelowRoot(base, start.below)) {
        return start;
    }
    start.real = base;
    start.plain = true;
    return start;
}

bool FileSystemRoot::plainPlace(const std::string& path, std::string& realPath, std::string& below)
{
    if (!isPlainClientPath(path)) {
        return false;
    }
    const bool absolute = path.front() == '/' || path.front() == '\\';
    const PlainStart& start = absolute ? plainStart(rootStart_, root_) : plainStart(currentStart_, currentDirectory_);
    if (!start.plain) {
        return false;
    }
    const std::string_view names = absolute ? std::string_view(path).substr(1) : std::string_view(path);
    realPath.assign(start.real);
    realPath += '\\';
    const std::size_t namesAt = realPath.size();
    realPath += names;
    below.assign(start.below);
    if (!below.empty()) {
        below += '/';
    }
    const std::size_t belowAt = below.size();
    below += names;
    for (std::size_t at = 0; at < names.size(); ++at) {
        if (names[at] == '/' || names[at] == '\\') {
            realPath[namesAt + at] = '\\';
            below[belowAt + at] = '/';
        }
    }
    // A path the platform's canonical form cannot hold is refused the long way.
    return realPath.size() < MAX_PATH;
}

std::int64_t FileSystemRoot::readableFileSize(const std::string& path)
{
    std::string& realPath = sizedReal_;
    std::string& below = sizedBelow_;
    if (!plainPlace(path, realPath, below)) {
        realPath = joinedPath(path);
        if (!namesBelowRoot(realPath, below)) {
            return -1;
        }
    }
    struct stat status;
    bool found = false;
    // A name in the root itself: its status in the root's folder, the name
    // not followed, is the entry itself. A link there goes the long way.
    if (!below.empty() && below.find('/') == std::string::npos && rootFolder().isOpen()) {
        if (::fstatat(rootFolder().get(), below.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Nothing of that name in the root (or no right to look).
            return -1;
        }
        if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
            return -1;
        }
        found = S_ISREG(status.st_mode);
    }
    if (!found) {
        const int place = rootFolder().open(below, O_PATH);
        if (place < 0) {
            return -1;
        }
        found = ::fstat(place, &status) == 0;
        ::close(place);
        if (!found || !S_ISREG(status.st_mode)) {
            return -1;
        }
    }
    if (!surelyReadable(status)) {
        // The kernel decides (groups, access lists): the file is opened.
        std::string opened;
        HANDLE file = openExisting(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, opened);
        if (file == INVALID_HANDLE_VALUE) {
            return -1;
        }
        CloseHandle(file);
    }
    return static_cast<std::int64_t>(status.st_size);
}

HANDLE FileSystemRoot::openExisting(const std::string& path, DWORD access, DWORD share,
                                    std::string& realPath)
{
    std::string below;
    if (!plainPlace(path, realPath, below)) {
        realPath = joinedPath(path);
        if (!namesBelowRoot(realPath, below)) {
            realPath.clear();
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Found beneath the root and opened in one step: the descriptor is the
    // file. O_NONBLOCK: a FIFO does not hold the open (and is refused as no
    // file).
    const int opened = rootFolder().open(below, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, RootDescriptor::Use::READ);
    if (opened < 0) {
        const bool leadsOut = errno == EXDEV || errno == ELOOP;
        if (leadsOut) realPath.clear();
        SetLastError(leadsOut || errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return win32::adoptOpenedFile(opened, access, share);
}

HANDLE FileSystemRoot::createFile(const std::string& realPath, DWORD access, DWORD share, DWORD disposition)
{
    std::string below;
    if (!namesBelowRoot(realPath, below)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return createBelow(realPath, below, access, share, disposition);
}

HANDLE FileSystemRoot::createFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                                    std::string& realPath, const unsigned int* newMode)
{
    std::string below;
    if (plainPlace(path, realPath, below)) {
        return createBelow(realPath, below, access, share, disposition, newMode);
    }
    realPath = joinedPath(path);
    if (!namesBelowRoot(realPath, below)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return createBelow(realPath, below, access, share, disposition, newMode);
}

HANDLE FileSystemRoot::createBelow(const std::string& realPath, const std::string& below, DWORD access, DWORD share,
                                   DWORD disposition, const unsigned int* newMode)
{
    const win32::FileOpener beneath = [this, &below, newMode](const std::string&, int flags, unsigned int mode) {
        // The mode asked is given to the open that makes the file: it is
        // never there with other bits, not even for a moment.
        const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
        const int opened = rootFolder().open(below, flags, newMode != nullptr ? *newMode : mode,
                                             writes ? RootDescriptor::Use::WRITE : RootDescriptor::Use::READ);
        if (opened >= 0) {
            return opened;
        }
        if (errno == EXDEV || errno == ELOOP) {
            // Leads out of the root: refused, as a file nobody may open.
            errno = EACCES;
        } else if (errno == ENOENT) {
            // The file is missing, or a folder on its way.
            std::string name;
            const int holder = rootFolder().openHolder(below, name);
            if (holder >= 0) {
                ::close(holder);
            }
            errno = holder >= 0 ? ENOENT : ENOTDIR;
        }
        return -1;
    };
    return win32::createFileThrough(beneath, realPath.c_str(), access, share, disposition, FILE_ATTRIBUTE_NORMAL);
}

std::string FileSystemRoot::joinedPath(const std::string& path)
{
    if (path.empty() || root_.empty() || !isOfEncoding(path, encoding_)) {
        return std::string();
    }
    std::string client = UtilityString::trim(path, define::DefineString::TRIM_BOTH);
    // Tested on the client's own text: a lone "\" is refused, a lone "/" is
    // the root.
    if (UtilityFile::isRoot(client)) {
        return std::string();
    }
    const int rootLevels = segmentCount(withoutTrailingBackslash(root_));
    currentDirectory_ = UtilityFile::toBackslash(currentDirectory_);
    client = UtilityFile::toBackslash(client);
    if (client.empty()) {
        return std::string();
    }

    // A relative path may never climb above the root, not even on the way;
    // an absolute one starts one level down (its leading empty segment), so
    // it may dip one level above the root and come back.
    int depth = 0;
    std::string joined;
    if (client.front() == '\\') {
        if (!walkStaysAbove(client, depth)) {
            return std::string();
        }
        joined = withoutTrailingBackslash(root_) + client;
    } else {
        depth = segmentCount(withoutTrailingBackslash(currentDirectory_)) - rootLevels;
        if (!walkStaysAbove(client, depth)) {
            return std::string();
        }
        joined = withoutTrailingBackslash(currentDirectory_) + DefineFile::TEXT_BACKSLASH + client;
    }

    return UtilityFile::toBackslash(UtilityFile::canonicalize(joined));
}

bool FileSystemRoot::changeDirectory(std::string path)
{
    const std::string real = joinedPath(path);
    std::string below;
    if (!namesBelowRoot(real, below)) {
        return false;
    }
    const int folder = rootFolder().open(below, O_PATH | O_DIRECTORY, 0, RootDescriptor::Use::ENTER);
    if (folder < 0) {
        return false;
    }
    const bool enters = ::faccessat(folder, ".", X_OK, 0) == 0;
    ::close(folder);
    return enters && enterDirectory(real);
}

std::string FileSystemRoot::getCurrentDirectory()
{
    currentDirectory_ = UtilityFile::toBackslash(currentDirectory_);
    root_ = UtilityFile::toBackslash(root_);
    std::string below;
    if (!namesBelowRoot(currentDirectory_, below) || !leadsInside(below, O_PATH | O_DIRECTORY)) {
        return UNKNOWN_DIRECTORY;
    }
    const std::string current = UtilityFile::removeBackslash(currentDirectory_);
    if (!beginsWithRoot(current, root_)) {
        // Never show the server's own path.
        return UNKNOWN_DIRECTORY;
    }
    // The root's text once, at the front; then separators as the client
    // writes them, a double-byte character ending in 0x5C left whole.
    std::string client = DefineFile::TEXT_SLASH +
                         current.substr(withoutTrailingBackslash(root_).size());
    client = UtilityFile::removeBackslash(client);
    client = UtilityFile::replaceBackslash(client);
    client = UtilityString::squeeze(client, '/');
    if (client.size() > 1 && client.back() == '/') {
        client.pop_back();
    }
    return client;
}

bool FileSystemRoot::holdsText(const std::string& realPath) const
{
    return beginsWithRoot(realPath, root_);
}

bool FileSystemRoot::isRoot(const std::string& realPath) const
{
    return !realPath.empty() && withoutTrailingBackslash(realPath) == withoutTrailingBackslash(root_);
}

int FileSystemRoot::rename(std::string source, std::string target)
{
    const std::string realSource = joinedPath(source);
    const std::string realTarget = joinedPath(target);
    if (realSource.empty() || realTarget.empty() || isRoot(realSource)) {
        return 0;
    }
    int error = 0;
    const bool moved = moveBetweenHolders(
        realSource, realTarget,
        [](int from, const std::string& fromName, int to, const std::string& toName, const std::string&, int&) {
            return win32::moveFileAt(from, fromName.c_str(), to, toName.c_str()) != FALSE;
        },
        error);
    return moved ? 1 : 0;
}

bool FileSystemRoot::moveBetweenHolders(const std::string& realSource, const std::string& realTarget,
                                        const MoveStep& move, int& error)
{
    std::string fromBelow;
    std::string fromName;
    std::string toBelow;
    std::string toName;
    const int from = openHolder(realSource, fromBelow, fromName, RootDescriptor::Use::CHANGE);
    const int to = from >= 0 ? openHolder(realTarget, toBelow, toName, RootDescriptor::Use::CHANGE) : -1;
    bool moved = false;
    error = ENOENT;
    struct stat status;
    if (to >= 0 && ::fstatat(from, fromName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISLNK(status.st_mode) || leadsInside(fromBelow, O_PATH))) {
        moved = move(from, fromName, to, toName, toBelow, error);
    } else if (to >= 0) {
        error = errno;
    }
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    return moved;
}

bool FileSystemRoot::makeDirectory(std::string path)
{
    return makeDirectory(path, win32::DEFAULT_DIRECTORY_MODE);
}

bool FileSystemRoot::makeDirectory(const std::string& path, unsigned int mode)
{
    std::string below;
    std::string name;
    const int holder = openHolder(joinedPath(path), below, name, RootDescriptor::Use::CHANGE);
    if (holder < 0) {
        return false;
    }
    const bool made = win32::createDirectoryAt(holder, name.c_str(), mode) != FALSE;
    ::close(holder);
    return made;
}

bool FileSystemRoot::removeEntry(const std::string& realPath, bool directory, bool anyLink)
{
    std::string below;
    std::string name;
    const int holder = openHolder(realPath, below, name, RootDescriptor::Use::CHANGE);
    if (holder < 0) {
        return false;
    }
    bool removed = false;
    struct stat status;
    if (::fstatat(holder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISLNK(status.st_mode)) {
            removed = (directory ? win32::removeDirectoryAt(holder, name.c_str())
                                 : win32::deleteFileAt(holder, name.c_str())) != FALSE;
        } else if (anyLink || leadsInside(below, directory ? O_PATH | O_DIRECTORY : O_PATH)) {
            removed = win32::deleteFileAt(holder, name.c_str()) != FALSE;
        }
    }
    ::close(holder);
    return removed;
}

bool FileSystemRoot::removeDirectory(std::string path)
{
    const std::string real = path.empty() ? std::string() : joinedPath(path);
    return !real.empty() && !isRoot(real) && removeEntry(real, true, false);
}

bool FileSystemRoot::deleteFile(std::string path)
{
    const std::string real = path.empty() ? std::string() : joinedPath(path);
    return !real.empty() && !isRoot(real) && removeEntry(real, false, false);
}

HANDLE FileSystemRoot::findFirst(const std::string& path, WIN32_FIND_DATAA& found, bool namesOnly,
                                 std::string& real, bool& scansDirectory)
{
    real = joinedPath(path);
    scansDirectory = false;
    std::string below;
    if (!namesBelowRoot(real, below)) {
        real.clear();
        return INVALID_HANDLE_VALUE;
    }
    const int folder = rootFolder().open(below, O_PATH | O_DIRECTORY, 0, RootDescriptor::Use::LIST);
    if (folder >= 0) {
        scansDirectory = true;
        HANDLE find = win32::findFirstFileIn(folder, ALL_NAMES.c_str(), &found, namesOnly);
        ::close(folder);
        return find;
    }
    if (errno != ENOTDIR && errno != ENOENT) {
        return INVALID_HANDLE_VALUE;
    }
    // A file, a link to one, or a pattern: that name (or the names that
    // match it) in the folder that holds it.
    std::string name;
    const int holder = rootFolder().openHolder(below, name, RootDescriptor::Use::LIST);
    if (holder < 0) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat status;
    const bool link = ::fstatat(holder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
    HANDLE find = INVALID_HANDLE_VALUE;
    if (!link || leadsInside(below, O_PATH)) {
        find = win32::findFirstFileIn(holder, name.c_str(), &found, namesOnly);
    }
    ::close(holder);
    return find;
}

bool FileSystemRoot::findEntry(const std::string& path, WIN32_FIND_DATAA& found, unsigned int* mode)
{
    const std::string real = joinedPath(path);
    std::string below;
    std::string name = ".";
    int folder = -1;
    if (namesBelowRoot(real, below)) {
        folder = below.empty() ? rootFolder().open(below, O_PATH | O_DIRECTORY) : rootFolder().openHolder(below, name);
    }
    if (folder < 0) {
        return false;
    }
    struct stat status;
    const bool shown = ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                       (!S_ISLNK(status.st_mode) || leadsInside(below, O_PATH));
    HANDLE find = shown ? win32::findFirstFileIn(folder, name.c_str(), &found) : INVALID_HANDLE_VALUE;
    ::close(folder);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A name with wildcard characters is taken as a pattern: only the entry
    // of exactly that name counts.
    const std::string wanted = below.empty() ? name : UtilityFile::getFileName(real);
    bool matched = wanted == found.cFileName;
    while (!matched && FindNextFileA(find, &found)) {
        matched = wanted == found.cFileName;
    }
    if (matched && mode != nullptr && !win32::foundFileMode(find, *mode)) *mode = 0;
    FindClose(find);
    return matched;
}

std::int64_t FileSystemRoot::entrySize(const std::string& path)
{
    // A plain name in the root, no pattern in it: findEntry would read this
    // very status and list a regular file with its size, or find nothing
    // where nothing is. Anything else (a link, a folder, a name farther
    // down, an error of another kind) goes findEntry's own way.
    std::string& realPath = sizedReal_;
    std::string& below = sizedBelow_;
    if (plainPlace(path, realPath, below) && !below.empty() && below.find_first_of("/*?") == std::string::npos &&
        rootFolder().isOpen()) {
        struct stat status;
        if (::fstatat(rootFolder().get(), below.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(status.st_mode)) {
                return static_cast<std::int64_t>(status.st_size);
            }
        } else if (errno == ENOENT) {
            return -1;
        }
    }
    WIN32_FIND_DATAA found;
    if (!findEntry(path, found)) {
        return -1;
    }
    return (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

int FileSystemRoot::allowedAccess(const std::string& path)
{
    std::string below;
    if (!namesBelowRoot(joinedPath(path), below)) {
        return -1;
    }
    const int place = rootFolder().open(below, O_PATH);
    if (place < 0) {
        return -1;
    }
    struct stat status;
    int allowed = -1;
    if (::fstat(place, &status) == 0) {
        allowed = PathOnDisk::allowedAccessOf(status.st_mode, [place](int how) {
            return ::faccessat(place, "", how, AT_EMPTY_PATH | AT_EACCESS) == 0;
        });
    }
    ::close(place);
    return allowed;
}

std::string FileSystemRoot::toClientPath(const std::string& realPath) const
{
    if (!beginsWithRoot(realPath, root_)) {
        return std::string();
    }
    // Behind the root, from exactly one backslash: a relative remainder would
    // be resolved from the current directory, and a doubled one would read as
    // a network root.
    std::size_t start = withoutTrailingBackslash(root_).size();
    while (start < realPath.size() && realPath[start] == '\\') {
        ++start;
    }
    if (start >= realPath.size()) {
        // The root itself has no entry path: no tree operation removes it.
        return std::string();
    }
    return DefineFile::TEXT_BACKSLASH + realPath.substr(start);
}

data::DataDirectory FileSystemRoot::getTree(std::string path, int information)
{
    data::DataDirectory node;
    std::vector<data::DataFile> files;
    std::vector<data::DataDirectory> directories;
    for (const data::DataFile& entry : getDirectory(path, information)) {
        const std::string name = entry.getFileName();
        if (isDotEntry(name)) {
            continue;
        }
        if (isDirectoryEntry(entry)) {
            const std::string child = toClientPath(entry.getFullPathName());
            if (child.empty()) {
                continue;
            }
            data::DataDirectory subtree = getTree(child, information);
            subtree.setFileName(name);
            directories.push_back(subtree);
        } else {
            files.push_back(entry);
        }
    }
    node.setFiles(files);
    node.setDirectories(directories);
    node.setFullPathName(getRealPath(path));
    node.setFileName(UtilityFile::getFileName(getRealPath(path)));
    return node;
}

data::DataDirectory FileSystemRoot::getTreeMatching(std::string path, std::string pattern,
                                                    int information)
{
    data::DataDirectory node;
    std::vector<data::DataFile> files;
    std::vector<data::DataDirectory> directories;
    for (const data::DataFile& entry : getDirectoryMatching(path, pattern, information)) {
        const std::string name = entry.getFileName();
        if (isDotEntry(name)) {
            continue;
        }
        if (isDirectoryEntry(entry)) {
            const std::string child = toClientPath(entry.getFullPathName());
            if (child.empty()) {
                continue;
            }
            data::DataDirectory subtree = getTreeMatching(child, pattern, information);
            subtree.setFileName(name);
            subtree.setFullPathName(entry.getFullPathName());
            subtree.setAttribute(entry.getAttribute());
            directories.push_back(subtree);
        } else {
            files.push_back(entry);
        }
    }
    node.setFiles(files);
    node.setDirectories(directories);
    node.setFullPathName(getRealPath(path));
    node.setFileName(UtilityFile::getFileName(getRealPath(path)));
    return node;
}

bool FileSystemRoot::deleteFiles(data::DataDirectory& tree)
{
    for (const data::DataFile& file : tree.getFiles()) {
        const std::string real = file.getFullPathName();
        if (isLink(file)) {
            // The link itself goes, from the folder beneath the root that
            // holds it, wherever it leads.
            removeEntry(real, false, true);
            continue;
        }
        const std::string client = toClientPath(real);
        if (!client.empty()) {
            deleteFile(client);
        }
    }
    std::vector<data::DataDirectory> directories = tree.getDirectories();
    for (data::DataDirectory& directory : directories) {
        deleteFiles(directory);
    }
    return true;
}

bool FileSystemRoot::removeDirectories(data::DataDirectory& tree)
{
    std::vector<data::DataDirectory> directories = tree.getDirectories();
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        removeDirectories(*it);
    }
    const std::string client = toClientPath(tree.getFullPathName());
    if (!client.empty()) {
        removeDirectory(client);
    }
    return true;
}

bool FileSystemRoot::deleteTree(std::string path)
{
    data::DataDirectory tree = getTreeMatching(path, ALL_NAMES, DefineFile::INFO_BASIC);
    deleteFiles(tree);
    removeDirectories(tree);
    return true;
}

bool FileSystemRoot::copyTree(std::string source, std::string destination)
{
    data::DataDirectory tree = getTree(source, DefineFile::INFO_BASIC);
    const std::string realSource = getRealPath(source);
    const std::string realDestination = getRealPath(destination);
    if (realSource.empty() || realDestination.empty()) {
        return true;
    }
    return copyDirectory(tree, realSource, realDestination);
}

bool FileSystemRoot::copyFile(std::string source, std::string sourceRoot,
                              std::string destinationRoot)
{
    // Callers pass real paths. Both ends are found beneath the root and the
    // copy is made between the folders found: a link planted below the
    // destination cannot lead it out, and a link is no source.
    if (sourceRoot.empty() || source.compare(0, sourceRoot.size(), sourceRoot) != 0) {
        return false;
    }
    const std::string destination = destinationRoot + source.substr(sourceRoot.size());
    std::string fromBelow;
    std::string fromName;
    std::string toBelow;
    std::string toName;
    const int from = openHolder(source, fromBelow, fromName, RootDescriptor::Use::READ);
    const int to = from >= 0 ? openHolder(destination, toBelow, toName, RootDescriptor::Use::CHANGE) : -1;
    const bool copied = to >= 0 && win32::copyFileAt(from, fromName.c_str(), to, toName.c_str(), TRUE) != FALSE;
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    return copied;
}

bool FileSystemRoot::makeDirectories(const std::string& realPath)
{
    std::string below;
    if (!namesBelowRoot(realPath, below)) {
        return false;
    }
    if (below.empty()) {
        return rootFolder().isOpen();
    }
    // Each level in the folder found for the one above it.
    for (std::size_t end = below.find('/'); ; end = below.find('/', end + 1)) {
        const std::string level = below.substr(0, end);
        std::string name;
        const int holder = rootFolder().openHolder(level, name, RootDescriptor::Use::CHANGE);
        if (holder < 0) {
            return false;
        }
        win32::createDirectoryAt(holder, name.c_str());
        ::close(holder);
        if (end == std::string::npos) {
            break;
        }
    }
    return leadsInside(below, O_PATH | O_DIRECTORY);
}

bool FileSystemRoot::copyDirectory(data::DataDirectory& tree, std::string sourceRoot,
                                   std::string destinationRoot)
{
    std::vector<data::DataDirectory> directories = tree.getDirectories();
    for (data::DataDirectory& directory : directories) {
        const std::string path = directory.getFullPathName();
        if (sourceRoot.empty() || path.compare(0, sourceRoot.size(), sourceRoot) != 0) {
            continue;
        }
        // Made only where it lies inside the root: a link below the
        // destination must not carry new directories out.
        if (!makeDirectories(destinationRoot + path.substr(sourceRoot.size()))) {
            continue;
        }
        copyDirectory(directory, sourceRoot, destinationRoot);
    }
    for (const data::DataFile& file : tree.getFiles()) {
        if (isLink(file)) {
            continue;
        }
        copyFile(file.getFullPathName(), sourceRoot, destinationRoot);
    }
    return true;
}

}  // namespace orva3::file
