#pragma once
// The TLS layer of one connection (control or data): OpenSSL's server side
// over a connected descriptor that SocketTcp owns, and that connection's
// transport once TLS has begun, so the session's handlers keep reading lines
// and moving blocks as before.
//
// The descriptor stays blocking for everyone else; OpenSSL reaches it only
// through calls that never wait (MSG_DONTWAIT), and this class does the
// waiting itself, outside the lock: with poll, or, for a control
// connection's next command, with a blocking receive whose bytes it hands
// to OpenSSL before OpenSSL reads the socket. That way a wait never holds
// the lock: another thread may still ask what is pending, and a shutdown of
// the descriptor from another thread (a server stop, the session's end of
// a transfer) wakes any wait at once, as on a plain connection.
//
// Trust: the peer decides nothing here but what TLS lets it. A data
// connection must resume a TLS session of its own control connection (every
// control connection gets its own random session context, and OpenSSL
// resumes a session only in the context it was made in), so nobody but the
// client that holds the control connection's secrets can take one over.
//
// Threads: every OpenSSL call on the connection runs under `lock`; the
// waits run outside it. Results follow SocketTcp: byte counts, 0 for the
// peer's close, -1 for a failure.
#include <atomic>
#include <mutex>
#include <string>

#include <win32/types.h>
#include <win32/winsock.h>

#include "orva3/net/ByteTransport.h"
#include "orva3/net/Deadline.h"

typedef struct ssl_st SSL;

namespace orva3::net {

class SocketWatch;
class TlsContext;

class TlsConnection : public ByteTransport {
public:
    enum class Role {
        CONTROL,  // after AUTH TLS: a full handshake, tickets for later resumption
        DATA,     // after PROT P: must resume the control connection's session
    };
    // Bytes of a session context (OpenSSL's limit).
    static constexpr int SESSION_CONTEXT_SIZE = 32;

    // A fresh random session context for one control connection; empty when
    // no random bytes could be had.
    static std::string newSessionContext();

    TlsConnection();
    ~TlsConnection() override;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // The server side of the handshake on the connected descriptor, bounded
    // by limit milliseconds (negative: no bound); the same bound applies to
    // every later wait inside a send or receive. False, with reason, when it
    // fails: garbage or a closed connection where a handshake belongs, the
    // time passed, or (DATA, unless the context lets it) a client that did
    // not resume the session.
    // With a watch (a data connection's), every wait of the handshake
    // watches the session's control connection: a line there (an ABOR) or
    // its end ends the handshake at once: false, with INTERRUPTED as the
    // reason.
    bool accept(const TlsContext& context, SOCKET connection, const std::string& sessionContext, Role role,
                int limit, std::string& reason, SocketWatch* watch = nullptr);
    static const char* const INTERRUPTED;

    // Sends every byte: the length, or -1 (also when the time passed first:
    // a record cut short cannot be taken up again, so the connection is
    // failed from then on). sendWithin is the same.
    int send(const void* bytes, int length, int milliseconds) override;
    int sendWithin(const void* bytes, int length, int milliseconds) override;
    // Up to size bytes that are there or come next, waiting at most the
    // connection's limit: the count, 0 when the peer has closed with
    // close_notify (or TCP's end without it, where the context allows
    // truncation), -1 on failure, a stream cut short included.
    int receive(void* buffer, int size) override;
    // The same for the connection's one reader, waiting at most
    // milliseconds (0: only what is there) in a blocking receive, with no
    // poll or peek before the read: TIME_PASSED when the time passed first. A shutdown of the descriptor
    // from another thread ends the wait at once; with ended set before it,
    // as 0 and without a read, so the connection can still send.
    static constexpr int TIME_PASSED = -3;
    int receiveWaiting(void* buffer, int size, int milliseconds, const std::atomic<bool>* ended);
    // As WinSock::waitReadable with a wake socket (INVALID_SOCKET for none),
    // but 1 only when decrypted bytes are ready (or the connection has
    // ended or failed), so a receive that follows never waits: bytes OpenSSL
    // already holds count, a partial record or a handshake message does not.
    int waitReceive(int milliseconds, SOCKET wake) override;
    // Bytes received and held by OpenSSL, which a poll on the descriptor
    // does not see.
    bool hasPending() override;
    // As WinSock::isReceiveEnded, counting what OpenSSL holds.
    bool isReceiveEnded() override;
    // Ends our sending the TLS way (close_notify), so the peer can tell a
    // complete stream from a cut one; bounded by the connection's limit.
    // Nothing after a failure, nor once close_notify has gone.
    void endSending() override;
    // The same step that never waits: 1 once close_notify is out (or
    // cannot go: a failed connection), WOULD_BLOCK with wants when the
    // connection has no room for it now.
    int endSendingNow(short& wants) override;
    // TLS encrypts every byte in this process: the kernel cannot send a file.
    bool canTransmitFile() const override;
    // One SSL_write or SSL_read that never waits (OpenSSL's own wants,
    // WANT_READ or WANT_WRITE, become POLLIN or POLLOUT). A send's bytes
    // go whole or not at all, so a send that would block is retried with
    // the same bytes, as OpenSSL requires.
    int sendNow(const void* bytes, int length, short& wants) override;
    int receiveNow(void* buffer, int size, short& wants) override;

    // What passes between OpenSSL and the socket outside OpenSSL's own
    // reads and writes, under the lock. received: bytes a waiting receive
    // took from the socket, which OpenSSL's read of the socket gets first;
    // ended: the socket's end came after them. toSend: the records of a
    // sendNow, gathered to go in one send instead of one a record (and
    // whatever OpenSSL writes while some of them wait, so nothing passes
    // them), sent from toSendAt on.
    struct Staged {
        std::string received;
        bool ended = false;
        std::string toSend;
        std::size_t toSendAt = 0;
        bool gathering = false;
    };

    bool isEstablished() const;
    bool isSessionReused();
    // "TLSv1.3", the cipher's name; empty before the handshake.
    std::string getProtocol();
    std::string getCipher();

private:
    // One SSL_read or SSL_write, repeated after each wait OpenSSL asks for
    // within milliseconds: the count, 0 for the peer's close, -1 on failure.
    int transfer(int (*call)(SSL*, void*, int), void* bytes, int length, int milliseconds);
    // Waits for what OpenSSL asked (SSL_ERROR_WANT_READ or _WRITE) until the
    // deadline: 1 ready, 0 time passed or another error, -1 failure.
    int waitFor(int sslError, const Deadline& deadline);
    // One call of transfer's kind that never waits.
    int transferNow(int (*call)(SSL*, void*, int), void* bytes, int length, short& wants);

    // The wait of receiveWaiting and what arrived with it, as a blocking
    // receive of at most INBOUND_PIECE bytes (what follows stays in the
    // socket for OpenSSL's own reads): the count, 0 for the socket's end,
    // -1 on failure, TIME_PASSED.
    int arrive(int milliseconds);
    static constexpr int INBOUND_PIECE = 4096;
    // Sends what staged.toSend still holds, never waiting: 1 once all is
    // out, 0 when the socket has no room for the rest, -1 on failure.
    // Under the lock.
    int sendGathered();

    SSL* ssl;
    SOCKET connection;
    Staged staged;
    // The receive time-out arrive last set on the descriptor (-1: none;
    // the socket came without one).
    int receiveLimit = -1;
    int limit;
    bool established;
    // A fatal error: OpenSSL forbids a close_notify after one. Read by the
    // threads that share the connection.
    std::atomic<bool> failed;
    // Our close_notify has gone out.
    bool closeSent;
    std::mutex lock;
};

}  // namespace orva3::net
