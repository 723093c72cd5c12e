#pragma once
// The server's certificate on disk: what the settings window, the log and
// the status views show of it (subject, issuer, expiry, SHA-256
// fingerprint), and the self-signed certificate the server makes for itself
// when TLS is on and none exists.
//
// The private key is written readable by its owner alone (mode 0600) and
// is never shown or logged. Both files are written beside their final names
// first and renamed into place, the key before the certificate: a
// certificate on disk always has its whole key.
#include <string>

namespace orva3::net {

class TlsCertificate {
public:
    // Days a made certificate is valid.
    static constexpr int VALID_DAYS = 825;

    // P-256 by default; RSA for clients that know no ECDSA certificate.
    enum class KeyType { P256, RSA_3072 };

    struct Info {
        std::string subject;      // RFC 2253 form, "CN=host"
        std::string issuer;       // the same form; the subject's own for a self-signed one
        std::string notAfter;     // "YYYY/MM/DD HH:MM:SS" in UTC
        long long notAfterSeconds = 0;  // the same, seconds since the epoch
        std::string fingerprint;  // SHA-256, upper-case hex pairs joined by ":"
    };

    TlsCertificate() = delete;

    // Reads the PEM certificate at the path (the system's Win32 form). False,
    // with reason, when there is none or it does not read.
    static bool read(const std::string& certificateFile, Info& info, std::string& reason);
    // The same of PEM text already read (the first certificate of a chain).
    static bool describe(const std::string& certificatePem, Info& info, std::string& reason);
    // The bytes of a PEM file at the path (the system's Win32 form), for a
    // caller that reads a certificate and its key once and hands the same
    // bytes to every TLS library. False, with reason, when it does not read
    // or is empty.
    static bool readFile(const std::string& file, std::string& bytes, std::string& reason);
    // Makes a new key of the type and a self-signed certificate for commonName
    // (also named as the subject's alternative name, with localhost and
    // 127.0.0.1). Refuses to replace either file when it exists. False, with
    // reason, when anything fails; nothing is left at the final names then.
    static bool create(const std::string& certificateFile, const std::string& keyFile,
                       const std::string& commonName, std::string& reason, KeyType type = KeyType::P256);
};

}  // namespace orva3::net
