#pragma once
// The server program's use of TLS: the check of the TLS settings that the
// TLS page makes at Apply and the start makes again, the certificate made
// when TLS is on and none exists, and the start's TLS set-up, which takes
// the certificate into the certificate store (CertificateStore.h), hands
// its FTPS context to the listening server and logs what the administrator
// compares clients' warnings with (its SHA-256 fingerprint), and the
// reload's, which has the store take the certificate and key again for
// every TLS listener.
#include <string>

#include "../records/DataTls.h"
#include "orva3/net/TlsCertificate.h"

class OrvaFtpServer;

class UtilityTls {
public:
    UtilityTls() = delete;

    // The message that names the first unusable field of enabled settings
    // (certificate and key files: absolute paths with a drive, two different
    // files; a known key type; a cipher list OpenSSL can use); empty when
    // they may be used or TLS is off.
    static std::string check(const DataTls& settings);
    // When neither the certificate nor the key file exists, makes a
    // self-signed certificate for this host with a key of the settings' type
    // (2000030 logged with its fingerprint). 1 made, 0 both were there, -1 failed (reason set; one
    // file without the other is a failure too: a key is never replaced).
    static int ensureCertificate(const DataTls& settings, std::string& reason);
    // The start's TLS: with TLS enabled, the certificate (made when
    // missing) is taken into the store and its FTPS context handed to the
    // server with the two requirements (2000031 logged); with TLS off the
    // server goes without. False, with the message for the administrator,
    // when TLS is on but cannot be used (4000006 logged): the server must
    // not start then.
    static bool prepareServer(const DataTls& settings, OrvaFtpServer& server, std::string& message);
    // The reload's TLS, for the connections that begin afterwards: the
    // store takes the certificate and key again (made when TLS is on and
    // neither exists) for FTPS, the web console and the TCP API alike, and
    // FTPS gets its new context with the settings' requirements (2000035
    // logged); a pair that does not load leaves every listener with the
    // pair it has (3000035 logged). Open connections keep the certificate
    // they began with. Turning TLS off waits for the next start: FTPS goes
    // on as it runs, while the console and the API still take a renewal.
    // True when nothing was refused.
    static bool reloadServer(const DataTls& settings, OrvaFtpServer& server);
    // What the settings window shows of the certificate; false when there is
    // none that reads.
    static bool readCertificate(const DataTls& settings, orva3::net::TlsCertificate::Info& info);
};
