#pragma once
// The server's TLS settings: whether TLS (explicit FTPS) is offered, whether
// logins and data connections require it, and the certificate and private
// key files (absolute, in the system's "C:\" form). Kept in a file of their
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

protected:
    bool enabled_;
    bool requireLogin_;
    bool requireData_;
    std::string certificateFile_;
    std::string keyFile_;
};
