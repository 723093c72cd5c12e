#pragma once
// The service's reload (SIGHUP): settings, TLS, network and log settings,
// accounts and failure rules read again from the data folder under its file
// lock, and put in place of the running ones without touching a session.
//
// Every file is read first; only when all of them read (a missing account,
// failure-rule or network file counts as empty or the defaults, as at
// start-up) do the records change, so a file that does not read leaves
// everything as it was (3000040 names it). What a running server can take at
// once takes effect at once: the accounts and failure rules for the next
// command, the root folder, the time-outs, the connection limit and the
// network settings (passive ports and address, names on the wire) for the
// next session, the speed limits for the next transfer, the bounds of
// log.xml (records a second, sessions without a login) at once; the log
// files' sizes at the next start. TLS is read again for the next session
// (UtilityTls::reloadServer): the certificate and key, which the
// certificate store hands FTPS, the web console and the TCP API alike
// (renewed certificates need no restart), the requirements, TLS turned
// on; a pair that does not load leaves every listener's certificate as it
// is (3000035). The port, TLS turned off and the
// implicit FTPS port wait for the next start (3000041 says so; for the
// implicit port with 0 for none). The records hold the new values anyway,
// so that the write-back at exit keeps them.
//
// A reload is for files edited by hand. An edit made inside the server
// (RunningInstallation.h) writes its own files and puts the settings
// records it changed in place of the running ones in one step (putEdited,
// holding the data folder's lock); once that lock is gone, what each
// changed file's settings reach is applied as the reload applies it
// (applyEdited: the sessions that begin next, TLS when tls.xml changed,
// the log's bounds, the defender), with the same record of what waits for
// the next start. No other file is read.
//
// The listening server is applied to, started and stopped by one thread at
// a time (holdServer): the reload, an edit's thread and the settings
// window's start and stop take their turns. Whoever holds it takes no lock
// of the data folder meanwhile (the window's start, whose store follower
// may, runs where no reload does), so the reload may take it inside that
// lock. The reload runs on the thread that started the server, never
// beside its stop.
#include <mutex>
#include <vector>

#include "../records/SettingsRecord.h"

class ServerReload {
public:
    ServerReload() = delete;

    // True when the files were taken (2000040 logged).
    static bool reload();

    static void putEdited(const std::vector<SettingsRecord>& records);
    static void applyEdited(const std::vector<const SettingsFile*>& changed);

    static std::unique_lock<std::recursive_mutex> holdServer();
};
