#pragma once
// The file system of one FTP session: every client path is confined to one
// directory, the root (the server's root before the login, the account's
// home directory after it).
//
// Trust model: a client path is outside input. It is resolved only here, by
// getRealPath, and every operation of FileSystem that takes a path goes
// through it, so each one is confined. A path is refused (the empty text) when
// it is empty or blank, is a root ("\", "C:\", "\\host"), is not valid
// Shift_JIS, climbs above the root on the way (a relative path may never
// climb above it; an absolute one may dip one level and come back), resolves
// outside the root's text, or, on disk, leads outside the root's real place:
// the real path of its deepest existing part (symbolic links followed) must
// lie inside the root's real path, so a link planted inside the root cannot
// lead a session out of it. The platform refuses the empty text, so a refused
// path makes the caller's file operation fail.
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
#include <string>

#include <win32/names.h>
#include <win32/types.h>

#include "orva3/file/FileSystem.h"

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
    // one with this access and share mode, and its real path (what
    // getRealPath answers): a path the kernel confirms below the root opens
    // in that same step, with no walk of its own; any other goes through
    // getRealPath and CreateFileA. INVALID_HANDLE_VALUE when the path is
    // refused or the file does not open (missing, a directory, shared
    // away); realPath is then empty for a refused path.
    HANDLE openExisting(const std::string& path, DWORD access, DWORD share, std::string& realPath);
    // CreateFileA of a real path as joinedPath gives it (the dispositions,
    // checks and errors the same), confined as it opens: a file the kernel
    // finds (or creates) below the root in one step is the handle; what it
    // does not confirm (a link leaving the root on the way, no openat2) the
    // real places decide first, as getRealPath does. INVALID_HANDLE_VALUE
    // with ERROR_ACCESS_DENIED for a path that leaves the root.
    HANDLE createFile(const std::string& realPath, DWORD access, DWORD share, DWORD disposition);
    // The current directory as a client path: "/" at the root, "/pub/sub"
    // below it; "unknown" when it no longer exists.
    std::string getCurrentDirectory() override;
    // Moves a file or directory between two client paths; never replaces an
    // existing target. Nonzero when done, 0 otherwise (a refused path too).
    // The root itself never moves.
    int rename(std::string source, std::string target);
    // As FileSystem's, but the root itself is never removed or deleted: the
    // session (and the account that points at it) would be left without its
    // folder.
    bool removeDirectory(std::string path) override;
    bool deleteFile(std::string path) override;

    // The real path names the session's root itself.
    bool isRoot(const std::string& realPath) const;

    // Tree operations on client paths: records carry real paths, and each
    // level below the first is reached by the client path of its record.
    bool deleteFiles(data::DataDirectory& tree) override;
    // The copies check where each destination leads: inside the root only.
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
    // The real path's text lies inside the root's text, and the place it
    // leads to on disk inside the root's place.
    bool isInsideRoot(const std::string& realPath) const;
    // The client path that names a record of a rooted tree: its real path
    // behind the root, from one leading backslash; empty when the record does
    // not lie below the root.
    std::string toClientPath(const std::string& realPath) const;
};

}  // namespace orva3::file
