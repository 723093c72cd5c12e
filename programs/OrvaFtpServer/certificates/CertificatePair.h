#pragma once
// One certificate and its private key as every TLS listener of the server
// takes them, read once from the files the TLS settings name: what the
// certificate says (subject, issuer, expiry, SHA-256 fingerprint) for the
// log and the status views, the FTPS context (OpenSSL, with the settings'
// suites and requirements) and the form libmicrohttpd's handshakes take
// for the web console and the TCP admin API (GnuTLS: the certificate with
// its chain, and the key). Both libraries are given the same bytes, so the
// three listeners can never show two certificates.
//
// Threads: made whole or not at all, then never changed; any thread reads
// it. Whoever shook hands with it holds it (shared_ptr) while the
// connection lives, so a pair put aside by a renewal lives on for them.
#include <memory>
#include <string>
#include <vector>

#include "../records/DataTls.h"
#include "orva3/net/TlsCertificate.h"
#include "orva3/net/TlsContext.h"

struct gnutls_pcert_st;
typedef struct gnutls_privkey_st* gnutls_privkey_t;

class CertificatePair {
public:
    // The settings' certificate (PEM, a chain may follow it) and key (PEM,
    // not encrypted) read and loaded into every form; null, with reason,
    // when a file does not read, the key is not the certificate's, or
    // either library refuses them.
    static std::shared_ptr<const CertificatePair> load(const DataTls& settings, std::string& reason);

    ~CertificatePair();
    CertificatePair(const CertificatePair&) = delete;
    CertificatePair& operator=(const CertificatePair&) = delete;

    const orva3::net::TlsCertificate::Info& info() const { return described; }
    // The certificate file it was read from (the settings' Win32 form).
    const std::string& file() const { return certificateFile; }
    // For FTPS sessions: each keeps the context it began with.
    const std::shared_ptr<const orva3::net::TlsContext>& ftpsContext() const { return ftps; }
    // For GnuTLS's certificate callback (HttpsCertificates.h): the chain,
    // the certificate first, and the key. They live as long as the pair.
    gnutls_pcert_st* httpsChain() const;
    unsigned int httpsChainLength() const;
    gnutls_privkey_t httpsKey() const { return key; }

private:
    CertificatePair() = default;

    orva3::net::TlsCertificate::Info described;
    std::string certificateFile;
    std::shared_ptr<const orva3::net::TlsContext> ftps;
    std::vector<gnutls_pcert_st> chain;
    gnutls_privkey_t key = nullptr;

    bool loadHttps(const std::string& certificatePem, const std::string& keyPem, std::string& reason);
};
