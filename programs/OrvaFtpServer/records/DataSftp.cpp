#include "DataSftp.h"


const char* const DataSftp::DEFAULT_ED25519_KEY = "\\cnf\\ssh_host_ed25519_key";
const char* const DataSftp::DEFAULT_ECDSA_KEY = "\\cnf\\ssh_host_ecdsa_key";
const char* const DataSftp::DEFAULT_RSA_KEY = "\\cnf\\ssh_host_rsa_key";

std::vector<std::string> DataSftp::getHostKeyFiles(const std::string& dataDir) const
{
    // A copy (taken under the lock) completed as a read completes it.
    SettingsRecord filled(*this);
    getFile().complete(filled, dataDir);
    return SettingRows::splitList(filled.getText(SftpSettings::HOST_KEYS));
}
