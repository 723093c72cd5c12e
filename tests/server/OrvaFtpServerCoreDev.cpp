// OrvaFtpServerCoreDev: the server program without its settings window, for
// the whole-system tests. Not part of the product and never installed.
//
//   OrvaFtpServerCoreDev
//       Run from the bin folder of an installed tree. Does what the program's
//       entry point and its Control page do: the main initialisation, the
//       start with the settings' port, root, time-outs and limit, then serves
//       until SIGINT, SIGTERM or SIGHUP, or until standard input is closed
//       when it is a pipe or a terminal. Then the stop and the shutdown, which
//       writes the data files back. SIGUSR1 forces every session off, as the
//       Sessions page's disconnect does, and serves on. Once listening it
//       prints one line:
//
//         OrvaFtpServerCoreDev listening on port N
//
//       TLS as the settings' tls.xml says, as the Control page's start
//       does; SFTP beside it when sftp.xml gives it a port, and WebDAV
//       when web.xml gives HTTPS one, as the program's start does.
//
//       ORVA_TEST_LIMITED_STORAGE=NAME[,NAME...] (this program only, never
//       the shipped one): the named accounts' homes are storages without
//       any capability (tests/support's LimitedStorage over the local
//       disk), as an object store's account would be: the protocols'
//       refusals of append, resume and writes at offsets meet real clients.
//
//       Exit codes: 0 served and shut down; 1 the server did not start;
//       3 the main initialisation failed (its fatal box is on standard error).
//
//   OrvaFtpServerCoreDev --write-accounts ACCOUNT_XML KEY_FILE
//       Writes an account file through the program's own account writer, the
//       passwords stored under the given key file. Standard input holds one
//       account a line, fields split by tabs:
//         name  password  status  userDir  loginDir
//       Paths are Linux paths. A password written "sha256:TEXT" is stored
//       in the old form (the SHA-256 digest of TEXT), as accounts made
//       before the salted hash were.
//
//   OrvaFtpServerCoreDev --read-log LOG_FILE DATA_DIR
//       Prints the log file's records as the Log page takes them (the log
//       expected in the encoding the data folder's log.xml names), one a
//       line: "C0000000 text", in Shift_JIS. Linux paths.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <win32/path.h>

#include "../../programs/OrvaFtpServer/server/OrvaFtpServer.h"
#include "../../programs/OrvaFtpServer/server/OrvaFtpServerMain.h"
#include "../../programs/OrvaFtpServer/services/ProgramGlobals.h"
#include "../../programs/OrvaFtpServer/ftp/ThreadOrvaFtpServer.h"
#include "../../programs/OrvaFtpServer/server/UtilityTls.h"
#include "../../programs/OrvaFtpServer/records/AccessAccount.h"
#include "../../programs/OrvaFtpServer/records/AccessLog.h"
#include "../../programs/OrvaFtpServer/records/AccessSettings.h"
#include "../../programs/OrvaFtpServer/records/DataLogSettings.h"
#include "../../programs/OrvaFtpServer/records/AccountPassword.h"
#include "../../programs/OrvaFtpServer/server/SftpListening.h"
#include "../../programs/OrvaFtpServer/server/WebListening.h"
#include "../../programs/OrvaFtpServer/storage/AccountStorage.h"
#include "LimitedStorage.h"
#include "orva3/UtilityNumber.h"
#include "orva3/convert/HashSha256.h"
#include "orva3/type/Password.h"

namespace {

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

int writeAccounts(const char* accountPath, const char* keyPath)
{
    std::string accountFile;
    std::string keyFile;
    if (!win32::fromLinuxPath(accountPath, accountFile) || !win32::fromLinuxPath(keyPath, keyFile)) {
        std::fprintf(stderr, "OrvaFtpServerCoreDev: a path has no Win32 form\n");
        return 2;
    }
    unsetenv("ORVA_KEY_FILE");
    orva3::type::Password::setKeyFile(keyFile);
    if (!orva3::type::Password::initialize()) return 2;

    DataAccountList accounts;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != 5) {
            std::fprintf(stderr, "OrvaFtpServerCoreDev: want 5 fields: %s\n", line.c_str());
            return 2;
        }
        DataAccount account;
        account.setName(fields[0]);
        const std::string oldForm = "sha256:";
        orva3::type::Password password;
        if (fields[1].rfind(oldForm, 0) == 0) {
            password.encode(orva3::convert::HashSha256().toHexString(fields[1].substr(oldForm.size())));
        } else {
            password = AccountPassword::make(fields[1]);
        }
        account.setPassword(password);
        account.setStatus(orva3::UtilityNumber::stringToInt(fields[2]));
        account.setUserDir(fields[3]);
        account.setLoginDir(fields[4]);
        int id = 0;
        if (accounts.add(account, id) != 1) {
            std::fprintf(stderr, "OrvaFtpServerCoreDev: duplicate account %s\n", fields[0].c_str());
            return 2;
        }
    }
    AccessAccount writer;
    return writer.write(accountFile, accounts) ? 0 : 1;
}

// Standard input is watched only when closing it means something: a pipe,
// a socket or a terminal (not /dev/null, not a file).
bool stdinIsWatched()
{
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(STDIN_FILENO);
}

// The accounts ORVA_TEST_LIMITED_STORAGE names get storages without
// capabilities from now on.
void limitStorages()
{
    const char* named = std::getenv("ORVA_TEST_LIMITED_STORAGE");
    if (named == nullptr || *named == '\0') return;
    std::vector<std::string> names(1);
    for (const char* c = named; *c != '\0'; ++c) {
        if (*c == ',')
            names.emplace_back();
        else
            names.back() += *c;
    }
    AccountStorage::setWrapper([names](std::unique_ptr<orva3::storage::Storage> storage, const DataAccount& account) {
        for (const std::string& name : names)
            if (name == account.getName()) return std::unique_ptr<orva3::storage::Storage>(
                std::make_unique<orvatest::LimitedStorage>(std::move(storage)));
        return storage;
    });
}

// The Sessions page's disconnect, for every session.
void disconnectAll()
{
    OrvaFtpServer::SessionsView view = ftpServer->getSessions();
    for (orva3::session::Session* session : view) session->disconnect();
}

// Blocks until a stop signal arrives or standard input reaches its end;
// SIGUSR1 on the way forces the sessions off.
void waitForStop(int signals)
{
    const bool watchStdin = stdinIsWatched();
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int count = poll(fds, watchStdin ? 2 : 1, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info {};
            if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
            if (info.ssi_signo != SIGUSR1) return;
            disconnectAll();
            continue;
        }
        if (watchStdin && fds[1].revents != 0) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 && !(n < 0 && errno == EINTR)) return;
        }
    }
}

int serve()
{
    // Blocked before any thread exists, so every server thread inherits the
    // mask and the signals reach only the descriptor below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("OrvaFtpServerCoreDev: signalfd");
        return 1;
    }

    if (initializeServer(nullptr) != 1) {
        close(signals);
        return 3;
    }
    limitStorages();
    // The Control page's start.
    ftpServer->setRootDir(dataConfig.getRootDir());
    ftpServer->setPort(dataConfig.getPort());
    ftpServer->setSessionTimeout(dataConfig.getControlTimeout() * 1000);
    ftpServer->setDataTimeout(dataConfig.getDataTimeout() * 1000);
    ftpServer->setMaxSessions(dataConfig.getUserNumber());
    ftpServer->applyNetwork(dataNetwork);
    // SFTP beside FTP when sftp.xml gives it a port (nothing otherwise).
    SftpListening::prepare(*ftpServer, dataConfig.getDataDir());
    int status = 0;
    std::string tlsRefused;
    const bool tlsPrepared = UtilityTls::prepareServer(dataTls, *ftpServer, tlsRefused);
    // WebDAV on the HTTPS port when web.xml gives it one (TLS's pair).
    if (tlsPrepared) WebListening::prepare(*ftpServer);
    if (!tlsPrepared) {
        std::fprintf(stderr, "OrvaFtpServerCoreDev: TLS refused: %s\n", tlsRefused.c_str());
        status = 1;
    } else if (ftpServer->start() != 1) {
        std::fprintf(stderr, "OrvaFtpServerCoreDev: cannot listen on port %d\n",
                     dataConfig.getPort());
        status = 1;
    } else {
        SftpListening::report(*ftpServer);
        WebListening::report(*ftpServer);
        serverStateText = SERVER_STATE_RUNNING;
        std::printf("OrvaFtpServerCoreDev listening on port %d\n", dataConfig.getPort());
        std::fflush(stdout);
        waitForStop(signals);
        // Left running, as the program leaves it when a signal closes its
        // window: finalizeServer stops and records it.
    }
    finalizeServer();
    close(signals);
    return status;
}

int readLog(const char* logPath, const char* dataPath)
{
    std::string logFile;
    std::string dataDir;
    if (!win32::fromLinuxPath(logPath, logFile) || !win32::fromLinuxPath(dataPath, dataDir)) {
        std::fprintf(stderr, "OrvaFtpServerCoreDev: a path has no Win32 form\n");
        return 2;
    }
    DataLogSettings settings;
    AccessSettings settingsReader;
    settingsReader.read(dataDir + settings.getFile().path, settings);
    AccessLog reader;
    reader.setUtf8Expected(settings.isLogUtf8());
    for (const DataLog& record : reader.read(logFile)) std::cout << record.getCode() << ' ' << record.getMessage() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--write-accounts") return writeAccounts(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--read-log") return readLog(argv[2], argv[3]);
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: OrvaFtpServerCoreDev (from a bin folder)\n"
                     "       OrvaFtpServerCoreDev --write-accounts ACCOUNT_XML KEY_FILE < accounts\n"
                     "       OrvaFtpServerCoreDev --read-log LOG_FILE DATA_DIR\n");
        return 2;
    }
    return serve();
}
