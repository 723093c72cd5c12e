#pragma once
// Reads and writes log.xml under the data folder's cnf by its table
// (LogSettings.h): see AccessSettings.h.
#include "AccessSettings.h"
#include "DataLogSettings.h"

using AccessLogSettings = AccessSettings;
