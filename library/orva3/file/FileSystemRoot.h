#pragma once
// The file system of one FTP session: every client path is confined to one
// directory, the root (the server's root before the login, the account's
// home directory after it).
//
// Trust model: a client path is outside input. Its text is resolved only
// here (joinedPath): it is refused (the empty text) when it is empty or
// blank, is a root ("\", "C:\", "\\host"), is not valid Shift_JIS, climbs
// above the root on the way (a relative path may never climb above it; an
// absolute one may dip one level and come back) or resolves outside the
// root's text. What it names on disk is then found and acted on in one step,
// beneath the root's descriptor, held open from setRoot on (RootDescriptor):
// the file opened, the folder that holds an entry to make, remove or rename
// (then mkdirat, unlinkat, renameat2 relative to it), the folder scanned. No
// operation on a client path acts by a path checked before: a folder swapped
// for a link between two steps cannot lead a session out. A link inside the
// root is followed by its text, beneath the root: one that leads out of it
// (or nowhere, for an entry to act on) is refused, as if nothing were there.
// getRealPath answers the text of a path whose existing part stays inside
// that way, for callers that need the text (records, the client's view).
//
// The root is held canonical: absolute, backslashes, no trailing separator
// except on a drive root. Used only from the session's own thread; no lock.
//
// Names: the root and every path are in the session's name encoding,
// Shift_JIS or UTF-8 (the disk's own bytes). The encoding is the object's
// (setNameEncoding); the thread that uses it works under the same one
// (win32/names.h), so that the platform and the path logic here read the
// paths alike. setRoot always takes system text (Shift_JIS) and keeps it in
// the object's encoding. In UTF-8 a client path must be valid UTF-8 without
// NUL, as in Shift_JIS it must be valid Shift_JIS.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <win32/names.h>
#include <win32/types.h>

#include "orva3/file/FileSystem.h"
#include "orva3/file/RootDescriptor.h"

struct statvfs;

namespace orva3::file {

class FileSystemRoot : public FileSystem {
public:
    // Root and current directory both become the process's current directory.
    FileSystemRoot();
    ~FileSystemRoot() override;

    // Sets the root (system text) and resets the current directory to it. A relative path
    // is taken against the process's current directory. Checks nothing on
    // disk: a missing root makes every later operation fail.
    void setRoot(std::string path);
    // The same root text, held as the folder already found (a home found
    // beneath the FTP root's descriptor): the session's root is that folder,
    // whatever its path names afterwards, and is never opened by its path.
    // A folder not held refuses every path.
    void setRoot(std::string path, RootDescriptor folder);

    // The encoding of the root and of every path; a change converts the
    // root and the current directory (one without a Shift_JIS form goes
    // back to the root).
    void setNameEncoding(win32::NameEncoding encoding);
    win32::NameEncoding getNameEncoding() const;

    // Why a client path could not be made as a new entry: NAME_STORABLE
    // when it could; otherwise its text is not of the name encoding (or
    // holds NUL), or one of its names is longer than the disk takes.
    // (NAME_HOLDS_CONTROL_BYTE is the session's own refusal: a listing
    // line could not show such a name.)
    enum NameProblem { NAME_STORABLE, NAME_NOT_IN_ENCODING, NAME_TOO_LONG, NAME_HOLDS_CONTROL_BYTE };
    NameProblem checkNewName(const std::string& path) const;

    // Client path to real path inside the root, or the empty text.
    std::string getRealPath(std::string path) override;
    // getRealPath's answer as the path's text gives it, before the look at
    // where it leads on disk: a path that getRealPath answers is this one.
    std::string joinedPath(const std::string& path);
    // The file at a client path opened as CreateFileA opens an existing
    // one with this access and share mode, and its real path (joinedPath's
    // answer): found beneath the root and opened in that same step.
    // INVALID_HANDLE_VALUE when the path is refused or the file does not
    // open (missing, a directory, shared away); realPath is then empty for
    // a refused path (one that leads out of the root).
    HANDLE openExisting(const std::string& path, DWORD access, DWORD share, std::string& realPath);
    // The size of the regular file at a client path, one the process may
    // read, found beneath the root; -1 when the path is refused or names no
    // such file (missing, a folder, a FIFO, a link that leads out, a mode
    // that lets the process not read it). Reading a size takes no part in
    // the files' sharing, as the attributes of a file on Win32 do not. A
    // name right in the root is looked at in the root's own folder, its
    // link (if it is one) not followed: one status read, no open; a link
    // there and any deeper path go through the file found beneath the root.
    std::int64_t readableFileSize(const std::string& path);
    // CreateFileA of a real path as joinedPath gives it (the dispositions,
    // checks and errors the same), each open made beneath the root, creating
    // too. INVALID_HANDLE_VALUE with ERROR_ACCESS_DENIED for a path that
    // leads out of the root.
    HANDLE createFile(const std::string& realPath, DWORD access, DWORD share, DWORD disposition);
    // The same of a client path, its real path (joinedPath's answer) given
    // back: a plain path's is put together from where it starts. newMode:
    // the permission bits a file this call makes is made with (less the
    // process's umask, as every new file's); null: CreateFileA's.
    HANDLE createFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                        std::string& realPath, const unsigned int* newMode = nullptr);
    // A directory beneath the root that the process may enter becomes the
    // current directory (kept as its text).
    bool changeDirectory(std::string path) override;
    // One directory, made in the folder beneath the root that holds it.
    bool makeDirectory(std::string path) override;
    // The same with the permission bits it is made with (less the
    // process's umask).
    bool makeDirectory(const std::string& path, unsigned int mode);
    // The scan of FileSystem, of a folder (or one entry in a folder) found
    // beneath the root: a link that leads out lists nothing.
    HANDLE findFirst(const std::string& path, WIN32_FIND_DATAA& found, bool namesOnly, std::string& real,
                     bool& scansDirectory) override;
    // The entry a client path names itself (a directory's own, not what it
    // holds; the root as "."), as the folder holding it lists it. False when
    // the path is refused or names nothing. mode, when given, receives the
    // permission and type bits the scan read for it (win32::foundFileMode).
    bool findEntry(const std::string& path, WIN32_FIND_DATAA& found, unsigned int* mode = nullptr);
    // The size of the entry findEntry finds for a client path; -1 when it
    // finds none. A plain file right in the root costs one status read.
    std::int64_t entrySize(const std::string& path);
    // What the process may do with what a client path names, found beneath
    // the root (PathOnDisk's MAY_* bits); -1 when the path is refused or
    // names nothing.
    int allowedAccess(const std::string& path);
    // The current directory as a client path: "/" at the root, "/pub/sub"
    // below it; "unknown" when it no longer exists.
    std::string getCurrentDirectory() override;
    // Moves a file or directory between two client paths, from the folder
    // that holds it to the folder that is to hold it, both beneath the root;
    // a link moves as the link, where it leads inside the root. Never
    // replaces an existing target. Nonzero when done, 0 otherwise (a refused
    // path too). The root itself never moves.
    int rename(std::string source, std::string target);
    // As FileSystem's, acting on the name in the folder beneath the root that
    // holds it; a link goes as the link where it leads inside the root (to a
    // directory, for removeDirectory). The root itself is never removed or
    // deleted: the session (and the account that points at it) would be left
    // without its folder.
    bool removeDirectory(std::string path) override;
    bool deleteFile(std::string path) override;

    // Where a client path leads beneath the root, as the disk names it:
    // "/" for the root, "/inbox/a.txt" below it (UTF-8, the disk's names),
    // every link on the way and at its end followed (RootDescriptor's
    // resolve), what is not there yet by its names; empty for a refused
    // path or one a link leads out. What policies below the root are
    // matched against (FileSystemRoot holds no policy of its own).
    std::string pathBelowRoot(const std::string& path);
    // Where the entry a client path names lies: the folder holding its last
    // name as pathBelowRoot resolves it, then that name, not followed (a
    // link is its own entry when it is removed or renamed).
    std::string entryBelowRoot(const std::string& path);
    // The fence every read, listing, write, change and entering of a
    // client path asks, at the place it resolves to, in the step that
    // opens it (see RootDescriptor); an empty one: none.
    void setFence(RootDescriptor::Fence fence);
    // A real path as Linux names it (win32::toLinuxPath in the session's
    // encoding), "" when it has none; the real path of the place
    // pathBelowRoot last answered is not converted again (an event asks
    // both of the file a transfer used).
    std::string linuxPathOf(const std::string& realPath);
    // What the root holds: the bytes of its regular files, and its entries
    // (those files and the folders below it, each scanned beneath the
    // root's descriptor; links are not followed: what they lead to is
    // counted where it lies). False when the root does not open.
    bool measureRoot(std::int64_t& bytes, std::int64_t& files);
    // The entry a client path names, found beneath the root as a file is
    // opened (links followed where they lead inside it), given the last
    // write (Unix seconds) and the permission bits (mode's lower twelve),
    // each when not null. Only a regular file or a directory; false, with
    // the last error, otherwise.
    bool setEntryStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode);
    // Moves a file between two client paths as rename does, but onto a
    // regular file of the target's name when there is one, replacing it in
    // the one step of the move (never a directory). Nonzero when done.
    int renameOver(std::string source, std::string target);
    // The file system that holds the root, as statvfs tells it; false when
    // the root does not open.
    bool rootSpace(struct statvfs& space);
    // The same count of any folder held open.
    static bool measureFolder(const RootDescriptor& folder, std::int64_t& bytes, std::int64_t& files);
    // What the entry a client path names holds, counted as measureRoot
    // counts: a file's bytes and itself, a folder's count and itself, a
    // link nothing. False when the path is refused or names nothing.
    bool measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files);
    // The folders that hold what a client path names (there or not), by
    // identity: the one holding its last name, each above it, the root
    // last. Empty when the path is refused.
    std::vector<FolderIdentity> holdingFolders(const std::string& path);
    // The root's identity.
    FolderIdentity rootIdentity();

    // The real path names the session's root itself.
    bool isRoot(const std::string& realPath) const;
    // The real path's text lies at or below the root's (nothing on disk is
    // looked at: joinedPath's answer may climb out by its text).
    bool holdsText(const std::string& realPath) const;

    // Tree operations on client paths: records carry real paths, and each
    // level below the first is reached by the client path of its record.
    bool deleteFiles(data::DataDirectory& tree) override;
    // The copies are made between folders found beneath the root (a link
    // that leads out is no destination, a link no source).
    bool copyFile(std::string source, std::string sourceRoot, std::string destinationRoot) override;
    bool copyDirectory(data::DataDirectory& tree, std::string sourceRoot,
                       std::string destinationRoot) override;
    bool removeDirectories(data::DataDirectory& tree) override;
    bool deleteTree(std::string path) override;
    bool copyTree(std::string source, std::string destination) override;
    data::DataDirectory getTree(std::string path, int information) override;
    data::DataDirectory getTreeMatching(std::string path, std::string pattern,
                                        int information) override;

protected:
    std::string root_;
    win32::NameEncoding encoding_ = win32::NameEncoding::ShiftJis;

private:
    // The real path's text lies inside the root's text, and on disk no link
    // on its way leads out of the root (what does not exist yet leads
    // nowhere).
    bool isInsideRoot(const std::string& realPath);
    // The root's descriptor, opened now when setRoot could not (the folder
    // was not there yet).
    const RootDescriptor& rootFolder();
    // The Linux names below the root of a real path whose text lies inside
    // the root's; false when it has none.
    bool namesBelowRoot(const std::string& realPath, std::string& below) const;
    // The folder beneath the root that holds the real path's last name (a
    // descriptor the caller closes), with below and that name; -1 for a
    // refused path or the root itself.
    int openHolder(const std::string& realPath, std::string& below, std::string& name,
                   RootDescriptor::Use use = RootDescriptor::Use::LOOK);
    // The link at below leads to something that is there inside the root
    // (a directory, with O_DIRECTORY in flags).
    bool leadsInside(const std::string& below, int flags);
    // One step of a move between two holders: the source's name in from
    // to the target's name in to (toBelow: the target's names below the
    // root); false with errno's value in error when it did not move.
    using MoveStep = std::function<bool(int from, const std::string& fromName, int to, const std::string& toName,
                                        const std::string& toBelow, int& error)>;
    // Moves the entry at the real source path to the real target path by
    // their names in their holders, where the source is there and is no
    // link that leads out of the root; false with errno's value in error
    // (ENOENT where a holder was refused).
    bool moveBetweenHolders(const std::string& realSource, const std::string& realTarget, const MoveStep& move,
                            int& error);
    // Removes the entry at the real path by its name in its folder: an
    // empty directory (directory) or a file, or a link itself, where it
    // leads inside the root (to a directory, for a directory) unless
    // anyLink: a tree's deletion takes links as they stand.
    bool removeEntry(const std::string& realPath, bool directory, bool anyLink);
    // The directory at the real path and the missing ones above it, each
    // made in the folder found beneath the root for the level above; true
    // when it is a directory inside the root afterwards.
    bool makeDirectories(const std::string& realPath);

    // joinedPath and namesBelowRoot at once for a client path of plain names
    // (printable ASCII but ":", no blank, no "." or ".." and no empty name,
    // no separator at the end), the most common kind: its real path is the
    // real path of where it starts (the root, or the current directory) and
    // its own names, and so are its names below the root. What the start
    // gives is worked out the long way once for each start and kept while
    // the root and the current directory stay. False when the path is not
    // plain, or its start is not: the caller goes the long way, which gives
    // the same answers.
    bool plainPlace(const std::string& path, std::string& realPath, std::string& below);
    // Where plain paths start: the text it was worked out for (the root's
    // or the current directory's, and the root's), its real path and names
    // below the root; plain when its real path is its own text.
    struct PlainStart {
        std::string text;
        std::string root;
        std::string real;
        std::string below;
        bool plain = false;
    };
    const PlainStart& plainStart(PlainStart& start, const std::string& text);
    // createFile's open of a real path whose names below the root are known.
    HANDLE createBelow(const std::string& realPath, const std::string& below, DWORD access, DWORD share,
                       DWORD disposition, const unsigned int* newMode = nullptr);
    PlainStart rootStart_;
    PlainStart currentStart_;
    // A size asked for finds its place in these, which keep their room
    // from one question to the next.
    std::string sizedReal_;
    std::string sizedBelow_;
    // The real path and names below the root of the place pathBelowRoot
    // last answered (kept: while the root and the encoding stay), which
    // linuxPathOf of that real path answers from.
    std::string placedReal_;
    std::string placedBelow_;
    bool placedKept_ = false;

    // The root's text in its canonical form (system text in, the session's
    // encoding kept) and the current directory reset to it; false (and
    // every path refused) when it has none.
    bool setRootText(const std::string& path);

    // The root as the disk knows it, and its descriptor; a root given as a
    // folder found is never opened again by its path.
    std::string rootLinux_;
    RootDescriptor rootFolder_;
    RootDescriptor::Fence fence_;
    bool opensByPath_ = true;
    // The client path that names a record of a rooted tree: its real path
    // behind the root, from one leading backslash; empty when the record does
    // not lie below the root.
    std::string toClientPath(const std::string& realPath) const;
};

}  // namespace orva3::file
