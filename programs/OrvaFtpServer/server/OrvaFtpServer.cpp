#include "OrvaFtpServer.h"

#include <new>

#include "DescriptorLimit.h"
#include "../ftp/ImplicitTlsLog.h"
#include "../ftp/ThreadOrvaFtpServer.h"
#include "../defender/Defender.h"
#include "../events/ConnectionRefusals.h"
#include "../metrics/FtpMetrics.h"
#include "../records/DataNetwork.h"
#include "../sftp/ThreadOrvaSftpServer.h"
#include "../web/ThreadOrvaWebServer.h"

OrvaFtpServer* ftpServer = nullptr;

// As FtpMetrics and the SFTP engine name them.
const char* const OrvaFtpServer::LISTENER_IMPLICIT = "ftps-implicit";
const char* const OrvaFtpServer::LISTENER_SFTP = "sftp";
const char* const OrvaFtpServer::LISTENER_WEB = "web";

std::vector<orva3::session::Session*> OrvaFtpServer::listLocked()
{
    std::vector<orva3::session::Session*> sessions;
    for (orva3::net::SocketServerThread* session : orva3::net::SocketServer::getSessions()) {
        // Whatever its protocol, every session of this server is a Session.
        auto* live = dynamic_cast<orva3::session::Session*>(session);
        if (live != nullptr) sessions.push_back(live);
    }
    return sessions;
}

std::string OrvaFtpServer::listening()
{
    if (getState() != orva3::net::SocketServer::STATE_RUNNING) return {};
    std::string text = "ftp " + std::to_string(getPort());
    for (const char* name : {LISTENER_IMPLICIT, LISTENER_SFTP, LISTENER_WEB})
        if (isListening(name)) text += std::string(", ") + name + " " + std::to_string(getListenerPort(name));
    return text;
}

OrvaFtpServer::OrvaFtpServer()
    : dataTimeout(orva3::net::ServerFtpThread::DEFAULT_DATA_TIMEOUT),
      tlsRequiredForLogin(false),
      tlsRequiredForData(false),
      implicitTlsEnabled(false),
      implicitTlsPort(0),
      speedLimit(std::make_shared<orva3::net::SpeedLimit>())
{
    network.speedLimit = speedLimit;
    addListener(LISTENER_IMPLICIT, [this](orva3::net::SocketTcp* connection) { return makeSession(connection, true); });
    addListener(LISTENER_SFTP, [this](orva3::net::SocketTcp* connection) { return makeSftpSession(connection); });
    addListener(LISTENER_WEB, [this](orva3::net::SocketTcp* connection) { return makeWebSession(connection); });
}

OrvaFtpServer::~OrvaFtpServer()
{
    // The sessions are ours: end them while this part still exists.
    shutdown();
}

orva3::net::SocketServerThread* OrvaFtpServer::createSession(orva3::net::SocketTcp* connection)
{
    return makeSession(connection, false);
}

orva3::net::SocketServerThread* OrvaFtpServer::makeSession(orva3::net::SocketTcp* connection, bool implicitTls)
{
    // A banned address is refused here, before a greeting, a session
    // thread or a handshake, and without a record (its ban has one), but
    // with its refused event. A balancer's connection is the client's its
    // header names: the session asks when it knows, and the balancer itself
    // is never refused.
    const bool fromProxy = connection != nullptr && network.isTrustedProxy(connection->getPeerAddress());
    if (connection != nullptr && !fromProxy && !Defender::global().admit(connection->getPeerAddress())) {
        ConnectionRefusals::atAccept("ftp", implicitTls ? FtpMetrics::LISTENER_IMPLICIT : FtpMetrics::LISTENER_MAIN,
                                     FtpMetrics::REFUSED_BANNED, *connection);
        return nullptr;
    }
    ThreadOrvaFtpServer* session = new (std::nothrow) ThreadOrvaFtpServer(connection, rootDir);
    // Null: the accept loop closes the connection and goes on.
    if (session == nullptr) return nullptr;
    session->setDataTimeout(dataTimeout);
    session->setTls(tlsContext, tlsRequiredForLogin, tlsRequiredForData);
    orva3::net::SessionNetwork settings = network;
    settings.implicitTls = implicitTls;
    session->setNetwork(std::move(settings));
    if (connection != nullptr && !fromProxy) session->countPeerAtAccept();
    return session;
}

orva3::net::SocketServerThread* OrvaFtpServer::makeSftpSession(orva3::net::SocketTcp* connection)
{
    // As at the FTP ports: a banned address gets no session, thread or key
    // exchange; a balancer's client is asked once its header names it.
    const bool fromProxy = connection != nullptr && network.isTrustedProxy(connection->getPeerAddress());
    if (connection != nullptr && !fromProxy && !Defender::global().admit(connection->getPeerAddress())) {
        ConnectionRefusals::atAccept("sftp", ThreadOrvaSftpServer::LISTENER, FtpMetrics::REFUSED_BANNED, *connection);
        return nullptr;
    }
    auto* session = new (std::nothrow) ThreadOrvaSftpServer(connection, sftpListener);
    if (session == nullptr) return nullptr;
    session->setNetwork(network);
    if (connection != nullptr && !fromProxy) session->countPeerAtAccept();
    return session;
}

orva3::net::SocketServerThread* OrvaFtpServer::makeWebSession(orva3::net::SocketTcp* connection)
{
    // As at the FTP and SFTP ports: a banned address gets no session,
    // thread or handshake; a balancer's client is asked once its header
    // names it.
    const bool fromProxy = connection != nullptr && network.isTrustedProxy(connection->getPeerAddress());
    if (connection != nullptr && !fromProxy && !Defender::global().admit(connection->getPeerAddress())) {
        ConnectionRefusals::atAccept("webdav", LISTENER_WEB, FtpMetrics::REFUSED_BANNED, *connection);
        return nullptr;
    }
    if (webListener == nullptr) return nullptr;
    auto* session = new (std::nothrow) ThreadOrvaWebServer(connection, webListener);
    if (session == nullptr) return nullptr;
    session->setNetwork(network);
    if (connection != nullptr && !fromProxy) session->countPeerAtAccept();
    return session;
}

OrvaFtpServer* OrvaFtpServer::setWeb(std::shared_ptr<const orva3::webdav::WebListener> listener, int port,
                                     std::string address)
{
    // The accept thread reads the listener as it makes each session.
    lockSessions();
    webListener = std::move(listener);
    webPort = webListener != nullptr ? port : 0;
    webAddress = std::move(address);
    unlockSessions();
    return this;
}

OrvaFtpServer* OrvaFtpServer::setSftp(std::shared_ptr<const orva3::sftp::SshListener> listener, int port,
                                      std::string address)
{
    // The accept thread reads the listener as it makes each session.
    lockSessions();
    sftpListener = std::move(listener);
    sftpPort = sftpListener != nullptr ? port : 0;
    sftpAddress = std::move(address);
    unlockSessions();
    return this;
}

OrvaFtpServer* OrvaFtpServer::setDataTimeout(int milliseconds)
{
    // The service's reload sets it while the accept thread creates sessions
    // (under the session-list lock).
    lockSessions();
    dataTimeout = milliseconds;
    unlockSessions();
    return this;
}

int OrvaFtpServer::getDataTimeout() const
{
    return dataTimeout;
}

OrvaFtpServer* OrvaFtpServer::setTls(std::shared_ptr<const orva3::net::TlsContext> context, bool requireLogin,
                                     bool requireData)
{
    // The reload swaps it while the accept thread creates sessions (under
    // the session-list lock); a session keeps the context it was given.
    lockSessions();
    tlsContext = std::move(context);
    tlsRequiredForLogin = requireLogin;
    tlsRequiredForData = requireData;
    unlockSessions();
    return this;
}

OrvaFtpServer* OrvaFtpServer::applyNetwork(const DataNetwork& source)
{
    const DataNetwork settings(source);  // one consistent copy
    orva3::net::SessionNetwork next;
    next.passivePortFirst = settings.getPassivePortFirst();
    next.passivePortLast = settings.getPassivePortLast();
    next.passiveAddress = settings.getPassiveAddress();
    next.utf8Names = settings.isUtf8Names();
    next.speedLimit = speedLimit;
    const std::string trusted = settings.getProxyTrusted();
    if (!trusted.empty())
        next.proxy = std::make_shared<const orva3::net::ProxyTrust>(trusted, settings.isProxyRequired(),
                                                                    settings.getProxyHeaderSeconds() * 1000);
    // The passive listeners keep the address the ports were started on.
    next.listenAddress = getListenAddress();
    listenAddress = settings.getListenAddress();
    // Read by the next start only: the ports stay as they are while the
    // server runs, as the main one does.
    implicitTlsEnabled = settings.isImplicitTlsEnabled();
    implicitTlsPort = settings.getImplicitTlsPort();
    speedLimit->set(settings.getDownloadLimit(), settings.getUploadLimit(), settings.getServerLimit());
    // The accept thread copies it into each new session (under the
    // session-list lock).
    lockSessions();
    network = std::move(next);
    unlockSessions();
    return this;
}

const std::shared_ptr<orva3::net::SpeedLimit>& OrvaFtpServer::getSpeedLimit() const
{
    return speedLimit;
}

bool OrvaFtpServer::isTlsOffered()
{
    lockSessions();
    const bool offered = tlsContext != nullptr;
    unlockSessions();
    return offered;
}

int OrvaFtpServer::start()
{
    int second = 0;
    if (implicitTlsEnabled) {
        if (tlsContext == nullptr) {
            ImplicitTlsLog::notServed(implicitTlsPort, ImplicitTlsLog::REASON_NO_TLS);
        } else if (implicitTlsPort < 1 || implicitTlsPort > 65535) {
            ImplicitTlsLog::notServed(implicitTlsPort, ImplicitTlsLog::REASON_BAD_PORT);
        } else {
            second = implicitTlsPort;
        }
    }
    setListenerPort(LISTENER_IMPLICIT, second);
    setListenerPort(LISTENER_SFTP, sftpPort, sftpAddress);
    setListenerPort(LISTENER_WEB, webPort, webAddress);
    setListenAddress(listenAddress);
    lockSessions();
    network.listenAddress = listenAddress;
    unlockSessions();
    DescriptorLimit::raiseToHard();
    const int started = orva3::net::ServerFtp::start();
    if (started != 1 || second == 0) return started;
    if (isListening(LISTENER_IMPLICIT)) {
        ImplicitTlsLog::served(second);
    } else {
        ImplicitTlsLog::notServed(second, ImplicitTlsLog::listenFailure(getListenerStartError(LISTENER_IMPLICIT)));
    }
    return started;
}

int OrvaFtpServer::pruneSessions()
{
    return orva3::net::SocketServer::pruneSessions();
}

void OrvaFtpServer::stopServer()
{
    {
        SessionsView view = getSessions();
        for (orva3::session::Session* session : view) session->disconnect();
    }
    stop(-1);
}
