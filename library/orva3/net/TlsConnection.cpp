#include "orva3/net/TlsConnection.h"

#include <poll.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdint>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/SocketWatch.h"
#include "orva3/net/TlsContext.h"

namespace orva3::net {

using orva3::lib::WinSock;

namespace {

// OpenSSL's own socket BIO would write with write(), which raises SIGPIPE on
// a closed connection, and would block on the blocking descriptor. This one
// goes through the socket layer with calls that never wait.
SOCKET descriptorOf(BIO* bio) {
    return static_cast<SOCKET>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

int bioWrite(BIO* bio, const char* bytes, int length) {
    BIO_clear_retry_flags(bio);
    TlsConnection::Staged* staged = static_cast<TlsConnection::Staged*>(BIO_get_app_data(bio));
    if (staged != nullptr && (staged->gathering || staged->toSendAt < staged->toSend.size())) {
        staged->toSend.append(bytes, static_cast<std::size_t>(length));
        return length;
    }
    // OpenSSL never writes nothing: 0 here means no room now.
    const int sent = WinSock::sendBytesNow(descriptorOf(bio), bytes, length, 0);
    if (sent == 0 && length > 0) {
        BIO_set_retry_write(bio);
        return -1;
    }
    return sent;
}

int bioRead(BIO* bio, char* buffer, int size) {
    BIO_clear_retry_flags(bio);
    // Bytes the connection's waiting receive took from the socket come
    // first (see TlsConnection::receiveWaiting).
    TlsConnection::Staged* staged = static_cast<TlsConnection::Staged*>(BIO_get_app_data(bio));
    if (staged != nullptr && (!staged->received.empty() || staged->ended)) {
        if (staged->received.empty()) {
            BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
            return 0;
        }
        const std::size_t count = std::min(staged->received.size(), static_cast<std::size_t>(size));
        staged->received.copy(buffer, count);
        staged->received.erase(0, count);
        return static_cast<int>(count);
    }
    const int count = WinSock::receiveBytesNow(descriptorOf(bio), buffer, size);
    if (count == WinSock::WOULD_BLOCK) {
        BIO_set_retry_read(bio);
        return -1;
    }
    // OpenSSL asks (BIO_CTRL_EOF) whether a read of nothing was the end.
    if (count == 0) BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    return count;
}

long bioControl(BIO* bio, int command, long, void*) {
    // Writes go straight to the socket: nothing to flush.
    if (command == BIO_CTRL_FLUSH) return 1;
    if (command == BIO_CTRL_EOF) return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    return 0;
}

int bioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orva socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, bioWrite);
            BIO_meth_set_read(made, bioRead);
            BIO_meth_set_ctrl(made, bioControl);
            BIO_meth_set_create(made, bioCreate);
        }
        return made;
    }();
    return method;
}

// OpenSSL's error queue must be empty before a call whose result
// SSL_get_error reads. Emptying it costs OpenSSL 3 a pass over all its
// slots, more than the encryption of a short reply; a look at whether it
// holds anything costs little, and it almost never does (every failure
// here empties it).
void clearErrors() {
    if (ERR_peek_error() != 0) ERR_clear_error();
}

}  // namespace

const char* const TlsConnection::INTERRUPTED = "the handshake gave way to the control connection";

std::string TlsConnection::newSessionContext() {
    unsigned char bytes[SESSION_CONTEXT_SIZE];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TlsConnection::TlsConnection()
    : ssl(nullptr), connection(INVALID_SOCKET), limit(-1), established(false), failed(false), closeSent(false) {}

TlsConnection::~TlsConnection() {
    // No network traffic here: the owner has sent close_notify if it wanted.
    if (ssl != nullptr) SSL_free(ssl);
}

int TlsConnection::waitFor(int sslError, const Deadline& deadline) {
    if (deadline.hasPassed()) return 0;
    if (sslError == SSL_ERROR_WANT_READ) return WinSock::waitReadable(connection, deadline.left());
    if (sslError == SSL_ERROR_WANT_WRITE) return WinSock::waitWritable(connection, deadline.left());
    return 0;
}

bool TlsConnection::accept(const TlsContext& context, SOCKET descriptor, const std::string& sessionContext,
                           Role role, int milliseconds, std::string& reason, SocketWatch* watch) {
    if (ssl != nullptr || !context.isLoaded() || descriptor == INVALID_SOCKET || socketMethod() == nullptr ||
        sessionContext.empty() || sessionContext.size() > static_cast<std::size_t>(SESSION_CONTEXT_SIZE)) {
        reason = "TLS not ready";
        return false;
    }
    connection = descriptor;
    limit = milliseconds;
    ERR_clear_error();
    ssl = SSL_new(context.handle());
    BIO* bio = ssl != nullptr ? BIO_new(socketMethod()) : nullptr;
    if (bio == nullptr) {
        reason = TlsContext::takeError("no memory for TLS");
        failed = true;
        return false;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)));
    BIO_set_app_data(bio, &staged);
    SSL_set_bio(ssl, bio, bio);
    SSL_set_session_id_context(ssl, reinterpret_cast<const unsigned char*>(sessionContext.data()),
                               static_cast<unsigned int>(sessionContext.size()));
    // A data connection's own session is never resumed (clients resume the
    // control connection's): tickets there would only be traffic, and a
    // client that closes an upload without reading them resets the stream.
    if (role == Role::DATA) SSL_set_num_tickets(ssl, 0);
    // A record comes in one read, not its header and then its body; what a
    // read takes beyond it waits in the connection (SSL_has_pending), which
    // every wait below looks at before it polls.
    SSL_set_read_ahead(ssl, 1);
    SSL_set_accept_state(ssl);

    Deadline deadline;
    deadline.start(limit);
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl);
        const int error = SSL_get_error(ssl, result);
        if (result == 1) break;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            failed = true;
            reason = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN
                         ? TlsContext::takeError("connection closed during the handshake")
                         : TlsContext::takeError("handshake failed");
            return false;
        }
        guard.unlock();
        int ready;
        if (watch != nullptr) {
            const SocketWatch::Woke woke =
                deadline.hasPassed() ? SocketWatch::Woke::TIMED_OUT
                                     : watch->wait(connection, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                                                   deadline.left());
            if (woke == SocketWatch::Woke::LINE || woke == SocketWatch::Woke::ENDED) {
                failed = true;
                reason = INTERRUPTED;
                return false;
            }
            ready = woke == SocketWatch::Woke::READY ? 1 : 0;
        } else {
            ready = waitFor(error, deadline);
        }
        if (ready == 0) {
            failed = true;
            reason = "handshake timed out";
            return false;
        }
        if (ready < 0) {
            failed = true;
            reason = "connection failed during the handshake";
            return false;
        }
    }
    if (role == Role::DATA && context.isSessionReuseRequired() && !SSL_session_reused(ssl)) {
        reason = "the data connection did not resume the control connection's TLS session";
        return false;
    }
    established = true;
    return true;
}

int TlsConnection::transfer(int (*call)(SSL*, void*, int), void* bytes, int length, int milliseconds) {
    if (!established || failed || length < 0) return -1;
    if (length == 0) return 0;
    Deadline deadline;
    deadline.start(milliseconds);
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        // Records a sendNow left go before anything new.
        const int earlier = sendGathered();
        if (earlier < 0) {
            failed = true;
            return -1;
        }
        if (earlier == 0) {
            guard.unlock();
            if (waitFor(SSL_ERROR_WANT_WRITE, deadline) != 1) return -1;
            continue;
        }
        clearErrors();
        const int result = call(ssl, bytes, length);
        if (result > 0) return result;
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            failed = true;
            ERR_clear_error();
            return -1;
        }
        guard.unlock();
        if (waitFor(error, deadline) != 1) return -1;
    }
}

int TlsConnection::transferNow(int (*call)(SSL*, void*, int), void* bytes, int length, short& wants) {
    if (!established || failed || length < 0) return -1;
    if (length == 0) return 0;
    std::lock_guard<std::mutex> guard(lock);
    clearErrors();
    const int result = call(ssl, bytes, length);
    if (result > 0) return result;
    const int error = SSL_get_error(ssl, result);
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        wants = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        return WOULD_BLOCK;
    }
    failed = true;
    ERR_clear_error();
    return -1;
}

int TlsConnection::sendGathered() {
    while (staged.toSendAt < staged.toSend.size()) {
        const int sent = WinSock::sendBytesNow(connection, staged.toSend.data() + staged.toSendAt,
                                               static_cast<int>(staged.toSend.size() - staged.toSendAt), 0);
        if (sent < 0) return -1;
        if (sent == 0) return 0;
        staged.toSendAt += static_cast<std::size_t>(sent);
    }
    staged.toSend.clear();
    staged.toSendAt = 0;
    return 1;
}

int TlsConnection::sendNow(const void* bytes, int length, short& wants) {
    if (!established || failed || length < 0) return -1;
    if (length == 0) return 0;
    std::lock_guard<std::mutex> guard(lock);
    // The records of a long send go out together: OpenSSL writes each
    // record of 16 KiB on its own, a system call each.
    const int earlier = sendGathered();
    if (earlier == 0) {
        wants = POLLOUT;
        return WOULD_BLOCK;
    }
    int result = -1;
    int error = SSL_ERROR_SYSCALL;
    if (earlier > 0) {
        clearErrors();
        staged.gathering = true;
        result = SSL_write(ssl, bytes, length);
        staged.gathering = false;
        error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, result);
    }
    // Taken whole: what the socket has no room for now goes before the
    // next send or close_notify, which wait for it.
    if (result > 0 && sendGathered() >= 0) return result;
    if (result <= 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)) {
        wants = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        return WOULD_BLOCK;
    }
    // As send: the peer's end is a failed send, never 0.
    failed = true;
    ERR_clear_error();
    return -1;
}

int TlsConnection::receiveNow(void* buffer, int size, short& wants) {
    return transferNow(SSL_read, buffer, size, wants);
}

int TlsConnection::send(const void* bytes, int length, int milliseconds) {
    const int sent =
        transfer([](SSL* connection, void* data, int count) { return SSL_write(connection, data, count); },
                 const_cast<void*>(bytes), length, milliseconds);
    // A send never answers 0 (the peer's end shows as SSL_write's "zero
    // return"): to a caller 0 would read as a time that passed. And a
    // record cut short by the time leaves the stream broken: a later send
    // or close_notify would only wait the whole time again.
    if (sent <= 0 && length > 0) {
        failed = true;
        return -1;
    }
    return sent;
}

int TlsConnection::sendWithin(const void* bytes, int length, int milliseconds) {
    return send(bytes, length, milliseconds);
}

int TlsConnection::receive(void* buffer, int size) { return transfer(SSL_read, buffer, size, limit); }

int TlsConnection::arrive(int milliseconds) {
    char bytes[INBOUND_PIECE];
    int count;
    if (milliseconds == 0) {
        count = WinSock::receiveBytesNow(connection, bytes, sizeof bytes);
        if (count == WinSock::WOULD_BLOCK) return TIME_PASSED;
    } else {
        // The socket's own time-out bounds the wait (TLS's other reads never
        // wait, so they do not see it); set only when it changes.
        const int wanted = milliseconds < 0 ? -1 : milliseconds;
        if (receiveLimit != wanted) {
            const DWORD limit = wanted > 0 ? static_cast<DWORD>(wanted) : 0;
            if (setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                           static_cast<int>(sizeof limit)) != 0) {
                return -1;
            }
            receiveLimit = wanted;
        }
        count = WinSock::receiveBytes(connection, bytes, sizeof bytes, 0);
        if (count < 0 && WSAGetLastError() == WSAETIMEDOUT) return TIME_PASSED;
    }
    if (count < 0) return -1;
    std::lock_guard<std::mutex> guard(lock);
    staged.received.append(bytes, static_cast<std::size_t>(count));
    if (count == 0) staged.ended = true;
    return count;
}

int TlsConnection::receiveWaiting(void* buffer, int size, int milliseconds, const std::atomic<bool>* ended) {
    Deadline deadline;
    deadline.start(milliseconds);
    // What OpenSSL holds is read at once; else the wait and the first bytes
    // are one blocking receive (no poll before it), as on a clear
    // connection: the peer's next line is seldom there yet when we look.
    bool tryFirst = hasPending();
    short wants = POLLIN;
    for (;;) {
        if (!tryFirst) {
            const int ready = wants == POLLOUT ? WinSock::waitWritable(connection, deadline.left())
                                               : arrive(deadline.left());
            if (ready == TIME_PASSED || (wants == POLLOUT && ready == 0)) return TIME_PASSED;
            // Woken by our own end of receiving: the end read now would be
            // one without close_notify, which OpenSSL takes for an attack
            // and fails the connection, and the reply that tells the client
            // why the session ends would not go.
            if (ended != nullptr && ended->load()) return 0;
            if (ready < 0) {
                failed = true;
                return -1;
            }
        }
        tryFirst = false;
        // Part of a record, or a record without data (a ticket, a key
        // update): SSL_read asks for more, and the wait goes on.
        const int count = receiveNow(buffer, size, wants);
        if (count != WOULD_BLOCK) return count;
    }
}

int TlsConnection::waitReceive(int milliseconds, SOCKET wake) {
    if (!established) return -1;
    Deadline deadline;
    deadline.start(milliseconds);
    // Bytes read ahead are looked at before any poll; once they prove to be
    // only part of a record, the rest can come from the socket alone.
    bool tryHeld = true;
    for (;;) {
        const int remaining = deadline.left();
        bool held = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (failed || SSL_pending(ssl) > 0) return 1;
            held = tryHeld && SSL_has_pending(ssl) == 1;
        }
        if (!held) {
            const int ready = WinSock::waitReadable(connection, wake, remaining);
            if (ready != 1) return ready;
        }
        // Something came: a whole record of data, or only part of one, or a
        // record that carries no data. A peek tells without taking anything.
        std::unique_lock<std::mutex> guard(lock);
        clearErrors();
        char byte;
        const int result = SSL_peek(ssl, &byte, 1);
        const int error = SSL_get_error(ssl, result);
        clearErrors();
        if (result > 0) return 1;
        if (error == SSL_ERROR_WANT_READ) {
            if (held) {
                tryHeld = false;
                continue;
            }
            tryHeld = true;
            if (remaining == 0) return 0;
            continue;
        }
        if (error == SSL_ERROR_WANT_WRITE) {
            guard.unlock();
            if (waitFor(error, deadline) != 1) return 1;  // the receive will tell
            continue;
        }
        // The end or a failure: the receive that follows answers it.
        return 1;
    }
}

bool TlsConnection::hasPending() {
    if (!established) return false;
    std::lock_guard<std::mutex> guard(lock);
    return SSL_pending(ssl) > 0 || SSL_has_pending(ssl) == 1 || !staged.received.empty() || staged.ended;
}

bool TlsConnection::isReceiveEnded() {
    if (!established) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (SSL_pending(ssl) > 0 || SSL_has_pending(ssl) == 1 || !staged.received.empty()) return false;
        if (staged.ended) return true;
    }
    return WinSock::isReceiveEnded(connection);
}

bool TlsConnection::canTransmitFile() const { return false; }

void TlsConnection::endSending() {
    Deadline deadline;
    deadline.start(limit);
    short wants = 0;
    while (endSendingNow(wants) == WOULD_BLOCK) {
        if (waitFor(SSL_ERROR_WANT_WRITE, deadline) != 1) return;
    }
}

int TlsConnection::endSendingNow(short& wants) {
    if (!established || failed) return 1;
    std::lock_guard<std::mutex> guard(lock);
    // The records still gathered go first (close_notify too, once out):
    // the client must get every byte before the end.
    const int earlier = sendGathered();
    if (earlier < 0) {
        failed = true;
        return 1;
    }
    if (earlier == 0) {
        wants = POLLOUT;
        return WOULD_BLOCK;
    }
    if (closeSent) return 1;
    ERR_clear_error();
    const int result = SSL_shutdown(ssl);
    // 0: ours is out, the peer's has not come (we do not wait for it);
    // 1: both are done.
    if (result >= 0) {
        closeSent = true;
        return 1;
    }
    const int error = SSL_get_error(ssl, result);
    ERR_clear_error();
    if (error != SSL_ERROR_WANT_WRITE) return 1;
    wants = POLLOUT;
    return WOULD_BLOCK;
}

bool TlsConnection::isEstablished() const { return established; }

bool TlsConnection::isSessionReused() {
    if (ssl == nullptr) return false;
    std::lock_guard<std::mutex> guard(lock);
    return SSL_session_reused(ssl) == 1;
}

std::string TlsConnection::getProtocol() {
    if (!established) return std::string();
    std::lock_guard<std::mutex> guard(lock);
    return SSL_get_version(ssl);
}

std::string TlsConnection::getCipher() {
    if (!established) return std::string();
    std::lock_guard<std::mutex> guard(lock);
    const char* name = SSL_get_cipher_name(ssl);
    return name != nullptr ? name : "";
}

}  // namespace orva3::net
