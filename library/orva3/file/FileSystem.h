#pragma once
// The library's file-system object: a current directory of its own, the
// resolution of any path into a real path against it, the simple operations
// on one entry, the directory scans and the tree operations.
//
// Every operation that takes a path resolves it through the virtual
// getRealPath and acts on the entry by its real path. A derived class that
// must act on what it found, not on a path found before (FileSystemRoot,
// one per FTP session, confined beneath its root's descriptor), overrides
// the operations on one entry and findFirst, which the scans and the tree
// operations go through. The process's current directory is read once, by the constructor, and never changed:
// objects on different threads share nothing. One object belongs to one
// thread at a time and takes no lock.
//
// Tree operations never enter a symbolic link: a link, to a file or to a
// directory, is listed as a file entry (attribute FILE_ATTRIBUTE_REPARSE_POINT)
// so deleting a tree removes the link itself and copying one leaves links out.
#include <functional>
#include <string>
#include <vector>
#include <win32/file.h>
#include <win32/types.h>

#include "orva3/Object.h"
#include "orva3/data/DataDirectory.h"
#include "orva3/data/DataFile.h"

namespace orva3::file {

class FileSystem : public Object {
public:
    // The current directory becomes the process's current directory now.
    FileSystem();
    ~FileSystem() override;

    // Deletes every file of the tree, level by level; removes no directory.
    // Always true.
    virtual bool deleteFiles(data::DataDirectory& tree);
    // Removes the tree's directories bottom-up, the last sibling first, the
    // tree's own directory last. Always true.
    virtual bool removeDirectories(data::DataDirectory& tree);
    // Copies source to its path with the source root replaced by the
    // destination root; never overwrites. True when the copy was made.
    virtual bool copyFile(std::string source, std::string sourceRoot, std::string destinationRoot);
    // Creates each subdirectory (with missing parents) and copies into it,
    // then copies the tree's own files. Always true.
    virtual bool copyDirectory(data::DataDirectory& tree, std::string sourceRoot,
                               std::string destinationRoot);
    // A path with a drive is taken as it stands (slashes made backslashes);
    // any other is joined to the current directory and canonicalised. Never
    // touches the disk.
    virtual std::string getRealPath(std::string path);
    // True when the real path names a directory that could be entered; the
    // current directory then becomes its full path.
    virtual bool changeDirectory(std::string path);
    virtual std::string getCurrentDirectory();
    // Deletes every file below the path, then every directory bottom-up, the
    // path's own directory last. Always true.
    virtual bool deleteTree(std::string path);
    // Copies the tree at source below destination. Always true.
    virtual bool copyTree(std::string source, std::string destination);
    // The directory and every directory below it; "." and ".." left out.
    virtual data::DataDirectory getTree(std::string path, int information);
    // The same, keeping at every level only names that match the pattern
    // (UtilityString::matchWildcard); subdirectory nodes keep their
    // attributes.
    virtual data::DataDirectory getTreeMatching(std::string path, std::string pattern,
                                                int information);

    // One directory; a missing parent is not created. False when it exists.
    virtual bool makeDirectory(std::string path);
    // An empty directory only.
    virtual bool removeDirectory(std::string path);
    virtual bool deleteFile(std::string path);
    // MoveFileExA with both paths as given (callers pass real paths) and the
    // flags as given: nonzero when moved. Never replaces an existing target.
    BOOL moveFile(std::string source, std::string destination, DWORD flags);

    // One level: the entries of the directory the path names (or the one
    // file it names), in the system's order, "." and ".." included, each
    // filled as the information bits (DefineFile::INFO_*) ask. Empty when
    // nothing can be listed.
    std::vector<data::DataFile> getDirectory(std::string path, int information);
    // The same, keeping only entries whose names match the pattern.
    std::vector<data::DataFile> getDirectoryMatching(std::string path, std::string pattern,
                                                     int information);
    // The entries getDirectory would answer, in the same order, handed to
    // visit one by one as the scan reads them, without records: the scan's
    // data and the permission bits behind the entry's rights (of what a link
    // leads to, where it leads somewhere). For the listings of large folders,
    // which need no more. False when nothing can be listed.
    // With namesOnly the status of no entry is read (win32::findFirstFileName):
    // the data holds the name alone, mode is 0. A visit that answers false
    // ends the scan there (a listing whose client is gone reads no more).
    using EntryVisitor = std::function<bool(const WIN32_FIND_DATAA& found, unsigned int mode)>;
    bool visitDirectory(const std::string& path, const EntryVisitor& visit, bool namesOnly = false);
    // The same over a scan findFirst started (its first entry in found),
    // which is closed at the end: a caller that must know whether there is
    // anything to list before it answers (a listing's 550 before its 150)
    // lists what it found, not what a second look would find.
    static void visitScan(HANDLE find, WIN32_FIND_DATAA& found, const EntryVisitor& visit, bool namesOnly);
    // The scan getDirectory and visitDirectory make, started: the entries of
    // the directory the path names, or the one entry (or the entries a
    // pattern matches) when it names no directory; scansDirectory tells
    // which, real receives the path's real path. The first entry is in
    // found; FindNextFileA and FindClose as for FindFirstFileA.
    // INVALID_HANDLE_VALUE when nothing can be listed.
    virtual HANDLE findFirst(const std::string& path, WIN32_FIND_DATAA& found, bool namesOnly,
                             std::string& real, bool& scansDirectory);

protected:
    // The real path (a directory the caller found it may enter) becomes the
    // current directory, in its full form, when it is not too long for one.
    bool enterDirectory(const std::string& real);

    // Absolute, backslash separators.
    std::string currentDirectory_;

private:
    // What a scan of the real path passes to FindFirstFileA: the
    // directory's names ("\\*" behind it) or the one name; scansDirectory
    // tells which.
    std::string searchOf(const std::string& real, bool& scansDirectory);
    std::vector<data::DataFile> scan(const std::string& path, const std::string* pattern,
                                     int information);
};

}  // namespace orva3::file
