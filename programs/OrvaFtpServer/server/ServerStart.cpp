#include "ServerStart.h"

#include "../defender/DefenderSetup.h"
#include "../events/EventSetup.h"
#include "../login/LdapAccountDirectory.h"
#include "../records/DataLock.h"
#include "orva3/session/Events.h"
#include "../records/DataConfig.h"
#include "../records/VerifiedPasswords.h"
#include "SftpListening.h"
#include "WebListening.h"
#include "../services/LogLevel.h"
#include "../services/NodeName.h"
#include "OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "../services/RecordBound.h"
#include "../services/StoreFollower.h"
#include "../services/UploadSweeper.h"
#include "UtilityTls.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "ServerStart";
constexpr int MESSAGE_STARTED = 2000018;
constexpr int MESSAGE_STOPPED = 2000019;
constexpr int MESSAGE_START_FAILED = 4000003;
constexpr int MESSAGE_START_ABANDONED = 4000008;

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

orva3::type::PairList portValues(int port)
{
    orva3::type::PairList values;
    values.add("PORT", orva3::UtilityNumber::intToString(port, orva3::define::DefineString::NUMBER_NORMAL));
    values.add("NODE", NodeName::current());
    return values;
}

// A directory of accounts asked in the clear, as the settings allow: said
// at every start, since its passwords cross the network readable.
void reportPlainDirectory()
{
    DataLdap settings;
    {
        DataLock::Guard guard(DataLock::get());
        settings = dataLdap;
    }
    std::string servers;
    for (const std::string& server : LdapAccountDirectory::plainServers(settings))
        servers += (servers.empty() ? "" : ", ") + server;
    if (servers.empty()) return;
    orva3::type::PairList values;
    values.add("SERVERS", servers);
    writeLog(3000762, values, "start", __LINE__);
}

}  // namespace

ServerStart::Outcome ServerStart::start(OrvaFtpServer& server, bool service)
{
    const DataConfig settings = dataConfig;
    const int port = settings.getPort();
    if (!orva3::UtilityFile::isDirectory(settings.getRootDir())) {
        orva3::type::PairList reason;
        reason.add("REASON", "ルートディレクトリが存在しません。 path=[" + settings.getRootDir() + "]");
        writeLog(MESSAGE_START_ABANDONED, reason, "start", __LINE__);
        writeLog(MESSAGE_START_FAILED, portValues(port), "start", __LINE__);
        return {Result::ROOT_MISSING, port, {}};
    }
    // TLS first: a server that was told to require it never runs without.
    std::string tlsRefused;
    if (!UtilityTls::prepareServer(dataTls, server, tlsRefused)) return {Result::TLS_REFUSED, port, tlsRefused};
    // The port only here: a running server keeps the socket it listens on.
    server.setPort(port);
    applyToSessions(server);
    NodeName::take(dataNetwork, port);
    // A store's accounts are read before the first client comes; a second
    // server of this node's name never serves beside the first.
    const std::string refused = StoreFollower::startIfStored(service);
    if (!refused.empty()) {
        orva3::type::PairList reason;
        reason.add("REASON", refused);
        writeLog(MESSAGE_START_ABANDONED, reason, "start", __LINE__);
        writeLog(MESSAGE_START_FAILED, portValues(port), "start", __LINE__);
        return {Result::NODE_TAKEN, port, refused};
    }
    // Events name the node as the store, status and /metrics do.
    orva3::session::Events::setNode(EventSetup::nodeName());
    EventSetup::followSite();
    // SFTP beside FTP when its port is set; without it FTP serves alone.
    SftpListening::prepare(server, settings.getDataDir());
    // HTTPS (WebDAV) beside them when its port is set.
    WebListening::prepare(server);
    if (server.start() != 1) {
        writeLog(MESSAGE_START_FAILED, portValues(port), "start", __LINE__);
        return {Result::NOT_LISTENING, port, {}};
    }
    SftpListening::report(server);
    WebListening::report(server);
    reportPlainDirectory();
    // The multipart uploads a killed run of this node left in its stores
    // are aborted behind the start, never holding it up.
    UploadSweeper::start(settings.getDataDir());
    serverStateText = SERVER_STATE_RUNNING;
    writeLog(MESSAGE_STARTED, portValues(port), "start", __LINE__);
    return {Result::STARTED, port, {}};
}

void ServerStart::stop(OrvaFtpServer& server)
{
    UploadSweeper::stop();
    // Every session is forced off before the listening socket closes.
    server.stopServer();
    serverStateText = SERVER_STATE_STOPPED;
    writeLog(MESSAGE_STOPPED, orva3::type::PairList(), "stop", __LINE__);
}

void ServerStart::applyToSessions(OrvaFtpServer& server)
{
    const DataConfig settings = dataConfig;
    server.setRootDir(settings.getRootDir());
    server.setSessionTimeout(DataConfig::toMilliseconds(settings.getControlTimeout()));
    server.setDataTimeout(DataConfig::toMilliseconds(settings.getDataTimeout()));
    server.setMaxSessions(settings.getUserNumber());
    server.applyNetwork(dataNetwork);
}

void ServerStart::applyToProcess(const std::string& dataDir)
{
    applyLogSettings();
    applyDefender(dataDir);
    // Metrics, the transfer log and the hooks file's hooks take events.
    EventSetup::apply(dataDir);
}

void ServerStart::applyLogSettings()
{
    const DataLogSettings logSettings = dataLogSettings;
    LogLevel::apply(logSettings);
    // The bounds on what clients may write take effect at once; the log
    // files' sizes wait for the next start, when the files are opened.
    RecordBound::global().setPerSecond(logSettings.getRecordsPerSecond());
    VerifiedPasswords::global().configure(logSettings.getVerifiedPasswords(), logSettings.getVerifiedSeconds());
}

void ServerStart::applyDefender(const std::string& dataDir)
{
    // The defender's settings and the ban list (orva-ftpd-admin edits it in
    // the data folder while no server runs).
    DefenderSetup::apply(dataDir, dataDefender);
}

bool ServerStart::reloadTls(OrvaFtpServer& server)
{
    // A new certificate, key or requirement is taken by the next session;
    // turning TLS off waits for the next start.
    const DataTls tls = dataTls;
    const bool offWaits = server.isTlsOffered() && !tls.isEnabled();
    UtilityTls::reloadServer(tls, server);
    return offWaits;
}
