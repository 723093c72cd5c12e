/*
 * Gathers the tables of the settings files into one list of pointers, the fixed ones first and the
 * object stores' after them, for callers that loop over them all.
 */
#include "SettingsFiles.h"

#include "AccountSettings.h"
#include "ConfigSettings.h"
#include "DefenderSettings.h"
#include "LdapSettings.h"
#include "LogSettings.h"
#include "NetworkSettings.h"
#include "ObjectStoreSettings.h"
#include "OidcSettings.h"
#include "SftpSettings.h"
#include "StoreSettings.h"
#include "TlsSettings.h"
#include "WebSettings.h"

namespace SettingsFiles {

std::vector<const SettingsFile*> all()
{
    static const SettingsFile* const files[] = {&ConfigSettings::file(), &TlsSettings::file(),
                                                &NetworkSettings::file(), &LogSettings::file(),
                                                &StoreSettings::file(),
                                                &AccountSettings::file(),
                                                &DefenderSettings::file(),
                                                &SftpSettings::file(),
                                                &WebSettings::file(),
                                                &LdapSettings::file(),
                                                &OidcSettings::file()};
    // The array is filled once, at the first call, but the vector is built anew each time, because
    // ObjectStoreSettings::files() is asked again and may then answer more stores.
    std::vector<const SettingsFile*> every(std::begin(files), std::end(files));
    for (const SettingsFile* store : ObjectStoreSettings::files()) every.push_back(store);
    return every;
}

}  // namespace SettingsFiles
