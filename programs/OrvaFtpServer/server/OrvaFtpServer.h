#pragma once
// The program's listening FTP server: the library's server whose sessions
// are ThreadOrvaFtpServer objects, each given the data time-out set here.
// Listening, the accept thread, the session list, the connection limit and
// the command time-out are the library's; so is the second port, which
// serves implicit FTPS here when the network settings enable it and TLS is
// offered (its sessions count towards the one connection limit and meet
// the same failure rules).
//
// Threads: the user-interface thread configures, starts, stops and destroys
// the server and looks at its sessions; the accept thread creates sessions
// and prunes ended ones under the session-list lock. A page that looks at the
// sessions holds a SessionsView: while it lives the server deletes no
// session, so the pointers it hands out stay valid. Keep a view short-lived
// (read, disconnect, drop it): new connections wait for it.
#include <memory>
#include <string>
#include <vector>

#include "../services/LiveSessions.h"
#include "orva3/ftp/ServerFtp.h"
#include "orva3/net/SessionNetwork.h"
#include "orva3/net/SpeedLimit.h"
#include "orva3/net/TlsContext.h"
#include "orva3/session/Session.h"
#include "orva3/sftp/SshListener.h"
#include "orva3/webdav/WebListener.h"

class DataNetwork;

class OrvaFtpServer : public orva3::net::ServerFtp, public LiveSessions {
public:
    // The live sessions in accept order, as Sessions (whatever their
    // protocol), with the session-list lock held for the view's lifetime.
    using SessionsView = LiveSessions::View;

    OrvaFtpServer();
    // A running server is stopped completely first (every session ended).
    ~OrvaFtpServer() override;

    // A ThreadOrvaFtpServer on the connection with a copy of the root and
    // the data time-out; null when it cannot be made (the caller then closes
    // the connection).
    orva3::net::SocketServerThread* createSession(orva3::net::SocketTcp* connection) override;
    // The listeners beside the main port (FtpMetrics' names): the implicit
    // FTPS port, whose sessions begin with TLS before the greeting, and the
    // SFTP port, whose sessions are ThreadOrvaSftpServer objects.
    static const char* const LISTENER_IMPLICIT;  // "ftps-implicit"
    static const char* const LISTENER_SFTP;      // "sftp"
    // The HTTPS port (WebDAV), whose sessions are ThreadOrvaWebServer
    // objects.
    static const char* const LISTENER_WEB;  // "web"
    // SFTP from the next start on: its listener (host keys, methods,
    // ciphers), port and address (empty: the listen address); a null
    // listener or port 0: no SFTP. Running sessions keep their listener.
    OrvaFtpServer* setSftp(std::shared_ptr<const orva3::sftp::SshListener> listener, int port, std::string address);
    // HTTPS from the next start on, as setSftp: its listener (the prefix,
    // the certificate store's callbacks), port and address.
    OrvaFtpServer* setWeb(std::shared_ptr<const orva3::webdav::WebListener> listener, int port, std::string address);
    // The library's start, with the implicit FTPS port beside the main one
    // when the network settings enable it and TLS is offered; a port that
    // is not served is logged with the reason, and the main one serves on.
    int start() override;

    // For sessions created from now on; negative: no data time-out.
    OrvaFtpServer* setDataTimeout(int milliseconds);
    int getDataTimeout() const;
    // TLS for sessions created from now on (null: none); see
    // ServerFtpThread::setTls. Set before start, and by the reload while
    // the server runs: open sessions keep the context they were given.
    OrvaFtpServer* setTls(std::shared_ptr<const orva3::net::TlsContext> context, bool requireLogin,
                          bool requireData);
    bool isTlsOffered();
    // The network settings for sessions created from now on (passive
    // ports and address, names on the wire, the trusted proxies); the
    // speed limits, shared by every session, hold for the transfers that
    // start afterwards; the listen address waits for the next start.
    OrvaFtpServer* applyNetwork(const DataNetwork& settings);
    const std::shared_ptr<orva3::net::SpeedLimit>& getSpeedLimit() const;

    // Drops ended sessions; the number left.
    int pruneSessions();
    // The live sessions, held (see SessionsView).
    using LiveSessions::getSessions;
    // "ftp 21, ftps-implicit 990, sftp 2222, web 8443" while it runs.
    std::string listening() override;

    // The Control page's stop: every session forced off, then the accept
    // thread woken and waited for (it ends the sessions that remain).
    void stopServer();

protected:
    void lockList() override { lockSessions(); }
    void unlockList() override { unlockSessions(); }
    std::vector<orva3::session::Session*> listLocked() override;

private:
    int dataTimeout;
    std::shared_ptr<const orva3::net::TlsContext> tlsContext;
    bool tlsRequiredForLogin;
    bool tlsRequiredForData;
    orva3::net::SessionNetwork network;
    bool implicitTlsEnabled;
    int implicitTlsPort;
    // The listen address the next start takes.
    std::string listenAddress;
    // SFTP's listener and where it listens from the next start.
    std::shared_ptr<const orva3::sftp::SshListener> sftpListener;
    int sftpPort = 0;
    std::string sftpAddress;
    // HTTPS's listener and where it listens from the next start.
    std::shared_ptr<const orva3::webdav::WebListener> webListener;
    int webPort = 0;
    std::string webAddress;

    // A session of either FTP port; null when it cannot be made.
    orva3::net::SocketServerThread* makeSession(orva3::net::SocketTcp* connection, bool implicitTls);
    // An SFTP session: a banned address is closed here, before the key
    // exchange.
    orva3::net::SocketServerThread* makeSftpSession(orva3::net::SocketTcp* connection);
    // A WebDAV session: a banned address is closed here, before the TLS
    // handshake.
    orva3::net::SocketServerThread* makeWebSession(orva3::net::SocketTcp* connection);
    std::shared_ptr<orva3::net::SpeedLimit> speedLimit;
};

// Created by the main initialisation, deleted by the shutdown; the
// process's live sessions (LiveSessions::running) while it exists.
extern OrvaFtpServer* ftpServer;
