#pragma once
// oidc.xml's table: single sign-on through the site's OpenID Connect
// provider for the web console's administrators and, where it is turned on,
// the web client's account holders. No issuer (the default): no single
// sign-on, the passwords alone. The record is DataOidc.
//
// The client's secret is never a setting: it is read from a file of its own
// (mode 0600, no more) at each sign-on, as the LDAP service's password is,
// so no setting shown by the admin command, the API or the console holds it.
#include "SettingsFile.h"

namespace OidcSettings {

enum Row {
    ISSUER,
    CLIENT_ID,
    CLIENT_SECRET_FILE,
    REDIRECT_BASE,
    CA_FILE,
    PROVIDER_NAME,
    NAME_CLAIM,
    GROUP_CLAIM,
    CONSOLE_ROLES,
    CONSOLE_PASSWORD,
    WEB_CLIENT,
    WEB_CLIENT_ID,
    WEB_CLIENT_SECRET_FILE,
    WEB_REDIRECT_BASE,
    WEB_NAME_CLAIM,
    WEB_PASSWORD,
    WEB_ACCOUNTS,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace OidcSettings
