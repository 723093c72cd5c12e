#pragma once
// Where a session's files are: the one interface every protocol's session
// uses for every file operation, so that a rule or a check on files is
// written once, and a second kind of storage (an object store) can stand
// where the local disk stands. LocalStorage is the local one.
//
// Paths are a client's: names separated by "/" (or "\"), from the storage's
// root when the path begins with a separator, else from the current folder
// (changeFolder); "." and ".." step as usual but never above the root. A path
// that leads out of the root (lexically, or by a link) is refused: it names
// nothing (Fault::NOT_FOUND or DENIED, false, -1, an empty text), and
// nothing outside is read or changed.
// A path that ends in a separator ("dir/") names a folder, as POSIX's do:
// stat and entrySize find the folder of that name, and nothing for a file.
//
// Names: every path, name and entry crosses this interface in UTF-8, the
// disk's own bytes (a name on disk that is not valid UTF-8 comes as it is).
// A protocol that speaks another encoding converts at its edge.
//
// Threads: one thread at a time (the session's); the files and listings it
// hands out may outlive neither it nor that thread's use of it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orva3/storage/Capabilities.h"
#include "orva3/storage/Entry.h"
#include "orva3/storage/Fault.h"
#include "orva3/storage/FileReader.h"
#include "orva3/storage/FileWriter.h"
#include "orva3/storage/FolderKey.h"
#include "orva3/storage/Listing.h"
#include "orva3/storage/PlaceGuard.h"

namespace orva3::storage {

class Storage {
public:
    // What this storage can do, asked instead of knowing which it is (see
    // Capabilities.h): a call it cannot serve fails with Fault::UNSUPPORTED
    // and changes nothing, but an engine asks first and answers in its
    // protocol.
    using Capabilities = storage::Capabilities;

    // The room a storage keeps its files in, as statvfs counts it.
    struct Space {
        std::uint64_t blockSize = 0;
        std::uint64_t fragmentSize = 0;
        std::uint64_t blocks = 0;
        std::uint64_t freeBlocks = 0;
        std::uint64_t availableBlocks = 0;  // for an unprivileged writer
        std::uint64_t files = 0;
        std::uint64_t freeFiles = 0;
        std::uint64_t availableFiles = 0;
        std::uint64_t nameMax = 0;
        bool readOnly = false;
    };

    // How openWrite opens, and the capability each mode beyond NEW and
    // REPLACE needs (UNSUPPORTED without it).
    enum class WriteMode {
        NEW,        // a new file; EXISTS when the name is taken
        REPLACE,    // a new file, or the one there emptied
        APPEND,     // every write at the end; a new file when none is there
                    // (append)
        AT_OFFSET,  // the file that is there, cut at the offset, written from
                    // it on; NOT_FOUND when none is, FAILED when it is
                    // shorter than the offset (resume)
        KEEP,       // the file that is there, nothing cut, or a new one;
                    // written at the offsets writeAt names (writeAtOffset)
        EXISTING,   // the file that is there, nothing cut; NOT_FOUND when
                    // none is (a size or a sync asked of a file by name;
                    // writeAtOffset)
    };

    // The permission bits a new file and a new folder are made with when
    // the caller asks for none (less the process's umask, as always).
    static constexpr unsigned int NEW_FILE_MODE = 0666;
    static constexpr unsigned int NEW_FOLDER_MODE = 0777;

    // What a listing or stat fills in of each entry: NAMES the name alone
    // (nothing else read: the cheapest), STATUS everything but the rights,
    // RIGHTS everything.
    enum class Facts { NAMES, STATUS, RIGHTS };

    // What a path listed: nothing (a refused path, nothing there, no right
    // to read the folder), a folder's entries (its own "." and its
    // parent's ".." among them, but in the root), or the one entry it names
    // (or those its last name matches as a pattern of "*" and "?").
    enum class Listed { NOTHING, FOLDER, ENTRIES };

    // Why a path could not be the name of a new entry.
    enum NameProblem { NAME_STORABLE, NAME_NOT_IN_ENCODING, NAME_TOO_LONG };

    virtual ~Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    virtual Capabilities capabilities() const = 0;
    // What the storage can do with the entry a path names (or would name):
    // a tree of several storages answers for the one the path leads to,
    // while capabilities() tells what some part of it can (what a session
    // offers before it knows a path). A storage of one kind: capabilities().
    virtual Capabilities capabilitiesAt(const std::string& path) const
    {
        (void)path;
        return capabilities();
    }
    // Whether the folder at from is renamed to to in one step of one
    // storage: a move that replaces what is at to asks it before it
    // removes that, so a move that cannot happen loses nothing.
    virtual bool folderMoves(const std::string& from, const std::string& to) const
    {
        return capabilitiesAt(from).folderRename && capabilitiesAt(to).folderRename;
    }

    // The folder relative paths start from: a folder the server may enter
    // becomes it (false leaves it).
    virtual bool changeFolder(const std::string& path) = 0;
    // The current folder as a client path: "/" at the root, "/pub/sub"
    // below it; "unknown" when it is no longer there.
    virtual std::string currentFolder() = 0;
    // Where a path leads below the root ("." and ".." taken away, every
    // link on the way and at its end followed), "/" for the root,
    // "/inbox/a.txt" below it; what is not there yet by its names. Empty
    // for a path that climbs out, or that a link leads out. What folder
    // rules are matched against, and what SFTP's REALPATH answers.
    virtual std::string placeOf(const std::string& path) = 0;
    // Where the entry a path names lies: its folder as placeOf finds it,
    // then its own last name, a link not followed (what a removal or a
    // rename acts on). A storage without links: placeOf's answer.
    virtual std::string entryPlaceOf(const std::string& path) { return placeOf(path); }
    // The guard the storage asks before it reads, lists, writes, changes or
    // enters a place, at the place a path resolved to, in the step that
    // then uses it (see PlaceGuard.h); null: none. A storage whose paths
    // hold no links (an object store) needs none: where a path leads is
    // its text, which the session's own check has judged.
    virtual void setGuard(std::shared_ptr<const PlaceGuard> guard) { (void)guard; }
    // The end of one client request (an FTP command, an SFTP packet, an
    // HTTP request): what the storage learnt of its names while serving it
    // is forgotten, so the next request asks the storage again (another
    // session may have changed them meanwhile). Within a request a storage
    // that is slow to ask (an object store) tells what it was told once,
    // and forgets it at once where it changed something itself. The local
    // disk keeps nothing.
    virtual void endRequest() {}
    // Where the storage keeps what a path names by its text, as its
    // administrator names it (the local storage: the real path, see
    // LocalStorage.h); empty for a path that climbs out. For records: no
    // check rests on it.
    virtual std::string location(const std::string& path) = 0;
    // A location this storage gave (location's, or an open file's) as the
    // disk names it (the local storage: the Linux path, UTF-8); empty when
    // it has none. For records and the transfer log.
    virtual std::string diskPath(const std::string& location) = 0;
    virtual NameProblem checkNewName(const std::string& path) const = 0;

    // The entry a path names itself (a folder's own, not what it holds; the
    // root as "."), facts as asked. False when there is none (fault).
    virtual bool stat(const std::string& path, Entry& entry, Facts facts, Fault& fault) = 0;
    // The size of the entry a path names, as stat gives it (a folder's
    // too); -1 when there is none. Cheaper than stat.
    virtual std::int64_t entrySize(const std::string& path) = 0;
    // The size of the regular file a path names, one the server may read;
    // -1 for anything else (nothing, a folder, a file it may not read).
    // What SIZE answers; cheaper than opening it.
    virtual std::int64_t fileSize(const std::string& path) = 0;

    // The regular file a path names, opened for reading and standing at the
    // offset (at or past its end, however far, it reads nothing: a restart
    // marker past the end is the caller's to refuse, by the file's size);
    // null when it does not open (fault: NOT_FOUND, IS_A_FOLDER, DENIED).
    virtual std::unique_ptr<FileReader> openRead(const std::string& path, std::int64_t offset, Fault& fault) = 0;
    // The file a path names, opened for writing as the mode says (the
    // offset for AT_OFFSET); null when it does not open (fault; IN_USE while
    // another writer holds it). newMode: the permission bits (the lower
    // nine) a file this call makes is made with, less the process's umask:
    // it is never there with others, not even for a moment.
    virtual std::unique_ptr<FileWriter> openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                  Fault& fault, unsigned int newMode) = 0;
    std::unique_ptr<FileWriter> openWrite(const std::string& path, WriteMode mode, std::int64_t offset, Fault& fault)
    {
        return openWrite(path, mode, offset, fault, NEW_FILE_MODE);
    }
    // The entries of the folder a path names (see Listed), facts as asked;
    // null with NOTHING.
    virtual std::unique_ptr<Listing> list(const std::string& path, Facts facts, Listed& listed) = 0;

    // One folder (its parent must be there), made with the permission bits
    // asked, less the process's umask.
    virtual Fault makeFolder(const std::string& path, unsigned int mode) = 0;
    Fault makeFolder(const std::string& path) { return makeFolder(path, NEW_FOLDER_MODE); }
    // An empty folder; a link to one goes as the link.
    virtual Fault removeFolder(const std::string& path) = 0;
    // A file, or a link (never what it leads to).
    virtual Fault remove(const std::string& path) = 0;
    // Moves an entry; never replaces one (EXISTS). The root never moves. A
    // folder moves only with folderRename.
    virtual Fault rename(const std::string& from, const std::string& to) = 0;
    // Moves an entry as rename does, but onto a file of the target's name
    // when there is one, replacing it (never a folder: EXISTS); in one step
    // with atomicRename, and only then.
    virtual Fault renameOver(const std::string& from, const std::string& to) = 0;
    // The entry a path names (links followed as stat follows them) given its
    // last write (Unix seconds) and its permission bits (a mode's lower
    // twelve), each when not null; a regular file or a folder only (status).
    virtual Fault setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode) = 0;
    // Why the last call refused, in words for the client, where the fault
    // alone does not say it (an object store's folder too large to rename:
    // what it holds and what a rename copies); empty for none.
    virtual std::string lastRefusal() const { return {}; }
    // The room the storage keeps its files in; false where it cannot tell.
    virtual bool space(Space& space) = 0;
    // What the root holds: the bytes of its files and their number (a
    // home's quota usage). False when the root cannot be read.
    virtual bool measure(std::int64_t& bytes, std::int64_t& files) = 0;
    // What the entry a path names holds, counted as measure counts: a
    // file's bytes and itself, a folder's files, a link nothing.
    // False when there is none.
    virtual bool measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files) = 0;
    // The key of the root itself (see FolderKey.h): what an account's home is
    // known by in the quota. Empty when the root cannot be read.
    virtual FolderKey rootKey() = 0;
    // The folders that hold what a path names (there or not), by key: the
    // one holding its last name, each above it, the root last; empty for a
    // refused path. Which accounts' homes a rename leaves and enters.
    virtual std::vector<FolderKey> holdingFolders(const std::string& path) = 0;

protected:
    Storage() = default;
};

}  // namespace orva3::storage
