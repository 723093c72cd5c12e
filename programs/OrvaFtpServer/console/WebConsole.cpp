/*
 * Starts and stops the web console together with the admin API whose routes it serves.
 * startWithApi brings up the API first, because the console needs its route table, and stopWithApi
 * takes them down in the opposite order. A console that cannot start is logged and left out, while
 * the API keeps running.
 */
#include "WebConsole.h"

#include <memory>

#include "../api/AdminApi.h"
#include "../certificates/CertificateStore.h"
#include "../services/ProgramGlobals.h"
#include "../records/DataLock.h"
#include "ConsoleServer.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace WebConsole {

namespace {

const char* const SOURCE_NAME = "WebConsole";
constexpr int MESSAGE_LISTENING = 2000062;
constexpr int MESSAGE_NOT_LISTENING = 3000070;

// Set only once the server listens; null means there is no console to stop.
std::unique_ptr<ConsoleServer> running;

void writeLog(int code, const std::string& place, const std::string& reason, int line)
{
    if (!orva3::log::Logger::isEnabled(code)) return;
    orva3::type::PairList values;
    values.add("PLACE", place);
    if (code == MESSAGE_NOT_LISTENING) values.add("REASON", reason);
    orva3::log::Logger::output(code, values, SOURCE_NAME, "start", line);
}

void startConsole()
{
    DataNetwork network;
    DataTls tls;
    std::string dataDir;
    {
        DataLock::Guard guard(DataLock::get());
        network = dataNetwork;
        tls = dataTls;
        dataDir = dataConfig.getDataDir();
    }
    // Null routes mean no API to serve, so the console stays off without a log entry, as when it
    // is disabled.
    const ApiRoutes* routes = AdminApi::routes();
    if (!network.isConsoleEnabled() || routes == nullptr) return;
    const std::string address = network.getConsoleAddress();
    const std::string place = "https://" + (address.empty() ? std::string("*") : address) + ":" +
                              std::to_string(network.getConsolePort()) + "/";
    // The certificate store's pair (taken now when the FTP server has not
    // yet taken it), which every later renewal replaces.
    std::string reason;
    // Tried before listening, so a bad pair is reported at start and not first at a client's
    // handshake.
    if (CertificateStore::global().hold(tls, reason) == nullptr) {
        writeLog(MESSAGE_NOT_LISTENING, place, "the TLS certificate or key does not load: " + reason, __LINE__);
        return;
    }
    auto server = std::make_unique<ConsoleServer>(*routes);
    if (!server->start(address, network.getConsolePort(), dataDir, reason)) {
        writeLog(MESSAGE_NOT_LISTENING, place, reason, __LINE__);
        return;
    }
    writeLog(MESSAGE_LISTENING, place, "", __LINE__);
    running = std::move(server);
}

}  // namespace

void startWithApi(const std::string& mode)
{
    AdminApi::start(mode);
    startConsole();
}

void stopWithApi()
{
    // The console goes first, since its server keeps a reference to the API's routes and its
    // requests may still be using them.
    if (running != nullptr) {
        running->stop();
        running.reset();
    }
    AdminApi::stop();
}

}  // namespace WebConsole
