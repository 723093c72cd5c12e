#pragma once
// The log's level as log.xml's row names it, given to the logger: at the
// start, at a reload and at the Log page's Apply alike.
#include "../records/DataLogSettings.h"

namespace LogLevel {

// The logger keeps the records of the settings' level and above; an empty
// level (a record never completed) is INFO.
void apply(const DataLogSettings& settings);

}  // namespace LogLevel
