#pragma once
// Why a storage operation failed, in words every protocol can answer in:
// FTP sends 550 (452 for FULL) for most of them, SFTP maps each to its own
// status. A path the storage refuses (one that leads out of its root) is
// NOT_FOUND: outside the root there is nothing for a session.
namespace orva3::storage {

enum class Fault {
    NONE,
    NOT_FOUND,     // nothing there, or a path the storage refuses
    DENIED,        // there, but the server may not do it
    EXISTS,        // a new entry's name is taken
    NOT_A_FOLDER,  // a folder was wanted (removeFolder, a path through a file)
    IS_A_FOLDER,   // a file was wanted
    NOT_EMPTY,     // a folder that still holds entries
    IN_USE,        // another writer holds the file
    FULL,          // the disk (or the system's quota of its user) is full
    LIMIT,         // the bytes a writer was given are used up (an account's quota)
    UNAVAILABLE,   // a store the operation needs could not be asked (a site's
                   // store, for an account's room); a later try may succeed
    BAD_NAME,      // a name the storage cannot hold (its encoding, its length)
    INVALID,       // an argument the file system refuses as such: an offset or a
                   // size beyond what a file can hold, a folder moved into itself
    UNSUPPORTED,   // what this storage cannot do at all (see Capabilities.h);
                   // nothing was changed
    FAILED,        // anything else
};

// The fault's name, for records and tests ("not found", "full", ...).
const char* faultName(Fault fault);

}  // namespace orva3::storage
