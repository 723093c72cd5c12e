#include "ServiceMode.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../records/DataFileLock.h"
#include "../records/ServerRunFile.h"
#include "OrvaFtpServer.h"
#include "OrvaFtpServerMain.h"
#include "../services/ProgramGlobals.h"
#include "ServerReload.h"
#include "ServerStart.h"
#include "ServiceDrain.h"
#include "../services/ServingHooks.h"
#include "../services/StoreFollower.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "ServiceMode";
constexpr int MESSAGE_SERVICE = 2000041;

void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, "runService", line);
}

// Reads one signal; 0 when none could be read.
int readSignal(int signals)
{
    for (;;) {
        signalfd_siginfo info {};
        const ssize_t count = read(signals, &info, sizeof info);
        if (count == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (count < 0 && errno == EINTR) continue;
        return 0;
    }
}

void reload()
{
    sd_notify(0, "RELOADING=1");
    ServerReload::reload();
    sd_notify(0, "READY=1");
}

// Serves until a stop signal, reloading at each SIGHUP; the stop signal
// (0 when none could be read).
int serve(int signals)
{
    for (;;) {
        const int signal = readSignal(signals);
        if (signal == SIGHUP) {
            reload();
            continue;
        }
        if (signal == 0 || signal == SIGTERM || signal == SIGINT) return signal;
    }
}

// SIGTERM (systemd's stop, a balanced site's rolling restart) drains first;
// SIGINT (Ctrl-C) and a second stop signal stop at once.
void drainBeforeStop(int stopSignal, int signals)
{
    const int seconds = dataNetwork.getDrainSeconds();
    if (stopSignal != SIGTERM || seconds <= 0) return;
    ServiceDrain::drain(*ftpServer, seconds, dataNetwork.getDrainIdleSeconds(), [signals](int milliseconds) {
        pollfd watched{signals, POLLIN, 0};
        if (poll(&watched, 1, milliseconds) <= 0) return false;
        const int signal = readSignal(signals);
        if (signal == SIGHUP) {
            reload();
            return false;
        }
        return true;
    });
}

bool isPending(int signal)
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}

}  // namespace

int runService()
{
    // No window whatever the display says: message boxes of the start-up
    // answer at once and say what they showed on standard error.
    setenv("ORVA_HEADLESS", "1", 1);
    // Blocked before any thread exists, so every thread inherits the mask
    // and the signals reach only the descriptor below.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0) {
        // Before the log: one line with the journal's priority.
        std::fprintf(stderr, "<3>OrvaFtpServer: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    setRunMode(ServerRunFile::MODE_SERVICE);
    if (initializeServer(nullptr) != 1) {
        close(signals);
        return 1;
    }
    orva3::type::PairList where;
    where.add("DIR", dataConfig.getDataDir());
    writeLog(MESSAGE_SERVICE, where, __LINE__);

    int status = 0;
    if (ServerStart::start(*ftpServer, true).result == ServerStart::Result::STARTED) {
        // Beside the listening server, with the certificate its start made;
        // ready once it answers too, so that an edit made from then on
        // reaches the service through it.
        ServingHooks::begin(ServerRunFile::MODE_SERVICE);
        sd_notifyf(0, "READY=1\nSTATUS=listening on port %d\nMAINPID=%lu", dataConfig.getPort(),
                   static_cast<unsigned long>(getpid()));
        const int stopSignal = serve(signals);
        sd_notify(0, "STOPPING=1");
        drainBeforeStop(stopSignal, signals);
        // No request reaches the server from here on.
        ServingHooks::end();
        ServerStart::stop(*ftpServer);
    } else {
        status = 1;
    }
    // The store's follower ends before the lock below is taken: it writes
    // the site's settings under the same lock, and the stop waits for it,
    // so a follower that had just reconnected would wait for the lock while
    // the stop held it and waited for the follower. A reload it asked for
    // on its way out is pending by then and taken below.
    StoreFollower::stop();
    {
        // An edit that asked for its reload before the stop was read is
        // taken before the write-back, which would otherwise put the old
        // records over it; the lock keeps a later edit out until the files
        // are written.
        DataFileLock fileLock(dataConfig.getDataDir());
        if (status == 0 && isPending(SIGHUP) && readSignal(signals) == SIGHUP) ServerReload::reload();
        finalizeServer();
    }
    close(signals);
    return status;
}
