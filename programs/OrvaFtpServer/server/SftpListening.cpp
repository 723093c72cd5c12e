/*
 * Sets up the SFTP listener from the settings and records how its start went. prepare has to run
 * before the server opens its listeners, since it hands over the configured listener, port and
 * address; report runs afterwards and asks the server whether that port listens. The host keys
 * prepare read are kept under a lock, from which report and other callers take them through
 * hostKeys. A failure is logged and leaves the server without an SFTP listener, but is not
 * returned to the caller.
 */
#include "SftpListening.h"

#include <memory>
#include <mutex>

#include "../ftp/ImplicitTlsLog.h"
#include "OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "SftpHostKeys.h"
#include "orva3/log/Logger.h"
#include "orva3/sftp/SshListener.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "SftpListening";

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

void notServed(int port, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("PORT", std::to_string(port));
    values.add("REASON", reason);
    writeLog(3000140, values, "SftpListening::notServed", __LINE__);
}

// The keys the last prepare read, for the start's record and the status.
std::mutex keysLock;
// Guarded by keysLock; filled only once the listener has accepted its configuration, so a refused
// start leaves it empty.
std::vector<SftpHostKeys::Key> preparedKeys;

}  // namespace

namespace SftpListening {

void prepare(OrvaFtpServer& server, const std::string& dataDir)
{
    // One copy for the whole preparation, so every step below works from the same settings.
    const DataSftp settings = dataSftp;
    // The previous listener and keys are dropped first, so that each early return below leaves
    // SFTP off instead of keeping an earlier start's state.
    server.setSftp(nullptr, 0, std::string());
    {
        std::lock_guard<std::mutex> guard(keysLock);
        preparedKeys.clear();
    }
    if (!settings.isEnabled()) return;
    std::vector<SftpHostKeys::Key> keys;
    std::string reason;
    if (!SftpHostKeys::prepare(settings.getHostKeyFiles(dataDir), true, keys, reason)) {
        notServed(settings.getPort(), reason);
        return;
    }
    for (const SftpHostKeys::Key& key : keys) {
        // Only keys made by this call get a record; keys that were already there appear in
        // report's record instead.
        if (!key.made) continue;
        orva3::type::PairList values;
        values.add("FILE", key.file);
        values.add("TYPE", key.facts.type);
        values.add("FINGERPRINT", key.facts.fingerprint);
        writeLog(2000141, values, "SftpListening::prepare", __LINE__);
    }
    orva3::sftp::SshListener::Settings listening;
    for (const SftpHostKeys::Key& key : keys) listening.hostKeyFiles.push_back(key.file);
    listening.ciphers = settings.getCiphers();
    listening.password = settings.allowsPassword();
    listening.publicKey = settings.allowsKey();
    auto listener = std::make_shared<orva3::sftp::SshListener>();
    if (!listener->configure(listening, reason)) {
        notServed(settings.getPort(), reason);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(keysLock);
        preparedKeys = keys;
    }
    server.setSftp(std::move(listener), settings.getPort(), settings.getAddress());
}

void report(OrvaFtpServer& server)
{
    const int port = server.getListenerPort(OrvaFtpServer::LISTENER_SFTP);
    // Port 0 is what prepare sets when SFTP is off or was refused. A refusal has its record
    // already, so nothing is written twice.
    if (port == 0) return;
    if (!server.isListening(OrvaFtpServer::LISTENER_SFTP)) {
        notServed(port, ImplicitTlsLog::listenFailure(server.getListenerStartError(OrvaFtpServer::LISTENER_SFTP)));
        return;
    }
    orva3::type::PairList values;
    values.add("PORT", std::to_string(port));
    values.add("KEYS", SftpHostKeys::shown(hostKeys()));
    writeLog(2000140, values, "SftpListening::report", __LINE__);
}

std::vector<SftpHostKeys::Key> hostKeys()
{
    // The copy is made under the lock, so the caller can use the list while another prepare
    // replaces it.
    std::lock_guard<std::mutex> guard(keysLock);
    return preparedKeys;
}

}  // namespace SftpListening
