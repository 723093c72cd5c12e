#pragma once
// The certificate store as libmicrohttpd's HTTPS daemons (the web console,
// the TCP admin API) take it: a daemon started with
//
//   MHD_OPTION_HTTPS_CERT_CALLBACK, HttpsCertificates::retrieve,
//   MHD_OPTION_NOTIFY_CONNECTION, HttpsCertificates::onConnection, nullptr
//
// (or whose own notify callback calls connectionNotified) asks GnuTLS for
// the store's pair at each handshake instead of holding a PEM of its own.
//
// Why a callback, not a second daemon on the same socket: a daemon stays
// the one that accepted every open connection, so a renewal cuts none and
// leaves no moment without a listener, and the listener's own state (its
// connection guard, the console's logins) stays where it is. A new daemon
// beside the old one would take new connections, but the old one could be
// stopped only once its last keep-alive connection had ended (its stop
// closes what is still open), which would need a watch of its own.
//
// GnuTLS reads the pair handed to a handshake for as long as the session
// lives, without a copy: each connection holds the pair it shook hands
// with, from its handshake to its close, so that a pair the store has put
// aside lives on for exactly the connections still using it. A connection
// whose hold could not be made at its start is refused its handshake
// rather than handed a pair nobody keeps alive.
//
// Threads: the daemons' threads call both; one lock guards the holds.
#include <gnutls/abstract.h>
#include <microhttpd.h>

namespace HttpsCertificates {

// MHD_OPTION_HTTPS_CERT_CALLBACK's function: the store's pair now; -1
// (the handshake fails) while the store holds none.
int retrieve(gnutls_session_t session, const gnutls_datum_t* requestedAuthorities, int authorityCount,
             const gnutls_pk_algorithm_t* algorithms, int algorithmCount, gnutls_pcert_st** chain,
             unsigned int* chainLength, gnutls_privkey_t* key);

// A connection's start and close, from the daemon's
// MHD_OPTION_NOTIFY_CONNECTION callback (socketContext is taken for the
// hold).
void connectionNotified(MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code);
// That callback, for a daemon that needs no other.
void onConnection(void* unused, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode code);

}  // namespace HttpsCertificates
