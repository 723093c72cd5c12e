#pragma once
// The server's SFTP settings, as the rows of sftp.xml's table
// (SftpSettings.h). Stored unchecked; the text form lists className only.
//
// Threads: read and applied while the server runs, so every getter, setter,
// copy and assignment runs under DataLock like DataConfig's.
#include <string>
#include <vector>

#include "SettingsRecord.h"
#include "SftpSettings.h"

class DataSftp : public SettingsRecord {
public:
    // The host keys' files unless the settings name others, below the data
    // folder.
    static const char* const DEFAULT_ED25519_KEY;  // "\cnf\ssh_host_ed25519_key"
    static const char* const DEFAULT_ECDSA_KEY;    // "\cnf\ssh_host_ecdsa_key"
    static const char* const DEFAULT_RSA_KEY;      // "\cnf\ssh_host_rsa_key"

    DataSftp() : SettingsRecord(SftpSettings::file()) {}

    void setPort(int value) { setNumber(SftpSettings::PORT, value); }
    int getPort() const { return getInt(SftpSettings::PORT); }
    bool isEnabled() const { return getPort() > 0; }
    std::string getAddress() const { return getText(SftpSettings::ADDRESS); }
    // The host key files, filled with the defaults when none is named.
    std::vector<std::string> getHostKeyFiles(const std::string& dataDir) const;
    std::string getMethods() const { return getText(SftpSettings::METHODS); }
    bool allowsPassword() const { return getMethods() != SftpSettings::KEY; }
    bool allowsKey() const { return getMethods() != SftpSettings::PASSWORD; }
    std::string getCiphers() const { return getText(SftpSettings::CIPHERS); }
};
