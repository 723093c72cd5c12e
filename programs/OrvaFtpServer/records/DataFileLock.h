#pragma once
// The lock of a data folder's files (config.xml, tls.xml, network.xml,
// account.xml, failure.xml) between the programs that read and write them: the server at
// start-up, at a reload and at its write-back, and orva-ftpd-admin for an
// edit. An flock on dat\OrvaFtpServer.lock of the data folder, held for the
// guard's life; other processes wait for it.
//
// Within one process the guard nests: an inner guard on the same folder
// while an outer one is held only counts, so a write-back that runs inside
// a held lock does not wait for itself. A folder whose lock file cannot be
// made (a read-only tree) goes unlocked: the files are still written
// safely, a temporary file and a rename.
#include <string>

class DataFileLock {
public:
    // Blocks until the lock of the data folder (Win32 form) is held.
    explicit DataFileLock(const std::string& dataDir);
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    // The lock is really held (false: the lock file could not be made).
    bool isHeld() const;

    static const char* const LOCK_FILE;  // "\dat\OrvaFtpServer.lock"

private:
    bool held;
};
