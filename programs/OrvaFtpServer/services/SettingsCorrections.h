#pragma once
// The record (3000042) of a settings file's value that was out of its range
// and gave way to its default (AccessSettings::getCorrections), one per
// value: made by the start-up once the log runs, and by the reload.
#include <string>
#include <vector>

#include "../records/AccessSettings.h"

namespace SettingsCorrections {

void log(const std::string& path, const std::vector<SettingsCorrection>& corrections, const char* source,
         const char* method);

}  // namespace SettingsCorrections
