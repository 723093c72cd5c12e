/*
 * Passes on the page's message from the settings' shared row check.
 */
#include "ConfigCheck.h"

#include "../records/SettingsCheck.h"

std::string checkConfig(const DataConfig& settings)
{
    return SettingsCheck::ofRows(settings).page;
}
