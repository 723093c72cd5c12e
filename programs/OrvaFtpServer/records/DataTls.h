#pragma once
// The server's TLS settings: whether TLS (explicit FTPS) is offered, whether
// logins and data connections require it, the certificate and private key
// files (absolute, in the system's "C:\" form), whether an upload may end
// without close_notify, whether a data connection must resume the control
// connection's session, TLS 1.2's cipher list (empty: the server's own) and
// the type of key made with a certificate ("P-256" or "RSA-3072"). Kept in a file of their
// own (tls.xml, AccessTls); config.xml keeps its format. Stored unchecked;
// the text form lists className only.
//
// Threads: the user-interface thread reads and applies it while the server
// runs (sessions get what they need when they are made), so every getter,
// setter, copy and assignment runs under DataLock like DataConfig's.
#include <string>

#include "orva3/data/Data.h"

class DataTls : public orva3::data::Data {
public:
    // Where the certificate and key live unless the settings say otherwise,
    // below the data folder.
    static const char* const DEFAULT_CERTIFICATE_FILE;  // "\cnf\OrvaFtpServer.crt"
    static const char* const DEFAULT_KEY_FILE;          // "\cnf\OrvaFtpServer.key"
    static const char* const KEY_TYPE_P256;              // "P-256", the default
    static const char* const KEY_TYPE_RSA3072;           // "RSA-3072"

    DataTls();
    DataTls(const DataTls& other);
    DataTls& operator=(const DataTls& other);
    ~DataTls() override;

    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    void clear() override;
    // Empty file names become the defaults below the data folder.
    void fillDefaultFiles(const std::string& dataDir);

    void setEnabled(bool value);
    bool isEnabled() const;
    void setRequireLogin(bool value);
    bool isRequireLogin() const;
    void setRequireData(bool value);
    bool isRequireData() const;
    void setCertificateFile(std::string value);
    std::string getCertificateFile() const;
    void setKeyFile(std::string value);
    std::string getKeyFile() const;
    void setAllowTruncation(bool value);
    bool isAllowTruncation() const;
    void setRequireSessionReuse(bool value);
    bool isRequireSessionReuse() const;
    void setCipherList(std::string value);
    std::string getCipherList() const;
    void setCertificateKeyType(std::string value);
    std::string getCertificateKeyType() const;

protected:
    bool enabled_;
    bool requireLogin_;
    bool requireData_;
    std::string certificateFile_;
    std::string keyFile_;
    bool allowTruncation_;
    bool requireSessionReuse_;
    std::string cipherList_;
    std::string certificateKeyType_;
};
