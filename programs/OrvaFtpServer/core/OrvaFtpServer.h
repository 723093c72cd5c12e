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

#include "orva3/net/ServerFtp.h"
#include "orva3/net/SessionNetwork.h"
#include "orva3/net/SpeedLimit.h"
#include "orva3/net/TlsContext.h"
#include "orva3/session/Session.h"
#include "orva3/sftp/SshListener.h"

class DataNetwork;

class OrvaFtpServer : public orva3::net::ServerFtp {
public:
    // The live sessions in accept order, as Sessions (whatever their
    // protocol), with the session-list lock held for the view's lifetime.
    class SessionsView {
    public:
        explicit SessionsView(OrvaFtpServer* server);
        SessionsView(SessionsView&& other) noexcept;
        ~SessionsView();
        SessionsView(const SessionsView&) = delete;
        SessionsView& operator=(const SessionsView&) = delete;
        SessionsView& operator=(SessionsView&&) = delete;

        const std::vector<orva3::session::Session*>& list() const;
        std::size_t size() const;
        orva3::session::Session* operator[](std::size_t index) const;
        std::vector<orva3::session::Session*>::const_iterator begin() const;
        std::vector<orva3::session::Session*>::const_iterator end() const;

    private:
        OrvaFtpServer* server;
        std::vector<orva3::session::Session*> sessions;
    };

    OrvaFtpServer();
    // A running server is stopped completely first (every session ended).
    ~OrvaFtpServer() override;

    // A ThreadOrvaFtpServer on the connection with a copy of the root and
    // the data time-out; null when it cannot be made (the caller then closes
    // the connection).
    orva3::net::SocketServerThread* createSession(orva3::net::SocketTcp* connection) override;
    // The same for the implicit FTPS port: TLS before the greeting.
    orva3::net::SocketServerThread* createSecondPortSession(orva3::net::SocketTcp* connection) override;
    // An SFTP session (ThreadOrvaSftpServer) for the SFTP port: a banned
    // address is closed here, before the key exchange.
    orva3::net::SocketServerThread* createThirdPortSession(orva3::net::SocketTcp* connection) override;
    // SFTP from the next start on: its listener (host keys, methods,
    // ciphers), port and address (empty: the listen address); a null
    // listener or port 0: no SFTP. Running sessions keep their listener.
    OrvaFtpServer* setSftp(std::shared_ptr<const orva3::sftp::SshListener> listener, int port, std::string address);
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
    SessionsView getSessions();

    // The Control page's stop: every session forced off, then the accept
    // thread woken and waited for (it ends the sessions that remain).
    void stopServer();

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

    // A session of either port; null when it cannot be made.
    orva3::net::SocketServerThread* makeSession(orva3::net::SocketTcp* connection, bool implicitTls);
    std::shared_ptr<orva3::net::SpeedLimit> speedLimit;
};
