#pragma once
// The server's TLS settings, as the rows of tls.xml's table (TlsSettings.h):
// whether TLS (explicit FTPS) is offered, whether logins and data
// connections require it, the certificate and private key files (absolute,
// in the system's "C:\" form), whether an upload may end without
// close_notify, whether a data connection must resume the control
// connection's session, TLS 1.2's cipher list (empty: the server's own) and
// the type of key made with a certificate ("P-256" or "RSA-3072").
// config.xml keeps its format. Stored unchecked; the text form lists
// className only.
//
// Threads: the user-interface thread reads and applies it while the server
// runs (sessions get what they need when they are made), so every getter,
// setter, copy and assignment runs under DataLock like DataConfig's.
#include <string>

#include "SettingsRecord.h"
#include "TlsSettings.h"

class DataTls : public SettingsRecord {
public:
    // Where the certificate and key live unless the settings say otherwise,
    // below the data folder.
    static const char* const DEFAULT_CERTIFICATE_FILE;  // "\cnf\OrvaFtpServer.crt"
    static const char* const DEFAULT_KEY_FILE;          // "\cnf\OrvaFtpServer.key"
    static const char* const KEY_TYPE_P256;              // "P-256", the default
    static const char* const KEY_TYPE_RSA3072;           // "RSA-3072"

    DataTls() : SettingsRecord(TlsSettings::file()) {}

    // Empty file names become the defaults below the data folder.
    void fillDefaultFiles(const std::string& dataDir);

    void setEnabled(bool value) { setOn(TlsSettings::ENABLED, value); }
    bool isEnabled() const { return isOn(TlsSettings::ENABLED); }
    void setRequireLogin(bool value) { setOn(TlsSettings::REQUIRE_LOGIN, value); }
    bool isRequireLogin() const { return isOn(TlsSettings::REQUIRE_LOGIN); }
    void setRequireData(bool value) { setOn(TlsSettings::REQUIRE_DATA, value); }
    bool isRequireData() const { return isOn(TlsSettings::REQUIRE_DATA); }
    void setCertificateFile(std::string value) { setText(TlsSettings::CERTIFICATE_FILE, std::move(value)); }
    std::string getCertificateFile() const { return getText(TlsSettings::CERTIFICATE_FILE); }
    void setKeyFile(std::string value) { setText(TlsSettings::KEY_FILE, std::move(value)); }
    std::string getKeyFile() const { return getText(TlsSettings::KEY_FILE); }
    void setAllowTruncation(bool value) { setOn(TlsSettings::ALLOW_TRUNCATION, value); }
    bool isAllowTruncation() const { return isOn(TlsSettings::ALLOW_TRUNCATION); }
    void setRequireSessionReuse(bool value) { setOn(TlsSettings::REQUIRE_SESSION_REUSE, value); }
    bool isRequireSessionReuse() const { return isOn(TlsSettings::REQUIRE_SESSION_REUSE); }
    void setCipherList(std::string value) { setText(TlsSettings::CIPHER_LIST, std::move(value)); }
    std::string getCipherList() const { return getText(TlsSettings::CIPHER_LIST); }
    void setCertificateKeyType(std::string value) { setText(TlsSettings::CERTIFICATE_KEY_TYPE, std::move(value)); }
    std::string getCertificateKeyType() const { return getText(TlsSettings::CERTIFICATE_KEY_TYPE); }
};
