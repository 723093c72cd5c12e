#include "SettingsFiles.h"

#include "AccountSettings.h"
#include "ConfigSettings.h"
#include "DefenderSettings.h"
#include "LdapSettings.h"
#include "LogSettings.h"
#include "NetworkSettings.h"
#include "SftpSettings.h"
#include "StoreSettings.h"
#include "TlsSettings.h"
#include "WebSettings.h"

namespace SettingsFiles {

std::span<const SettingsFile* const> all()
{
    static const SettingsFile* const files[] = {&ConfigSettings::file(), &TlsSettings::file(),
                                                &NetworkSettings::file(), &LogSettings::file(),
                                                &StoreSettings::file(),
                                                &AccountSettings::file(),
                                                &DefenderSettings::file(),
                                                &SftpSettings::file(),
                                                &WebSettings::file(),
                                                &LdapSettings::file()};
    return files;
}

}  // namespace SettingsFiles
