// GET /status: what runs, since when, as which node, on which listeners
// (SFTP's with its host keys), with how many sessions, whether it takes new
// ones (and why not), on which store (reached or not, and why; its schema's
// version beside the program's) and with what TLS (the certificate every TLS
// listener presents, from the certificate store, with the days left before
// its end). Paths are Linux paths.
#include <win32/path.h>
#include <win32/time.h>

#include <ctime>

#include "../certificates/CertificateExpiry.h"
#include "../certificates/CertificateStore.h"
#include "../services/NodeName.h"
#include "../services/NodeReadiness.h"
#include "../store/StoreSchema.h"
#include "../server/OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "../services/SessionSnapshots.h"
#include "../services/StoreFollower.h"
#include "../records/DataLock.h"
#include "../server/SftpListening.h"
#include "ApiRouteTable.h"

namespace {

nlohmann::json listenersJson()
{
    nlohmann::json listeners = nlohmann::json::array();
    if (ftpServer == nullptr || ftpServer->getState() != orva3::net::SocketServer::STATE_RUNNING) return listeners;
    listeners.push_back({{"name", "ftp"}, {"port", ftpServer->getPort()}});
    const char* const implicitTls = OrvaFtpServer::LISTENER_IMPLICIT;
    if (ftpServer->isListening(implicitTls))
        listeners.push_back({{"name", implicitTls}, {"port", ftpServer->getListenerPort(implicitTls)}});
    if (ftpServer->isListening(OrvaFtpServer::LISTENER_SFTP)) {
        // SFTP's host keys, as a client's first connection shows them.
        nlohmann::json keys = nlohmann::json::array();
        for (const SftpHostKeys::Key& key : SftpListening::hostKeys())
            keys.push_back({{"type", key.facts.type}, {"fingerprint", key.facts.fingerprint}});
        listeners.push_back({{"name", OrvaFtpServer::LISTENER_SFTP},
                             {"port", ftpServer->getListenerPort(OrvaFtpServer::LISTENER_SFTP)},
                             {"host_keys", keys}});
    }
    // HTTPS: WebDAV, the web client and share links.
    if (ftpServer->isListening(OrvaFtpServer::LISTENER_WEB))
        listeners.push_back({{"name", OrvaFtpServer::LISTENER_WEB},
                             {"port", ftpServer->getListenerPort(OrvaFtpServer::LISTENER_WEB)}});
    return listeners;
}

// What the certificate store holds, with the days left before its end
// (expiring: fewer than CertificateExpiry::WARNING_DAYS); null while it
// holds nothing.
nlohmann::json certificateJson()
{
    const std::shared_ptr<const CertificatePair> pair = CertificateStore::global().current();
    if (pair == nullptr) return nullptr;
    const orva3::net::TlsCertificate::Info& info = pair->info();
    const CertificateExpiry::Facts expiry = CertificateExpiry::of(info, static_cast<long long>(std::time(nullptr)));
    return {{"subject", apiText(info.subject)},
            {"issuer", apiText(info.issuer)},
            {"not_after", apiText(info.notAfter)},
            {"not_after_seconds", expiry.notAfter},
            {"days_left", expiry.daysLeft},
            {"expiring", expiry.warning},
            {"warning_days", CertificateExpiry::WARNING_DAYS},
            {"fingerprint", info.fingerprint}};
}

ApiResponse status(ApiContext& context)
{
    const unsigned long long uptime = (GetTickCount64() - context.started) / 1000;
    DataSessionList sessions;
    context.sessions->list(sessions);
    std::size_t accounts = 0;
    std::size_t rules = 0;
    DataTls tls;
    std::string dataDir;
    {
        DataLock::Guard guard(DataLock::get());
        accounts = dataAccountList.getList().size();
        rules = dataFailureList.getList().size();
        tls = dataTls;
        dataDir = dataConfig.getDataDir();
    }
    const bool running = ftpServer != nullptr && ftpServer->getState() == orva3::net::SocketServer::STATE_RUNNING;
    // The Linux path is UTF-8 already.
    std::string linuxDataDir;
    if (!win32::toLinuxPath(dataDir, linuxDataDir)) linuxDataDir = apiText(dataDir);
    nlohmann::json store = {{"kind", "files"}, {"data_dir", linuxDataDir}, {"accounts", accounts}, {"rules", rules}};
    const std::string node = StoreFollower::node();
    if (!node.empty()) {
        // The accounts and rules are what this server read from the store last.
        const std::string refusal = StoreFollower::editRefusal();
        store["kind"] = "postgresql";
        store["node"] = apiText(node);
        store["reachable"] = refusal.empty();
        if (!refusal.empty()) store["reason"] = apiText(refusal);
        store["schema"] = {{"store", StoreFollower::storeSchema()}, {"program", StoreSchema::own()}};
    }
    // What a balancer's health check sees: a 421 greeting with the reason.
    const std::string notReady = NodeReadiness::reason();
    nlohmann::json answer = {{"version", ORVA_VERSION},
              {"mode", context.mode},
              {"node", apiText(NodeName::current())},
              {"state", running ? "running" : "stopped"},
              {"ready", running && notReady.empty()},
              {"uptime_seconds", uptime},
              {"listeners", listenersJson()},
              {"sessions", sessions.getList().size()},
              {"store", store},
              {"tls",
               {{"offered", running && ftpServer->isTlsOffered()},
                {"enabled", tls.isEnabled()},
                {"require_login", tls.isRequireLogin()},
                {"require_data", tls.isRequireData()},
                {"certificate", certificateJson()}}}};
    if (!notReady.empty()) answer["not_ready"] = apiText(notReady);
    return ApiResponse::json(200, answer);
}

}  // namespace

void addStatusRoutes(ApiRoutes& routes, ApiContext& context)
{
    routes.add({"GET", "/status", [&context](const ApiRequest&) { return status(context); }});
}
