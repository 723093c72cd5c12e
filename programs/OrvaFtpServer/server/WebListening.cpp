/*
 * Sets up the HTTPS port in two steps around the server's start. prepare clears what was set
 * before and, when the web is enabled and the certificate store can hold a pair, hands the server
 * a new listener with its port and address. report has to follow the start: it takes port 0 as
 * nothing to report, otherwise logs either the served port or the reason it did not open. Both
 * steps send their refusals through notServed, and neither returns a result to the caller.
 */
#include "WebListening.h"

#include <memory>

#include "../certificates/CertificateStore.h"
#include "../certificates/HttpsCertificates.h"
#include "../ftp/ImplicitTlsLog.h"
#include "../web/WebClientPages.h"
#include "../services/ProgramGlobals.h"
#include "OrvaFtpServer.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"
#include "orva3/webdav/WebListener.h"

namespace {

const char* const SOURCE_NAME = "WebListening";

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

void notServed(int port, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("PORT", std::to_string(port));
    values.add("REASON", reason);
    writeLog(3000150, values, "WebListening::notServed", __LINE__);
}

}  // namespace

namespace WebListening {

const char* const DAV_PREFIX = "/dav";

void prepare(OrvaFtpServer& server)
{
    const DataWeb settings = dataWeb;
    // Cleared before the two early returns, so a start without HTTPS does not go on with an
    // earlier start's listener.
    server.setWeb(nullptr, 0, std::string());
    if (!settings.isEnabled()) return;
    // The one certificate store's pair, as every TLS listener's.
    const DataTls tls = dataTls;
    std::string reason;
    // Only the presence of a pair is tested here; the listener itself asks for certificates
    // through the callback set below.
    if (CertificateStore::global().hold(tls, reason) == nullptr) {
        notServed(settings.getPort(), reason);
        return;
    }
    auto listener = std::make_shared<orva3::webdav::WebListener>();
    listener->prefix = DAV_PREFIX;
    listener->realm = "ORVA WebDAV";
    listener->clientPrefix = WebClientPages::PREFIX;
    listener->clientPage = &WebClientPages::find;
    listener->sharePrefix = WebClientPages::SHARE_PREFIX;
    listener->certificate = &HttpsCertificates::retrieve;
    listener->connectionNotified = &HttpsCertificates::connectionNotified;
    server.setWeb(std::move(listener), settings.getPort(), settings.getAddress());
}

void report(OrvaFtpServer& server)
{
    const int port = server.getListenerPort(OrvaFtpServer::LISTENER_WEB);
    if (port == 0) return;
    if (!server.isListening(OrvaFtpServer::LISTENER_WEB)) {
        notServed(port, ImplicitTlsLog::listenFailure(server.getListenerStartError(OrvaFtpServer::LISTENER_WEB)));
        return;
    }
    orva3::type::PairList values;
    values.add("PORT", std::to_string(port));
    values.add("PREFIX", DAV_PREFIX);
    writeLog(2000150, values, "WebListening::report", __LINE__);
}

}  // namespace WebListening
