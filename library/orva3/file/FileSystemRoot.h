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
#include <string>

#include "orva3/file/FileSystem.h"

namespace orva3::file {

class FileSystemRoot : public FileSystem {
public:
    // Root and current directory both become the process's current directory.
    FileSystemRoot();
    ~FileSystemRoot() override;

    // Sets the root and resets the current directory to it. A relative path
    // is taken against the process's current directory. Checks nothing on
    // disk: a missing root makes every later operation fail.
    void setRoot(std::string path);

    // Client path to real path inside the root, or the empty text.
    std::string getRealPath(std::string path) override;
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
