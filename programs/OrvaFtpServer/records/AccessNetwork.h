#pragma once
// Reads and writes network.xml under the data folder's cnf by its table
// (NetworkSettings.h): see AccessSettings.h.
#include "AccessSettings.h"
#include "DataNetwork.h"

using AccessNetwork = AccessSettings;
