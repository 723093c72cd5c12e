#include "HttpsCertificates.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "CertificateStore.h"

namespace HttpsCertificates {

namespace {

// What one connection holds: the pair its handshake was given.
struct Hold {
    gnutls_session_t session = nullptr;
    std::shared_ptr<const CertificatePair> pair;
};

std::mutex holdsLock;

// By TLS session, the one thing GnuTLS's callback is told of its
// connection.
std::unordered_map<gnutls_session_t, Hold*>& holds()
{
    static std::unordered_map<gnutls_session_t, Hold*> byConnection;
    return byConnection;
}

}  // namespace

int retrieve(gnutls_session_t session, const gnutls_datum_t*, int, const gnutls_pk_algorithm_t*, int,
             gnutls_pcert_st** chain, unsigned int* chainLength, gnutls_privkey_t* key)
{
    std::shared_ptr<const CertificatePair> pair = CertificateStore::global().current();
    if (pair == nullptr) return -1;
    std::lock_guard<std::mutex> guard(holdsLock);
    const auto found = holds().find(session);
    if (found == holds().end()) return -1;
    found->second->pair = pair;
    *chain = pair->httpsChain();
    *chainLength = pair->httpsChainLength();
    *key = pair->httpsKey();
    return 0;
}

void connectionNotified(MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        // The daemon has made the connection's TLS session; its handshake
        // comes later.
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
        if (info == nullptr || info->tls_session == nullptr) return;
        auto hold = std::make_unique<Hold>();
        hold->session = static_cast<gnutls_session_t>(info->tls_session);
        std::lock_guard<std::mutex> guard(holdsLock);
        holds()[hold->session] = hold.get();
        *socketContext = hold.release();
        return;
    }
    std::unique_ptr<Hold> hold(static_cast<Hold*>(*socketContext));
    *socketContext = nullptr;
    if (hold == nullptr) return;
    std::lock_guard<std::mutex> guard(holdsLock);
    holds().erase(hold->session);
    // The lock ends before the hold: a pair whose last connection this was
    // is freed outside it.
}

void onConnection(void*, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
{
    connectionNotified(connection, socketContext, code);
}

}  // namespace HttpsCertificates
