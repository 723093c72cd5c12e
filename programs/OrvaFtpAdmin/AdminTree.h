#pragma once
// The installation that orva-ftpd-admin works on, and the rules of an edit.
//
// The data folder is the one named by --data-dir, else the one that the
// installed tree's cnf\initial.xml names (the tree this program's own bin
// folder belongs to, as for the server). Run as root on a data folder that
// another user owns (the service's user), the command becomes that user
// first, so that every file it writes stays the service's.
//
// An edit holds the data folder's file lock (DataFileLock.h) from the read
// to the write, so the server's reload and write-back and another edit wait
// for it; every file is replaced through a temporary file and a rename by
// the records' own writers. Who runs on the folder decides the rest
// (ServerRunFile.h):
//   - no server: the files are simply changed;
//   - a service: the files are changed and the service is told to reload
//     (SIGHUP), while the lock is still held, so that a stop that comes
//     meanwhile reloads before it writes its records back;
//   - a server with its settings window: refused, since the window writes
//     its own copy back over the edit when it closes.
#include <memory>
#include <string>
#include <sys/types.h>

#include "../OrvaFtpServer/records/DataAccountList.h"
#include "../OrvaFtpServer/records/DataConfig.h"
#include "../OrvaFtpServer/records/DataFailureList.h"
#include "../OrvaFtpServer/records/DataFileLock.h"
#include "../OrvaFtpServer/records/DataLogSettings.h"
#include "../OrvaFtpServer/records/DataNetwork.h"
#include "../OrvaFtpServer/records/DataTls.h"

class AdminTree {
public:
    // dataDirOption: a Linux path, or empty for the installed tree's.
    explicit AdminTree(const std::string& dataDirOption);
    ~AdminTree();

    const std::string& getDataDir() const;

    // Takes the lock and refuses when a server with its window runs.
    void beginEdit();
    // Tells a running service to reload; the lock goes. A line on standard
    // output says what happened to the running server.
    void finishEdit();

    DataConfig readConfig();
    DataTls readTls();
    DataNetwork readNetwork();
    DataLogSettings readLogSettings();
    DataAccountList readAccounts();
    DataFailureList readFailures();
    void writeConfig(const DataConfig& config);
    void writeTls(const DataTls& tls);
    void writeNetwork(const DataNetwork& network);
    void writeLogSettings(const DataLogSettings& settings);
    void writeAccounts(const DataAccountList& accounts);
    void writeFailures(const DataFailureList& failures);

private:
    std::string dataDir;
    std::unique_ptr<DataFileLock> lock;
    pid_t servicePid = 0;

    std::string pathOf(const char* file) const;
};
