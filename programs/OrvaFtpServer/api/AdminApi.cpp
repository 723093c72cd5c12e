#include "AdminApi.h"

#include <signal.h>
#include <unistd.h>

#include <memory>

#include <win32/path.h>
#include <win32/time.h>

#include "../core/ProgramGlobals.h"
#include "../records/ServerRunFile.h"
#include "ApiRouteTable.h"
#include "ApiServer.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace AdminApi {

const char* const SOCKET_FILE = "\\dat\\orva-ftpd-api.sock";

namespace {

const char* const SOURCE_NAME = "AdminApi";
constexpr int MESSAGE_LISTENING = 2000062;
constexpr int MESSAGE_NOT_LISTENING = 3000060;

// What the running API holds, made at start and gone at stop.
struct Running {
    LocalSessionDirectory sessions;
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
    auto made = std::make_unique<Running>();
    made->context.mode = mode;
    made->context.started = GetTickCount64();
    made->context.sessions = &made->sessions;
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
    running = std::move(made);
}

void stop()
{
    if (running == nullptr) return;
    running->server.stop();
    running.reset();
}

}  // namespace AdminApi
