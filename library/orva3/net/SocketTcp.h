#pragma once
// A blocking TCP socket (IPv4, IPv6 or both) that can hold a listening socket and a
// connection socket at the same time (a passive data socket accepts its one
// connection beside its listener). It owns both and closes them when closed
// or destroyed; acceptConnection hands each accepted connection to a new
// object instead.
//
// Threads: one thread may shut the socket down (shutdown, shutdownListener)
// while another is blocked on it; that call then fails at once. Closing is
// for the owner once no other thread can still use the descriptor: Linux
// reuses a closed number at once, so a late call on it would reach someone
// else's connection. The handles are atomic so that the shutting thread
// reads them whole.
//
// Bytes: every send, receive and readability wait goes through the
// connection's transport (ByteTransport): in clear at first, TLS's
// (TlsConnection) once startTls has succeeded, which the callers do not see;
// a wait for something to read also counts what TLS has already received.
// Shutting the sending side down sends TLS's close_notify first. startTls,
// like close, is for the owner while no other thread uses the connection.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <win32/winsock.h>

#include "orva3/net/ByteTransport.h"
#include "orva3/net/PlainTransport.h"
#include "orva3/net/Socket.h"
#include "orva3/net/TlsConnection.h"
#include "orva3/storage/FileReader.h"

namespace orva3::net {

class SocketWatch;

class SocketTcp : public Socket {
public:
    SocketTcp();
    // An accepted connection with its peer.
    SocketTcp(SOCKET connection, std::string peerAddress, int peerPort);
    ~SocketTcp() override;

    // Which family listen takes: AF_INET (the default) or AF_INET6 alone,
    // or AF_UNSPEC for both (one IPv6 socket that takes IPv4 peers too,
    // or IPv4 alone on a host without IPv6).
    void setListenFamily(int family);
    int getListenFamily() const;
    // The one local address listen binds (its family then decides, for
    // AF_UNSPEC too); empty, the default: every address of the family.
    void setListenAddress(std::string address);
    const std::string& getListenAddress() const;
    // A new unconnected AF_INET stream socket, or -1.
    SOCKET createSocket();
    // The same of the family (AF_INET or AF_INET6).
    SOCKET createSocket(int family);
    int getPeerPort() const;
    std::string getPeerAddress() const;
    // The client a trusted proxy's header names in place of the proxy, for
    // every later getPeerAddress and getPeerPort (the owner's thread, before
    // anyone else reads them).
    void setPeer(std::string address, int port);
    // Host and port of the last successful connect.
    std::string getHost() const;
    int getPort() const;

    // Closes an earlier listener, then listens on the port (all local
    // addresses of the listen family). On a failure the new socket stays
    // held until the next closeListener, close or listen.
    bool listen(int port, int backlog) override;
    // Accepts on the listener into this object's connection (a connection
    // held before is forgotten, not closed).
    bool accept() override;
    SocketTcp* acceptConnection() override;
    // Closes a connection held before. On a failure the created socket
    // stays held until closed. Waits at most the connect time-out. An IPv6
    // literal host is reached over IPv6, anything else over IPv4.
    bool connect(const std::string& host, int port) override;
    // Bounds the wait of every later connect (milliseconds; 0 or less: the
    // system's own limit). An active data connection to a client address
    // that never answers must not hold its session.
    void setConnectTimeout(int milliseconds);
    // connect in two steps for a caller that does the waiting itself (and
    // watches something else meanwhile): startConnect answers 1 connected,
    // 0 under way (wait until the connection is writable, then call
    // finishConnect), -1 failed; finishConnect 1 connected, -1 refused or
    // failed. Either way a connection that came back waits again as usual.
    int startConnect(const std::string& host, int port);
    int finishConnect();
    int closeListener() override;
    int closeConnection() override;
    // Bounds every later send of the four below, in clear and under TLS
    // alike (milliseconds; negative, the default: no bound): a send that
    // cannot finish within it fails.
    void setSendLimit(int milliseconds);
    int sendText(const std::string& text) override;
    int sendBytes(const void* bytes, int length) override;
    int sendVector(const std::vector<unsigned char>& bytes) override;
    int sendBinary(const orva3::type::Binary& bytes) override;
    int receiveText(std::string& text, int size) override;
    int receiveBytes(void* buffer, int size) override;
    int receiveVector(std::vector<unsigned char>& bytes, int size) override;
    int receiveBinary(orva3::type::Binary& bytes, int size) override;
    // Shuts the connection down: 1 sending, 2 receiving, anything else both.
    // Under TLS, 1 sends close_notify first (on the owner's thread only);
    // 2 and 3 only wake the threads that wait on the connection.
    int shutdown(int how) override;
    // What shutdown(1) sends first, without waiting (ByteTransport's
    // endSendingNow): 1 once it is out (or nothing is to go), WOULD_BLOCK
    // with wants while the connection has no room for it.
    int endSendingNow(short& wants);
    // closeListener, then closeConnection; answers the latter.
    int close() override;

    // True when the peer has ended its sending and nothing is left to read,
    // so the next receive answers 0. Never waits.
    bool isReceiveEnded();
    // The next close resets the connection (a zero linger time) instead of
    // ending it in order, so a peer that still sends fails at once. 0, or
    // -1 without a connection.
    int resetOnClose();
    // Wakes a thread blocked in accept on the listener (the listener stays
    // held; close it once that thread has returned). -1 without a listener.
    int shutdownListener();
    // Bounded waits (milliseconds; negative: without limit): 1 when the
    // connection has something to read (or was closed or shut down), or when
    // the listener has a connection waiting (or was shut down); 0 when the
    // time passed; -1 without the socket or on failure.
    int waitReceive(int milliseconds);
    int waitAccept(int milliseconds);
    // The same waits, ended early by a byte on the wake socket (see
    // WinSock::createWakeSocket): 2 when only the wake socket is ready.
    // Every wait for the connection to become readable goes through here:
    // bytes a layer above the descriptor holds must count as readable (under
    // TLS, 1 means decrypted bytes are ready, or the end).
    int waitReceive(int milliseconds, SOCKET wake);
    int waitAccept(int milliseconds, SOCKET wake);
    // Bytes already received and held by the TLS layer: a poll on the
    // descriptor does not see them, so whoever polls it looks here first.
    bool hasPendingReceive();
    // Sends bytes from the start of the range, waiting at most milliseconds
    // (negative: without limit) for room: the count sent (all of them, or
    // fewer when the time passed first), -1 on a failure. Never blocks past
    // the time, so a reader that stalls cannot hold the sender. Under TLS a
    // record cut short cannot be taken up again: all of them, or -1.
    int sendWithin(const void* bytes, int length, int milliseconds);
    // True when the connection can take a file's bytes straight from the
    // file (transmitFile); a layer that must see every byte answers false,
    // and the caller reads and sends instead. TLS is such a layer.
    bool canTransmitFile() const;
    // Up to length bytes of the file from its position, sent without a copy
    // through the process (the file's storage must be able to: see
    // FileReader::canTransmit): the count sent (0 at the end of the file),
    // -1 on a failure. While the connection does not wait (setWaiting
    // false): ByteTransport::WOULD_BLOCK when it had no room for any.
    int transmitFile(storage::FileReader& file, int length);
    // One send or receive that never waits, through the transport (see
    // ByteTransport::sendNow): for a caller that polls the descriptor.
    int sendNow(const void* bytes, int length, short& wants);
    int receiveNow(void* buffer, int size, short& wants);
    // One receive that carries its own wait, with no poll before it: at
    // most milliseconds (negative: without limit; 0: only what has
    // arrived) for the first byte. The count, 0 for the peer's close or a
    // shutdown (from any thread: it ends the wait at once), -1 on a
    // failure, WAIT_PASSED when the time passed first. The bound is the
    // socket's own receive time-out, set only when it changes, so a session
    // waiting with the same time-out for every command pays no call for it.
    // Under TLS, for the connection's one reader (other threads ask only
    // what is pending), with ended set before any shutdown that is to end
    // the wait (see TlsConnection::receiveWaiting).
    static constexpr int WAIT_PASSED = -3;
    int receiveWaiting(void* buffer, int size, int milliseconds, const std::atomic<bool>* ended = nullptr);
    // false: calls on the connection that would wait fail at once instead
    // (a transfer that polls it; the kernel's file send has no per-call
    // flag); true, the state every other user expects, back to waiting.
    void setWaiting(bool waiting);

    // The server side of TLS on the connection (see TlsConnection::accept;
    // limit bounds the handshake and TLS's own waits, the send limit its
    // sends); false, with reason, when the handshake fails: the connection
    // is then of no further use. The context must outlive the connection's
    // TLS.
    bool startTls(const TlsContext& context, const std::string& sessionContext, TlsConnection::Role role,
                  int limit, std::string& reason, SocketWatch* watch = nullptr);
    bool isTls() const;
    // The TLS layer once startTls succeeded, else null; owned here.
    TlsConnection* getTls() const;
    // The local address and port of the connection (for a passive reply,
    // the address the client reached us on); 1, or 0 without one.
    int getLocalAddress(std::string& address, int& port) const;
    // The connection's receive buffer as the kernel sizes it now
    // (SO_RCVBUF), or -1.
    int getReceiveBuffer() const;
    // The raw handles, -1 when none.
    SOCKET getConnection() const;
    SOCKET getListener() const;

private:
    DWORD versionHigh;
    DWORD versionLow;
    std::string host;
    int port;
    int connectTimeout = 0;
    // The target of a connect begun by startConnect.
    std::string connectingHost;
    int connectingPort = 0;
    int listenFamily = AF_INET;
    std::string listenAddress;
    std::string peerAddress;
    int peerPort;
    int sendLimit = -1;
    std::atomic<SOCKET> connection;
    std::atomic<SOCKET> listener;
    // Set (and dropped) by the owner only, between uses of the connection;
    // transport is tls once it runs, else plain.
    PlainTransport plain;
    std::unique_ptr<TlsConnection> tls;
    ByteTransport* transport;
    // The receive time-out receiveWaiting last set, and on which descriptor
    // (a new connection starts without one).
    int receiveLimit = -1;
    SOCKET receiveLimitOn = INVALID_SOCKET;
    // The connection whose sending side shutdown ended in order, with no
    // reset asked since: its close needs nothing but the close.
    SOCKET sendEndedOn = INVALID_SOCKET;

    // Back to clear bytes (the TLS state, if any, freed without traffic).
    void dropTls();
};

}  // namespace orva3::net
