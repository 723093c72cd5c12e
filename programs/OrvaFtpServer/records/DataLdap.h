#pragma once
// The directory of accounts beside the server's own, as the rows of
// ldap.xml's table (LdapSettings.h). Stored unchecked; the text form lists
// className only.
//
// Threads: every getter, setter, copy and assignment runs under DataLock;
// a login takes a copy and reads that.
#include <string>
#include <vector>

#include "LdapSettings.h"
#include "SettingsRecord.h"

class DataLdap : public SettingsRecord {
public:
    DataLdap() : SettingsRecord(LdapSettings::file()) {}

    // A directory is asked only where servers are named.
    bool isEnabled() const { return !getServers().empty(); }
    std::vector<std::string> getServers() const { return SettingRows::splitList(getText(LdapSettings::SERVERS)); }
    std::string getBase() const { return getText(LdapSettings::BASE); }
    std::string getUserFilter() const { return getText(LdapSettings::USER_FILTER); }
    std::string getBindDn() const { return getText(LdapSettings::BIND_DN); }
    // Paths in the records' form ("C:\...").
    std::string getBindPasswordFile() const { return getText(LdapSettings::BIND_PASSWORD_FILE); }
    std::string getCaFile() const { return getText(LdapSettings::CA_FILE); }
    bool isStartTls() const { return isOn(LdapSettings::STARTTLS); }
    bool isPlainAllowed() const { return isOn(LdapSettings::ALLOW_PLAIN); }
    int getTimeout() const { return getInt(LdapSettings::TIMEOUT); }
    std::string getKeyAttribute() const { return getText(LdapSettings::KEY_ATTRIBUTE); }
    std::string getGroupAttribute() const { return getText(LdapSettings::GROUP_ATTRIBUTE); }
    std::string getGroupFilter() const { return getText(LdapSettings::GROUP_FILTER); }
    std::string getGroupBase() const { return getText(LdapSettings::GROUP_BASE); }
    std::string getDefaultAccount() const { return getText(LdapSettings::DEFAULT_ACCOUNT); }
    std::string getHome() const { return getText(LdapSettings::HOME); }
    std::string getHomeAttribute() const { return getText(LdapSettings::HOME_ATTRIBUTE); }
    int getRecheckInterval() const { return getInt(LdapSettings::RECHECK_INTERVAL); }
    std::vector<std::string> getSources() const { return SettingRows::splitList(getText(LdapSettings::SOURCES)); }
    // Paths in the records' form.
    std::string getExternalProgram() const { return getText(LdapSettings::EXTERNAL_PROGRAM); }
    std::string getExternalUrl() const { return getText(LdapSettings::EXTERNAL_URL); }
    std::string getExternalCaFile() const { return getText(LdapSettings::EXTERNAL_CA_FILE); }
    std::string getExternalSecretFile() const { return getText(LdapSettings::EXTERNAL_SECRET_FILE); }
    int getExternalTimeout() const { return getInt(LdapSettings::EXTERNAL_TIMEOUT); }
    int getExternalCacheEntries() const { return getInt(LdapSettings::EXTERNAL_CACHE_ENTRIES); }
    int getExternalCacheSeconds() const { return getInt(LdapSettings::EXTERNAL_CACHE_SECONDS); }
    std::string getExternalDefaultAccount() const { return getText(LdapSettings::EXTERNAL_DEFAULT_ACCOUNT); }
    bool isExternalAmend() const { return isOn(LdapSettings::EXTERNAL_AMEND); }
    // An external source is asked only where a program or a URL is set.
    bool isExternalSet() const { return !getExternalProgram().empty() || !getExternalUrl().empty(); }
};
