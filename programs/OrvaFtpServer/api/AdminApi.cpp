#include "AdminApi.h"

#include <signal.h>
#include <unistd.h>

#include <memory>

#include <win32/path.h>
#include <win32/time.h>

#include "../certificates/CertificateStore.h"
#include "../services/ProgramGlobals.h"
#include "../services/StoreFollower.h"
#include "../records/DataLock.h"
#include "../records/ServerRunFile.h"
#include "ApiHolder.h"
#include "ApiRouteTable.h"
#include "ApiServer.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace AdminApi {

const char* const SOCKET_FILE = "\\dat\\orva-ftpd-api.sock";

namespace {

const char* const SOURCE_NAME = "AdminApi";
constexpr int MESSAGE_LISTENING = 2000062;
constexpr int MESSAGE_NOT_LISTENING = 3000070;

// What the running API holds, made at start and gone at stop.
struct Running {
    StoreSessionDirectory sessions;
    ApiContext context;
    ApiRoutes routes;
    ApiServer server {routes};
};
std::unique_ptr<Running> running;

void writeLog(int code, const std::string& place, const std::string& reason, int line)
{
    if (!orva3::log::Logger::isEnabled(code)) return;
    orva3::type::PairList values;
    values.add("PLACE", place);
    if (code == MESSAGE_NOT_LISTENING) values.add("REASON", reason);
    orva3::log::Logger::output(code, values, SOURCE_NAME, "start", line);
}


// The TCP listener, when the network settings ask for it: TLS with the
// certificate store's pair, the token's hash from the settings.
void startTcp(ApiServer& server)
{
    DataNetwork network;
    DataTls tls;
    {
        DataLock::Guard guard(DataLock::get());
        network = dataNetwork;
        tls = dataTls;
    }
    if (!network.isApiTcpEnabled()) return;
    const std::string address = network.getApiTcpAddress();
    const std::string place = "https://" + (address.empty() ? std::string("*") : address) + ":" +
                              std::to_string(network.getApiTcpPort());
    // The certificate store's pair (taken now when nothing has taken it
    // yet), which every later renewal replaces.
    std::string reason;
    if (CertificateStore::global().hold(tls, reason) == nullptr) {
        writeLog(MESSAGE_NOT_LISTENING, place, "the TLS certificate or key does not load: " + reason, __LINE__);
        return;
    }
    if (!server.startTcp(address, network.getApiTcpPort(), network.getApiTokenHash(), reason)) {
        writeLog(MESSAGE_NOT_LISTENING, place, reason, __LINE__);
        return;
    }
    writeLog(MESSAGE_LISTENING, place, "", __LINE__);
}

ApiResponse reloadService()
{
    // The service reads SIGHUP on its own thread and reloads there, as
    // systemctl reload asks it to; C2000040 or C3000040 says how it went.
    if (kill(getpid(), SIGHUP) != 0) return ApiResponse::error(500, "the reload could not be asked for");
    return ApiResponse::json(202, {{"reload", "requested"}});
}

}  // namespace

void start(const std::string& mode)
{
    stop();
    ApiHolder::install();
    auto made = std::make_unique<Running>();
    made->context.mode = mode;
    made->context.started = GetTickCount64();
    made->context.sessions = &made->sessions;
    made->context.editRefusal = StoreFollower::editRefusal;
    if (mode == ServerRunFile::MODE_SERVICE) made->context.reload = reloadService;
    addAllRoutes(made->routes, made->context);
    const std::string place = dataConfig.getDataDir() + SOCKET_FILE;
    std::string linuxPath;
    std::string reason;
    if (!win32::toLinuxPath(place, linuxPath)) {
        writeLog(MESSAGE_NOT_LISTENING, place, "no Linux path", __LINE__);
        return;
    }
    if (!made->server.startUnix(linuxPath, reason)) {
        writeLog(MESSAGE_NOT_LISTENING, place, reason, __LINE__);
        return;
    }
    writeLog(MESSAGE_LISTENING, place, "", __LINE__);
    startTcp(made->server);
    running = std::move(made);
}

const ApiRoutes* routes()
{
    return running != nullptr ? &running->routes : nullptr;
}

void stop()
{
    if (running == nullptr) return;
    running->server.stop();
    running.reset();
}

}  // namespace AdminApi
