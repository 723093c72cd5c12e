/*
 * Turns paths into real paths against a current directory held in the object, and lists, deletes
 * and copies entries through them. Listings start in findFirst; scan turns what it finds into
 * records, while visitScan hands the raw find data to a callback. The tree operations work in two
 * phases: a recursive listing first builds nested records in memory, then a walk over those
 * records deletes or copies entry by entry. That walk ignores the result of each single step, so
 * one entry that resists does not stop the rest. The one shared state is the current directory,
 * which changes only in enterDirectory.
 */
#include "orva3/file/FileSystem.h"

#include <win32/file.h>
#include <win32/security.h>

#include <cstring>
#include <vector>

#include "orva3/UtilityFile.h"
#include "orva3/data/UtilityFileRecords.h"
#include "orva3/UtilityString.h"
#include "orva3/data/DataFileTimeStamp.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/AccountNames.h"
#include "orva3/file/PathOnDisk.h"

namespace orva3::file {

namespace {

using define::DefineFile;

// The platform's limit for a current directory, trailing separator left out.
constexpr std::size_t CURRENT_DIRECTORY_LIMIT = 258;

const std::string DOT = ".";
const std::string DOT_DOT = "..";
const std::string ALL_NAMES = "*";

// The security descriptor of one entry.
constexpr DWORD SECURITY_BUFFER_SIZE = 1000;

// Owner, its domain, group and access entries of the entry the scan handed
// out last, from the status the scan read (UtilityFile's getters would read
// it again, once each). A part that cannot be read stays empty, as theirs.
void describeAccounts(HANDLE find, int information, AccountNames& names,
                      std::vector<unsigned char>& descriptor, data::DataFile& entry)
{
    DWORD needed = 0;
    const bool read = win32::foundFileSecurity(
        find, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        descriptor.data(), static_cast<DWORD>(descriptor.size()), &needed);
    std::string owner;
    std::string domain;
    std::string group;
    std::vector<data::DataFileSecurity> securities;
    // When the status could not be read, the four parts stay empty and are still stored below for
    // the bits that ask for them, so nothing stale can come from the entry before.
    if (read) {
        PSID sid = nullptr;
        BOOL defaulted = FALSE;
        // A failed lookup may have left something in the strings, so both are cleared: owner and
        // domain are either both from a successful lookup or both empty.
        if (GetSecurityDescriptorOwner(descriptor.data(), &sid, &defaulted) && sid != nullptr &&
            !names.lookUp(sid, owner, domain)) {
            owner.clear();
            domain.clear();
        }
        // The group's domain is needed for the call only and then dropped; the domain stored in
        // the entry is the owner's.
        std::string groupDomain;
        // Reset so that the owner's identifier, still in sid, cannot be taken for the group's if
        // the next call leaves it untouched.
        sid = nullptr;
        if (GetSecurityDescriptorGroup(descriptor.data(), &sid, &defaulted) && sid != nullptr &&
            !names.lookUp(sid, group, groupDomain)) {
            group.clear();
        }
        // Resolving the access entries means looking up an account for them, so it is done only on
        // request. The callback goes through the same names object as owner and group.
        if ((information & DefineFile::INFO_SECURITY) != 0) {
            securities = UtilityFileRecords::readSecurities(
                descriptor.data(), [&names](void* account, std::string& name, std::string& where) {
                    return names.lookUp(account, name, where);
                });
        }
    }
    if ((information & DefineFile::INFO_DOMAIN) != 0) {
        entry.setDomain(domain);
    }
    if ((information & DefineFile::INFO_OWNER) != 0) {
        entry.setOwner(owner);
    }
    if ((information & DefineFile::INFO_GROUP) != 0) {
        entry.setGroup(group);
    }
    if ((information & DefineFile::INFO_SECURITY) != 0) {
        entry.setSecurities(securities);
    }
}

bool endsWithBackslash(const std::string& text)
{
    // The last character, not the last byte: a double-byte character may
    // end in 0x5C.
    if (text.empty() || text.back() != '\\') {
        return false;
    }
    return UtilityString::getByteKind(text, static_cast<int>(text.size()) - 1) ==
           UtilityString::KIND_SINGLE;
}

bool isDirectoryEntry(const data::DataFile& entry)
{
    // A link is never entered, whatever it leads to: it is listed as a file,
    // so a tree deletion removes the link and nothing behind it.
    const int attribute = entry.getAttribute();
    // For example, attributes 0x10 (directory) answer true, while 0x410 (directory and reparse
    // point) answer false, and the entry goes into the file list.
    return (attribute & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attribute & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool isLink(const data::DataFile& entry)
{
    return (entry.getAttribute() & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isDotEntry(const std::string& name)
{
    return name == DOT || name == DOT_DOT;
}

// A record's path below the destination root: the source root replaced once,
// at the front. False when the path does not begin with the source root.
bool toDestination(const std::string& path, const std::string& sourceRoot,
                   const std::string& destinationRoot, std::string& destination)
{
    // An empty source root must be refused explicitly: comparing zero characters succeeds for
    // every path, and the destination would be put in front of a whole source path.
    if (sourceRoot.empty() || path.compare(0, sourceRoot.size(), sourceRoot) != 0) {
        return false;
    }
    // With source root C:\a and destination root D:\c, the path C:\a\b.txt loses its first four
    // characters and becomes D:\c\b.txt. The separator comes from the remainder, so none is added
    // here.
    destination = destinationRoot + path.substr(sourceRoot.size());
    return true;
}

}  // namespace

FileSystem::FileSystem() : currentDirectory_(UtilityFile::getCurrentDirectory()) {}

FileSystem::~FileSystem() = default;

std::string FileSystem::getRealPath(std::string path)
{
    const std::string backslashed = UtilityFile::toBackslash(path);
    // A path with a drive skips both the join and the canonicalisation, so any ".." in it is still
    // there in the answer.
    if (UtilityFile::hasDrive(backslashed)) {
        return backslashed;
    }
    // The current directory is held without a trailing separator except at a
    // drive root, which already ends in one.
    std::string joined = currentDirectory_;
    if (!endsWithBackslash(joined)) {
        joined += DefineFile::TEXT_BACKSLASH;
    }
    // With current directory C:\work, the path a/../b is joined to C:\work\a\..\b and
    // canonicalised to C:\work\b.
    joined += backslashed;
    return UtilityFile::toBackslash(UtilityFile::canonicalize(joined));
}

bool FileSystem::changeDirectory(std::string path)
{
    const std::string real = getRealPath(path);
    // The checks run before anything is stored, so a refused change leaves the current directory
    // as it was.
    if (real.empty() || !UtilityFile::isDirectory(real) || !PathOnDisk::canEnter(real)) {
        return false;
    }
    return enterDirectory(real);
}

bool FileSystem::enterDirectory(const std::string& real)
{
    const std::string full = UtilityFile::removeBackslash(UtilityFile::getFullPath(real));
    if (full.empty()) {
        return false;
    }
    // Measured on a copy: a drive root counts without its separator, but full must keep it,
    // because getRealPath relies on that form when it joins.
    std::string measured = full;
    if (endsWithBackslash(measured)) {
        measured.pop_back();
    }
    // A path of 258 bytes is still accepted, one of 259 is refused.
    if (measured.size() > CURRENT_DIRECTORY_LIMIT) {
        return false;
    }
    currentDirectory_ = full;
    return true;
}

std::string FileSystem::getCurrentDirectory()
{
    return currentDirectory_;
}

bool FileSystem::makeDirectory(std::string path)
{
    return UtilityFile::createDirectory(getRealPath(path));
}

bool FileSystem::removeDirectory(std::string path)
{
    // The empty path would resolve to the current directory itself.
    if (path.empty()) {
        return false;
    }
    const std::string real = getRealPath(path);
    // getRealPath is virtual and an override may answer an empty text to refuse a path; that must
    // not reach the disk call.
    return !real.empty() && UtilityFile::removeDirectory(real);
}

bool FileSystem::deleteFile(std::string path)
{
    if (path.empty()) {
        return false;
    }
    const std::string real = getRealPath(path);
    return !real.empty() && UtilityFile::deleteFile(real);
}

BOOL FileSystem::moveFile(std::string source, std::string destination, DWORD flags)
{
    if (source.empty() || destination.empty()) {
        return FALSE;
    }
    // Neither path goes through getRealPath, so a relative one would be resolved by the platform
    // from the process's directory, not from currentDirectory_.
    return MoveFileExA(source.c_str(), destination.c_str(), flags);
}

std::vector<data::DataFile> FileSystem::getDirectory(std::string path, int information)
{
    return scan(path, nullptr, information);
}

std::vector<data::DataFile> FileSystem::getDirectoryMatching(std::string path, std::string pattern,
                                                             int information)
{
    // The pointer is used only during the call. A null pattern, as getDirectory passes, means no
    // filter at all, which differs from an empty pattern: that one still goes to the matcher.
    return scan(path, &pattern, information);
}

std::string FileSystem::searchOf(const std::string& real, bool& scansDirectory)
{
    std::string search = real;
    // This looks at the disk. A path that names no directory is searched as it stands, so
    // wildcards in its last part select names: C:\a\*.txt lists the matching entries of C:\a.
    scansDirectory = UtilityFile::isDirectory(search);
    if (scansDirectory) {
        // Appended whatever the path ends with: a drive root gets two.
        search += DefineFile::TEXT_BACKSLASH;
        search += ALL_NAMES;
    }
    return search;
}

HANDLE FileSystem::findFirst(const std::string& path, WIN32_FIND_DATAA& found, bool namesOnly, std::string& real,
                             bool& scansDirectory)
{
    // Both output parameters are set before the first return, so a caller finds defined values
    // even when nothing can be listed.
    real = getRealPath(path);
    scansDirectory = false;
    if (real.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    const std::string search = searchOf(real, scansDirectory);
    return namesOnly ? win32::findFirstFileName(search.c_str(), &found) : FindFirstFileA(search.c_str(), &found);
}

bool FileSystem::visitDirectory(const std::string& path, const EntryVisitor& visit, bool namesOnly)
{
    std::string real;
    bool scansDirectory = false;
    WIN32_FIND_DATAA found;
    HANDLE find = findFirst(path, found, namesOnly, real, scansDirectory);
    // No scan was started, so there is nothing to close and visit has not been called. Once a scan
    // has started the answer is true, even if visit ends it at the first entry.
    if (find == INVALID_HANDLE_VALUE || find == nullptr) {
        return false;
    }
    visitScan(find, found, visit, namesOnly);
    return true;
}

void FileSystem::visitScan(HANDLE find, WIN32_FIND_DATAA& found, const EntryVisitor& visit, bool namesOnly)
{
    // The first entry is already in found when the scan is handed over, so it is visited before
    // FindNextFileA overwrites it.
    do {
        unsigned int mode = 0;
        // Must come before the next FindNextFileA, since it concerns the entry the scan stands on.
        // mode starts at 0 for each entry, so no bits carry over from the one before.
        if (!namesOnly) win32::foundFileMode(find, mode);
        if (!visit(found, mode)) break;
    } while (FindNextFileA(find, &found));
    // Reached after the last entry and after an early end alike. The handle belongs to this method
    // from the call on; the caller must not close it again.
    FindClose(find);
}

std::vector<data::DataFile> FileSystem::scan(const std::string& path, const std::string* pattern,
                                             int information)
{
    std::vector<data::DataFile> entries;
    // What a listing reads once, not once for each entry: whether it scans a
    // directory, the local time's offset, the account names.
    std::string real;
    bool scansDirectory = false;
    WIN32_FIND_DATAA found;
    // Names alone would not do here: the records take attributes, sizes and times from the find
    // data.
    HANDLE find = findFirst(path, found, false, real, scansDirectory);
    if (find == INVALID_HANDLE_VALUE || find == nullptr) {
        return entries;
    }
    const bool wantsTime = (information & DefineFile::INFO_TIME) != 0;
    const std::int64_t localOffset = wantsTime ? UtilityFile::getLocalTimeOffset() : 0;
    const int accountParts = DefineFile::INFO_DOMAIN | DefineFile::INFO_OWNER |
                             DefineFile::INFO_GROUP | DefineFile::INFO_SECURITY;
    AccountNames names;
    std::vector<unsigned char> descriptor(SECURITY_BUFFER_SIZE);
    do {
        // The length is bounded by the array, so a name that fills it without a terminator is not
        // read past its end.
        const std::string name(found.cFileName, strnlen(found.cFileName, sizeof found.cFileName));
        if (pattern != nullptr && !UtilityString::matchWildcard(name, *pattern)) {
            // In a do-while loop this jumps to the condition, so FindNextFileA still moves the
            // scan on to the next entry.
            continue;
        }
        data::DataFile entry;
        std::string fullPath = real;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || scansDirectory) {
            fullPath += DefineFile::TEXT_BACKSLASH;
            fullPath += name;
        }
        entry.setFileName(name);
        entry.setFullPathName(fullPath);
        entry.setAttribute(static_cast<int>(found.dwFileAttributes));
        if ((information & DefineFile::INFO_SIZE) != 0) {
            entry.setSize(found.nFileSizeLow, found.nFileSizeHigh);
        }
        if (wantsTime) {
            data::DataFileTimeStamp stamp;
            stamp.clear();
            stamp.setCreationTime(UtilityFile::fileTimeToDateTime(found.ftCreationTime, localOffset));
            stamp.setLastAccessTime(UtilityFile::fileTimeToDateTime(found.ftLastAccessTime, localOffset));
            stamp.setLastWriteTime(UtilityFile::fileTimeToDateTime(found.ftLastWriteTime, localOffset));
            entry.setTimeStamp(stamp);
        }
        if ((information & accountParts) != 0) {
            // Reads through the find handle, so it has to run while the scan still stands on this
            // entry. names and the descriptor buffer are reused for the whole listing.
            describeAccounts(find, information, names, descriptor, entry);
        }
        entries.push_back(entry);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return entries;
}

data::DataDirectory FileSystem::getTree(std::string path, int information)
{
    data::DataDirectory node;
    std::vector<data::DataFile> files;
    std::vector<data::DataDirectory> directories;
    // The level is listed completely and its find handle closed before the recursion goes deeper,
    // so depth does not pile up open scans.
    for (const data::DataFile& entry : getDirectory(path, information)) {
        const std::string name = entry.getFileName();
        // Entering "." or ".." would list the same directory or its parent again and never end.
        if (isDotEntry(name)) {
            continue;
        }
        if (isDirectoryEntry(entry)) {
            // Bound to this implementation: a derived class that calls it for
            // the first level gets the levels below from it too.
            data::DataDirectory subtree = FileSystem::getTree(entry.getFullPathName(), information);
            subtree.setFullPathName(entry.getFullPathName());
            subtree.setFileName(name);
            directories.push_back(subtree);
        } else {
            files.push_back(entry);
        }
    }
    node.setFiles(files);
    node.setDirectories(directories);
    // For a path that names a file, the node carries that file's path and holds the file as its
    // only entry; deleteTree and copyTree thereby work on a single file too.
    node.setFullPathName(getRealPath(path));
    node.setFileName(UtilityFile::getFileName(getRealPath(path)));
    return node;
}

data::DataDirectory FileSystem::getTreeMatching(std::string path, std::string pattern,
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
            data::DataDirectory subtree =
                getTreeMatching(entry.getFullPathName(), pattern, information);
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

bool FileSystem::deleteFiles(data::DataDirectory& tree)
{
    for (const data::DataFile& file : tree.getFiles()) {
        // The result is ignored. A file that stays keeps its directory from being empty, so
        // removeDirectories will leave that directory and those above it in place.
        deleteFile(file.getFullPathName());
    }
    std::vector<data::DataDirectory> directories = tree.getDirectories();
    for (data::DataDirectory& directory : directories) {
        deleteFiles(directory);
    }
    return true;
}

bool FileSystem::removeDirectories(data::DataDirectory& tree)
{
    std::vector<data::DataDirectory> directories = tree.getDirectories();
    // Children go before their parent because removeDirectory takes only an empty directory. For a
    // holding b and c, the order is c, b, a.
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        removeDirectories(*it);
    }
    removeDirectory(tree.getFullPathName());
    return true;
}

bool FileSystem::copyFile(std::string source, std::string sourceRoot, std::string destinationRoot)
{
    std::string destination;
    if (!toDestination(source, sourceRoot, destinationRoot, destination)) {
        return false;
    }
    // Both paths are used as they are, without getRealPath, so the caller has to pass real ones.
    return UtilityFile::copyFile(source, destination, 1);
}

bool FileSystem::copyDirectory(data::DataDirectory& tree, std::string sourceRoot,
                               std::string destinationRoot)
{
    std::vector<data::DataDirectory> directories = tree.getDirectories();
    for (data::DataDirectory& directory : directories) {
        std::string destination;
        if (!toDestination(directory.getFullPathName(), sourceRoot, destinationRoot, destination)) {
            // Skips the whole subtree, not just this directory, since the recursion below is not
            // reached.
            continue;
        }
        // The directory has to be there before the recursion copies files into it. The roots are
        // passed on unchanged because each record holds a full path. destinationRoot itself is
        // created only as a missing parent of a subdirectory; for a tree without any it must exist
        // already.
        UtilityFile::createDirectories(destination);
        copyDirectory(directory, sourceRoot, destinationRoot);
    }
    for (const data::DataFile& file : tree.getFiles()) {
        // Copying a link would copy what it leads to, which may lie anywhere.
        if (isLink(file)) {
            continue;
        }
        copyFile(file.getFullPathName(), sourceRoot, destinationRoot);
    }
    return true;
}

bool FileSystem::deleteTree(std::string path)
{
    // The empty path would resolve to the current directory itself.
    if (path.empty()) {
        return true;
    }
    const std::string real = getRealPath(path);
    if (real.empty()) {
        return true;
    }
    // The full tree is in memory before the first deletion, so no scan runs over a directory while
    // it is being emptied. If the path names a file, deleteFiles removes it and the later
    // directory removal finds nothing to do.
    data::DataDirectory tree = getTreeMatching(real, ALL_NAMES, DefineFile::INFO_BASIC);
    deleteFiles(tree);
    removeDirectories(tree);
    return true;
}

bool FileSystem::copyTree(std::string source, std::string destination)
{
    const std::string realSource = getRealPath(source);
    const std::string realDestination = getRealPath(destination);
    // Listed from the resolved source, so that the recorded paths begin with realSource, as
    // toDestination requires. The listing is finished before copying starts: a destination inside
    // the source does not feed its new files back into the copy.
    data::DataDirectory tree = getTree(realSource, DefineFile::INFO_BASIC);
    return copyDirectory(tree, realSource, realDestination);
}

}  // namespace orva3::file
