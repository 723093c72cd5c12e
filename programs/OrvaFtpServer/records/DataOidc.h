#pragma once
// Single sign-on for the web console and the web client, as the rows of
// oidc.xml's table
// (OidcSettings.h). Stored unchecked.
//
// Threads: every getter, setter, copy and assignment runs under DataLock;
// a sign-on takes a copy and reads that.
#include <string>
#include <vector>

#include "OidcSettings.h"
#include "SettingsRecord.h"

class DataOidc : public SettingsRecord {
public:
    DataOidc() : SettingsRecord(OidcSettings::file()) {}

    // Single sign-on is offered where an issuer and a client are named.
    bool isEnabled() const { return !getIssuer().empty() && !getClientId().empty(); }
    std::string getIssuer() const { return getText(OidcSettings::ISSUER); }
    std::string getClientId() const { return getText(OidcSettings::CLIENT_ID); }
    // Paths in the records' form ("C:\...").
    std::string getClientSecretFile() const { return getText(OidcSettings::CLIENT_SECRET_FILE); }
    std::string getCaFile() const { return getText(OidcSettings::CA_FILE); }
    std::string getRedirectBase() const { return getText(OidcSettings::REDIRECT_BASE); }
    std::string getProviderName() const { return getText(OidcSettings::PROVIDER_NAME); }
    std::string getNameClaim() const { return getText(OidcSettings::NAME_CLAIM); }
    std::string getGroupClaim() const { return getText(OidcSettings::GROUP_CLAIM); }
    // "GROUP:ROLE" items, ROLE a role's word (RoleRights::word).
    std::vector<std::string> getConsoleRoles() const
    {
        return SettingRows::splitList(getText(OidcSettings::CONSOLE_ROLES));
    }
    bool isConsolePasswordOn() const { return isOn(OidcSettings::CONSOLE_PASSWORD); }

    // The web client's: offered where it is turned on, the provider set
    // and its redirect named.
    bool isWebEnabled() const
    {
        return isOn(OidcSettings::WEB_CLIENT) && isEnabled() && !getWebRedirectBase().empty();
    }
    // Its own client, or the console's (id and secret file) when it names none.
    std::string getWebClientId() const
    {
        const std::string own = getText(OidcSettings::WEB_CLIENT_ID);
        return own.empty() ? getClientId() : own;
    }
    std::string getWebClientSecretFile() const
    {
        return getText(OidcSettings::WEB_CLIENT_ID).empty() ? getClientSecretFile()
                                                             : getText(OidcSettings::WEB_CLIENT_SECRET_FILE);
    }
    std::string getWebRedirectBase() const { return getText(OidcSettings::WEB_REDIRECT_BASE); }
    std::string getWebNameClaim() const
    {
        const std::string own = getText(OidcSettings::WEB_NAME_CLAIM);
        return own.empty() ? getNameClaim() : own;
    }
    bool isWebPasswordOn() const { return isOn(OidcSettings::WEB_PASSWORD); }
    // "GROUP:ACCOUNT" items.
    std::vector<std::string> getWebAccounts() const
    {
        return SettingRows::splitList(getText(OidcSettings::WEB_ACCOUNTS));
    }
};
