#pragma once
// The server's TLS settings as OpenSSL holds them: the certificate and its
// private key, TLS 1.2 and 1.3 only, no compression, no renegotiation asked
// by a client, TLS 1.2 suites of ECDHE with AEAD ciphers only (unless the
// settings name others), and the session cache that lets a data connection
// resume the TLS session of its control connection. A peer that closes TCP
// without close_notify has cut the stream short: the receive fails, unless
// the settings allow it for clients that never send one. One context serves the
// connections of a running server until a new one (a renewed certificate)
// takes its place for the sessions that begin afterwards; connections keep
// theirs alive through their shared_ptr while they live.
//
// Threads: loaded once, before any connection uses it; afterwards only
// read (OpenSSL locks its own session cache).
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace orva3::net {

class TlsContext {
public:
    // How long a TLS session may be resumed: a control connection may sit
    // idle between transfers far longer than OpenSSL's five minutes, and its
    // data connections must still resume it.
    static constexpr long SESSION_SECONDS = 86400;

    // TLS 1.2: forward secrecy and AES-GCM or ChaCha20-Poly1305, no CBC
    // (its padding checks leak timing). TLS 1.3's suites are all AEAD.
    static const char* const DEFAULT_TLS12_CIPHERS;

    TlsContext();
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Reads the certificate (PEM, a chain may follow it) and its private
    // key (PEM); the paths in the system's Win32 form. False, with reason
    // set, when either does not read or they do not belong together.
    bool load(const std::string& certificateFile, const std::string& keyFile, std::string& reason);
    // The same of PEM text already read: the certificate with its chain
    // after it, and the key (never one that asks for a password).
    bool loadPem(const std::string& certificatePem, const std::string& keyPem, std::string& reason);
    bool isLoaded() const;

    // Set before any connection uses the context. An empty list means the
    // default; false, with reason, when OpenSSL knows no suite of the list.
    bool setCipherList(const std::string& list, std::string& reason);
    // A close without close_notify ends the stream as a plain close does.
    void setAllowTruncation(bool allow);
    // A data connection must resume its control connection's session
    // (on unless the settings say otherwise).
    void setRequireSessionReuse(bool require);
    bool isSessionReuseRequired() const;
    SSL_CTX* handle() const;

    // The text of OpenSSL's oldest queued error (the queue is emptied), or
    // fallback when none is queued.
    static std::string takeError(const std::string& fallback);

private:
    SSL_CTX* context;
    bool loaded;
    bool requireReuse;
};

}  // namespace orva3::net
