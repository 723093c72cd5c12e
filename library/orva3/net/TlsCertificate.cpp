/*
 * Reads and describes PEM certificates, and makes a self-signed certificate together with its key.
 * Reading passes the file's text on to the description, which can also be called with text from
 * elsewhere. Creation generates the key, builds and signs the certificate with it, encodes both in
 * memory and only then writes the key file, followed by the certificate file. The public calls
 * answer false with a reason, and OpenSSL's error queue is cleared before its work starts, so that
 * the reason doesn't come from an earlier call.
 */
#include "orva3/net/TlsCertificate.h"

#include "orva3/file/SecretFile.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <win32/path.h>

#include "orva3/UtilityFormat.h"
#include "orva3/net/TlsContext.h"

namespace orva3::net {

namespace {

struct FreeX509 {
    void operator()(X509* value) const { X509_free(value); }
};
struct FreeKey {
    void operator()(EVP_PKEY* value) const { EVP_PKEY_free(value); }
};
struct FreeBio {
    void operator()(BIO* value) const { BIO_free_all(value); }
};
using X509Holder = std::unique_ptr<X509, FreeX509>;
using KeyHolder = std::unique_ptr<EVP_PKEY, FreeKey>;
using BioHolder = std::unique_ptr<BIO, FreeBio>;

bool linuxPathOf(const std::string& path, std::string& linuxPath) {
    return !path.empty() && win32::toLinuxPath(path, linuxPath) && !linuxPath.empty();
}

// lstat does not follow a symbolic link, so even a link that leads nowhere counts as existing and
// makes create refuse the name.
bool exists(const std::string& linuxPath) {
    struct stat info {};
    return lstat(linuxPath.c_str(), &info) == 0;
}

// Copies the text out, because the data pointer leads into the BIO's own buffer and ends with it.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// The key and the certificate are written as secrets are (SecretFile.h).
bool writeFileAtomically(const std::string& linuxPath, const std::string& bytes, mode_t mode,
                         std::string& reason) {
    return orva3::file::writeSecretFile(linuxPath, bytes, mode, reason);
}

bool addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject because it signs itself; the "hash" key
    // identifier is computed from the subject's public key.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added; -1
    // appends it after the others.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A host name fit for a DNS alternative name: letters, digits, "-" and ".".
bool isDnsName(const std::string& name) {
    // 253 characters is the longest a DNS name can be in text form.
    if (name.empty() || name.size() > 253) return false;
    for (char c : name) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.';
        if (!fits) return false;
    }
    return true;
}

X509Holder makeCertificate(EVP_PKEY* key, const std::string& commonName) {
    X509Holder certificate(X509_new());
    if (!certificate) return nullptr;
    X509* made = certificate.get();
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    serial[0] &= 0x7F;  // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // The serial is written into the certificate's own field; BN_free accepts null, so one call
    // covers both outcomes.
    const bool serialSet = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(made)) != nullptr;
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(made);
    // Version 2 means X.509 v3, which extensions require. The CN has to be added before the issuer
    // is set, since the issuer is a copy of the subject name as it stands then.
    if (!serialSet || X509_set_version(made, 2) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) != 1 ||
        X509_set_issuer_name(made, name) != 1 || X509_gmtime_adj(X509_getm_notBefore(made), 0) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(made), TlsCertificate::VALID_DAYS, 0, nullptr) == nullptr ||
        X509_set_pubkey(made, key) != 1) {
        return nullptr;
    }
    std::string alternatives = "DNS:localhost,IP:127.0.0.1";
    if (isDnsName(commonName) && commonName != "localhost") alternatives = "DNS:" + commonName + "," + alternatives;
    if (!addExtension(made, NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(made, NID_key_usage, "critical,digitalSignature") ||
        !addExtension(made, NID_ext_key_usage, "serverAuth") ||
        !addExtension(made, NID_subject_alt_name, alternatives) ||
        !addExtension(made, NID_subject_key_identifier, "hash")) {
        return nullptr;
    }
    // Signing comes last because the signature covers all fields and extensions. X509_sign answers
    // the signature's size, or 0 on failure.
    if (X509_sign(made, key, EVP_sha256()) <= 0) return nullptr;
    return certificate;
}

}  // namespace

bool TlsCertificate::readFile(const std::string& file, std::string& bytes, std::string& reason) {
    bytes.clear();
    std::string path;
    if (!linuxPathOf(file, path)) {
        reason = "file name not usable: " + file;
        return false;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = "does not open: " + path + ": " + std::strerror(errno);
        return false;
    }
    // A chain is a few KiB: a name that leads to anything else (a device, a
    // huge file) is refused rather than read without end.
    constexpr std::size_t LARGEST = 1024 * 1024;
    char buffer[4096];
    ssize_t count = 0;
    // The size is checked before each read, so the text can pass the limit by at most one buffer;
    // exactly 1048576 bytes are still accepted. An interrupted read adds nothing and is tried
    // again.
    while (bytes.size() <= LARGEST &&
           ((count = ::read(descriptor, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)))
        if (count > 0) bytes.append(buffer, static_cast<std::size_t>(count));
    // errno is saved before close, which may change it.
    const int readError = count < 0 ? errno : 0;
    close(descriptor);
    if (readError != 0 || bytes.empty() || bytes.size() > LARGEST) {
        reason = readError != 0      ? "does not read: " + path + ": " + std::strerror(readError)
                 : bytes.empty()     ? "empty: " + path
                                     : "larger than a certificate or key can be: " + path;
        // The bytes may be part of a private key, and clear alone would only reset the length.
        OPENSSL_cleanse(bytes.data(), bytes.size());
        bytes.clear();
        return false;
    }
    return true;
}

bool TlsCertificate::read(const std::string& certificateFile, Info& info, std::string& reason) {
    info = Info();
    std::string text;
    if (!readFile(certificateFile, text, reason)) {
        reason = "no certificate: " + reason;
        return false;
    }
    return describe(text, info, reason);
}

namespace {

// On a failure the name is simply empty, and describe carries on with it.
std::string nameText(const X509_NAME* name) {
    BioHolder text(BIO_new(BIO_s_mem()));
    if (!text || X509_NAME_print_ex(text.get(), name, 0, XN_FLAG_RFC2253) < 0) return std::string();
    return bioText(text.get());
}

}  // namespace

bool TlsCertificate::describe(const std::string& certificatePem, Info& info, std::string& reason) {
    info = Info();
    ERR_clear_error();
    // The BIO reads the caller's text in place without a copy. Only the first certificate in the
    // text is described, even when a chain follows.
    BioHolder source(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
    X509Holder certificate(source ? PEM_read_bio_X509(source.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate) {
        reason = TlsContext::takeError("the certificate does not read");
        return false;
    }
    info.subject = nameText(X509_get_subject_name(certificate.get()));
    info.issuer = nameText(X509_get_issuer_name(certificate.get()));
    std::tm until{};
    // A date that does not convert leaves both expiry fields at their defaults without failing the
    // call. tm counts years from 1900 and months from 0, so 130 and 0 print as 2030/01. The time
    // is UTC, hence timegm rather than mktime.
    if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &until) == 1) {
        info.notAfter = UtilityFormat::format("%04d/%02d/%02d %02d:%02d:%02d", until.tm_year + 1900,
                                              until.tm_mon + 1, until.tm_mday, until.tm_hour, until.tm_min,
                                              until.tm_sec);
        info.notAfterSeconds = static_cast<long long>(timegm(&until));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1) {
        reason = TlsContext::takeError("no fingerprint");
        return false;
    }
    // Each byte gives two digits, high half first, so 0xA7 becomes "A7"; the 32 bytes of SHA-256
    // make 95 characters with their colons.
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned int index = 0; index < length; ++index) {
        if (index > 0) info.fingerprint += ':';
        info.fingerprint += hex[digest[index] >> 4];
        info.fingerprint += hex[digest[index] & 0x0F];
    }
    return true;
}

bool TlsCertificate::create(const std::string& certificateFile, const std::string& keyFile,
                            const std::string& commonName, std::string& reason, KeyType type) {
    std::string certificatePath;
    std::string keyPath;
    if (!linuxPathOf(certificateFile, certificatePath) || !linuxPathOf(keyFile, keyPath)) {
        reason = "certificate or key file name not usable";
        return false;
    }
    // Compared after translation, so two spellings that translate to the same Linux path are
    // caught too.
    if (certificatePath == keyPath) {
        reason = "the certificate and the key need files of their own";
        return false;
    }
    if (exists(certificatePath) || exists(keyPath)) {
        reason = "a certificate or key file is there already; it is never replaced";
        return false;
    }
    ERR_clear_error();
    KeyHolder key(type == KeyType::RSA_3072 ? EVP_RSA_gen(3072) : EVP_EC_gen("P-256"));
    if (!key) {
        reason = TlsContext::takeError("no key made");
        return false;
    }
    X509Holder certificate = makeCertificate(key.get(), commonName.empty() ? "localhost" : commonName);
    if (!certificate) {
        reason = TlsContext::takeError("no certificate made");
        return false;
    }
    // The secure memory BIO keeps the encoded key in OpenSSL's secure heap where one is set up.
    // The key is encoded without a passphrase, so the file's mode (owner only) is what guards it.
    BioHolder keyText(BIO_new(BIO_s_secmem()));
    BioHolder certificateText(BIO_new(BIO_s_mem()));
    if (!keyText || !certificateText ||
        PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certificateText.get(), certificate.get()) != 1) {
        reason = TlsContext::takeError("the certificate does not encode");
        return false;
    }
    std::string keyBytes = bioText(keyText.get());
    const bool keyWritten = writeFileAtomically(keyPath, keyBytes, S_IRUSR | S_IWUSR, reason);
    // This copy lies in ordinary memory, so it is wiped before the result of the write is even
    // looked at.
    OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
    if (!keyWritten) return false;
    if (!writeFileAtomically(certificatePath, bioText(certificateText.get()), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH,
                             reason)) {
        // A key left behind without its certificate would make the next create refuse, since
        // either file's presence stops it.
        unlink(keyPath.c_str());
        return false;
    }
    return true;
}

}  // namespace orva3::net
