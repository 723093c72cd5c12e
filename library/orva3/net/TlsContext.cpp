/*
 * Builds one OpenSSL server context and fills it from PEM text. The constructor sets the protocol
 * range, options and session cache; load reads the two files and hands their text to loadPem,
 * which puts in certificate, chain and key in that order and sets loaded only when the last check
 * has passed. If SSL_CTX_new fails, context stays null, and the methods that configure it test for
 * that first. Failures come back as a reason, drawn by takeError from the thread's OpenSSL error
 * queue, which is why that queue is cleared before the calls it reports on.
 */
#include "orva3/net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <memory>

#include "orva3/net/TlsCertificate.h"

namespace orva3::net {

const char* const TlsContext::DEFAULT_TLS12_CIPHERS =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

TlsContext::TlsContext()
    : context(SSL_CTX_new(TLS_server_method())), loaded(false), requireReuse(true) {
    if (context == nullptr) return;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
    // A client may not renegotiate (a cheap way to load the server, and the
    // old renegotiation attacks); compression leaks secrets (CRIME).
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                     SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_cipher_list(context, DEFAULT_TLS12_CIPHERS);
    // After a partial write the same bytes may be offered again from another address; without this
    // mode OpenSSL refuses such a retry.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(context, SESSION_SECONDS);
}

bool TlsContext::setCipherList(const std::string& list, std::string& reason) {
    if (context == nullptr) {
        reason = "no TLS context";
        return false;
    }
    ERR_clear_error();
    // This list covers TLS 1.2 only: the TLS 1.3 suites are set apart and stay on whatever it
    // holds. Unknown names are passed over as long as one suite is left.
    if (SSL_CTX_set_cipher_list(context, list.empty() ? DEFAULT_TLS12_CIPHERS : list.c_str()) != 1) {
        reason = takeError("no usable cipher in the list: " + list);
        return false;
    }
    return true;
}

void TlsContext::setAllowTruncation(bool allow) {
    if (context == nullptr) return;
    if (allow)
        SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    else
        SSL_CTX_clear_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
}

void TlsContext::setRequireSessionReuse(bool require) { requireReuse = require; }

bool TlsContext::isSessionReuseRequired() const { return requireReuse; }

TlsContext::~TlsContext() {
    if (context != nullptr) SSL_CTX_free(context);
}

bool TlsContext::load(const std::string& certificateFile, const std::string& keyFile,
                      std::string& reason) {
    loaded = false;
    std::string certificatePem;
    std::string keyPem;
    if (!TlsCertificate::readFile(certificateFile, certificatePem, reason)) {
        reason = "certificate " + reason;
        return false;
    }
    if (!TlsCertificate::readFile(keyFile, keyPem, reason)) {
        reason = "private key " + reason;
        return false;
    }
    const bool done = loadPem(certificatePem, keyPem, reason);
    // Wiped whether loadPem succeeded or not; a plain fill before the string is destroyed could be
    // optimised away.
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    return done;
}

namespace {

struct FreeBio {
    void operator()(BIO* value) const { BIO_free(value); }
};
using BioHolder = std::unique_ptr<BIO, FreeBio>;

// The BIO reads the string's own memory, so text must outlive the holder.
BioHolder bioOf(const std::string& text) {
    return BioHolder(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// A key that needs a password has none here: it does not load, and
// OpenSSL never asks for one on a terminal.
int noPassword(char*, int, int, void*) { return -1; }

}  // namespace

bool TlsContext::loadPem(const std::string& certificatePem, const std::string& keyPem, std::string& reason) {
    loaded = false;
    if (context == nullptr) {
        reason = takeError("no TLS context");
        return false;
    }
    // Old entries in the queue would be mistaken below for a fault in the chain.
    ERR_clear_error();
    // As SSL_CTX_use_certificate_chain_file reads a file: the certificate,
    // then whatever chain follows it.
    BioHolder certificates = bioOf(certificatePem);
    X509* certificate =
        certificates ? PEM_read_bio_X509_AUX(certificates.get(), nullptr, noPassword, nullptr) : nullptr;
    // The context takes its own reference, so ours is released either way; X509_free accepts null.
    const bool used = certificate != nullptr && SSL_CTX_use_certificate(context, certificate) == 1;
    X509_free(certificate);
    // Without clearing, a second load would add its chain to the earlier one.
    if (!used || SSL_CTX_clear_chain_certs(context) != 1) {
        reason = takeError("certificate does not read");
        return false;
    }
    while (X509* link = PEM_read_bio_X509(certificates.get(), nullptr, noPassword, nullptr)) {
        // On success the context owns link; on failure it is still ours to free.
        if (SSL_CTX_add0_chain_cert(context, link) != 1) {
            X509_free(link);
            reason = takeError("the certificate's chain does not read");
            return false;
        }
    }
    // The end of the text is where the chain ends; anything else is a fault.
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && (ERR_GET_LIB(last) != ERR_LIB_PEM || ERR_GET_REASON(last) != PEM_R_NO_START_LINE)) {
        reason = takeError("the certificate's chain does not read");
        return false;
    }
    // The loop ends by queueing a no-start-line error, which takeError would otherwise return as
    // the key's fault.
    ERR_clear_error();
    BioHolder keyText = bioOf(keyPem);
    EVP_PKEY* key = keyText ? PEM_read_bio_PrivateKey(keyText.get(), nullptr, noPassword, nullptr) : nullptr;
    const bool keyUsed = key != nullptr && SSL_CTX_use_PrivateKey(context, key) == 1;
    EVP_PKEY_free(key);
    if (!keyUsed) {
        reason = takeError("private key does not read");
        return false;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        reason = takeError("the private key does not belong to the certificate");
        return false;
    }
    loaded = true;
    return true;
}

bool TlsContext::isLoaded() const { return loaded; }

SSL_CTX* TlsContext::handle() const { return context; }

std::string TlsContext::takeError(const std::string& fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    // ERR_error_string_n cuts a longer text to fit and ends it with a null.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace orva3::net
