#pragma once
// The server program's use of TLS: the check of the TLS settings that the
// TLS page makes at Apply and the start makes again, the certificate made
// when TLS is on and none exists, and the start's TLS set-up, which loads
// the certificate into the listening server and logs what the
// administrator compares clients' warnings with (its SHA-256 fingerprint),
// and the reload's, which reads the certificate and key again.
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
    // missing) is loaded and handed to the server with the two requirements
    // (2000031 logged); with TLS off the server goes without. False, with
    // the message for the administrator, when TLS is on but cannot be used
    // (4000006 logged): the server must not start then.
    static bool prepareServer(const DataTls& settings, OrvaFtpServer& server, std::string& message);
    // The reload's TLS, for the sessions that begin afterwards: with TLS
    // on in the settings, the certificate and key are read again (made when
    // neither exists) into a new context that takes the place of the
    // running one, with the settings' requirements (2000035 logged); a pair
    // that does not load leaves TLS as it runs (3000035 logged). Open
    // sessions keep the context they began with. Turning TLS off waits for
    // the next start: true then, nothing changed.
    static bool reloadServer(const DataTls& settings, OrvaFtpServer& server);
    // What the settings window shows of the certificate; false when there is
    // none that reads.
    static bool readCertificate(const DataTls& settings, orva3::net::TlsCertificate::Info& info);
};
