#pragma once
// A certificate certbot issued or renewed (or the site's, from the store) (its lineage: live/NAME of its
// config folder), put in place as the certificate store's files, the
// certificate and key files that tls.xml names.
//
// The lineage's files are links into certbot's archive, which certbot moves
// on at each renewal: what they lead to is read, once, and its bytes are
// copied into our own files, never linked, so that the server never
// depends on certbot's folders (nor the service's user on reading them).
// Each file is replaced whole (a temporary file beside it, renamed into
// place; the key with mode 0600, the certificate 0644) by the user that
// runs the copy, which orva-ftpd-admin makes the data folder's owner. The
// caller holds the data folder's lock, which the server's reload takes
// too, so a reload reads the old pair or the new one, never a mixture.
//
// Nothing is put in place before the pair is known to load: the key must
// be the certificate's, as the server will check.
#include <string>

#include "orva3/net/TlsCertificate.h"

class AcmeLineage {
public:
    AcmeLineage() = default;
    ~AcmeLineage();
    AcmeLineage(const AcmeLineage&) = delete;
    AcmeLineage& operator=(const AcmeLineage&) = delete;

    // fullchain.pem (the certificate with the issuer's after it) and
    // privkey.pem of the lineage's folder (a Linux path). False, with
    // reason, when one does not read or they do not belong together.
    bool read(const std::string& linuxFolder, std::string& reason);
    // The same from a certificate (its chain after it) and key as PEM
    // text: the site's certificate as the store keeps it.
    bool take(std::string certificate, std::string key, std::string& reason);
    const orva3::net::TlsCertificate::Info& info() const { return described; }
    const std::string& certificate() const { return certificatePem; }
    const std::string& key() const { return keyPem; }

    enum class Placed { NEW, ALREADY };
    // Both at the names (Linux paths): NEW when either file changed,
    // ALREADY when both held these bytes already (nothing written). False,
    // with reason, when a file cannot be written: the key goes first, and
    // goes back to what it was when the certificate cannot follow, so a
    // failure leaves the old pair.
    bool place(const std::string& certificateFile, const std::string& keyFile, Placed& placed,
               std::string& reason) const;

private:
    std::string certificatePem;
    std::string keyPem;
    orva3::net::TlsCertificate::Info described;
};
