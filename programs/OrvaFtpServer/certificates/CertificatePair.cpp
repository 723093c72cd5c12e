/*
 * Turns the certificate and key files the settings name into one pair that both OpenSSL and GnuTLS
 * can present. load reads each file once, hands the same text to the FTPS context, to the
 * certificate's description and to loadHttps, and returns null at the first step that fails. The
 * pair is filled while only load can reach it and leaves as a pointer to const. Its destructor
 * also releases a pair that was only partly loaded.
 */
#include "CertificatePair.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <cstring>

namespace {

// Borrows the text without a copy, so the string must stay alive and unchanged while GnuTLS reads
// the datum.
gnutls_datum_t datumOf(const std::string& text)
{
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), static_cast<unsigned int>(text.size())};
}

std::string gnutlsReason(const char* what, int code)
{
    return std::string(what) + ": " + gnutls_strerror(code);
}

// The key's text is wiped once both libraries hold their own form of it.
struct WipedText {
    std::string text;
    // A plain memset just before the memory is freed could be dropped by the compiler;
    // explicit_bzero is not.
    ~WipedText() { explicit_bzero(text.data(), text.size()); }
};

}  // namespace

std::shared_ptr<const CertificatePair> CertificatePair::load(const DataTls& settings, std::string& reason)
{
    std::string certificatePem;
    WipedText keyPem;
    if (!orva3::net::TlsCertificate::readFile(settings.getCertificateFile(), certificatePem, reason)) {
        reason = "certificate " + reason;
        return nullptr;
    }
    if (!orva3::net::TlsCertificate::readFile(settings.getKeyFile(), keyPem.text, reason)) {
        reason = "private key " + reason;
        return nullptr;
    }
    std::shared_ptr<CertificatePair> pair(new CertificatePair());
    auto context = std::make_shared<orva3::net::TlsContext>();
    context->setAllowTruncation(settings.isAllowTruncation());
    context->setRequireSessionReuse(settings.isRequireSessionReuse());
    // The chain stops at the first failure, so reason is what that step wrote.
    if (!context->setCipherList(settings.getCipherList(), reason) ||
        !context->loadPem(certificatePem, keyPem.text, reason) ||
        !orva3::net::TlsCertificate::describe(certificatePem, pair->described, reason) ||
        !pair->loadHttps(certificatePem, keyPem.text, reason))
        return nullptr;
    pair->ftps = std::move(context);
    pair->certificateFile = settings.getCertificateFile();
    return pair;
}

bool CertificatePair::loadHttps(const std::string& certificatePem, const std::string& keyPem, std::string& reason)
{
    const gnutls_datum_t certificates = datumOf(certificatePem);
    gnutls_x509_crt_t* read = nullptr;
    unsigned int count = 0;
    int result = gnutls_x509_crt_list_import2(&read, &count, &certificates, GNUTLS_X509_FMT_PEM, 0);
    if (result < 0) {
        reason = gnutlsReason("the certificate does not read for HTTPS", result);
        return false;
    }
    // The import writes into entries that must already exist: a leaf with its issuer behind it
    // makes 2.
    chain.resize(count);
    unsigned int imported = count;
    result = gnutls_pcert_import_x509_list(chain.data(), read, &imported, 0);
    // The imported entries carry their own encoded form, so the parsed list goes whether or not
    // the import worked.
    for (unsigned int index = 0; index < count; ++index) gnutls_x509_crt_deinit(read[index]);
    gnutls_free(read);
    if (result < 0) {
        // Emptied so that the destructor releases no entry of a failed import.
        chain.clear();
        reason = gnutlsReason("the certificate does not read for HTTPS", result);
        return false;
    }
    chain.resize(imported);
    const gnutls_datum_t keyText = datumOf(keyPem);
    result = gnutls_privkey_init(&key);
    // No password is passed, so an encrypted key fails here.
    if (result >= 0) result = gnutls_privkey_import_x509_raw(key, &keyText, GNUTLS_X509_FMT_PEM, nullptr, 0);
    if (result < 0) {
        reason = gnutlsReason("the private key does not read for HTTPS", result);
        return false;
    }
    return true;
}

gnutls_pcert_st* CertificatePair::httpsChain() const
{
    // GnuTLS takes it unchanged, through a pointer that is not const.
    return const_cast<gnutls_pcert_st*>(chain.data());
}

unsigned int CertificatePair::httpsChainLength() const
{
    return static_cast<unsigned int>(chain.size());
}

CertificatePair::~CertificatePair()
{
    for (gnutls_pcert_st& certificate : chain) gnutls_pcert_deinit(&certificate);
    if (key != nullptr) gnutls_privkey_deinit(key);
}
