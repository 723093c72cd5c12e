#pragma once
// The check of the server settings that the Settings page makes at Apply and
// the Control page makes before it starts the server: the rows of
// config.xml's table (ConfigSettings.h): a port of 1 to 65535, a root folder
// given as an absolute path with its drive (not the file system's root),
// time-outs of at least one second and a connection limit of at least one.
// Whether the root folder exists is the start's own test.
#include <string>

#include "../records/DataConfig.h"

// The message that names the first field out of range; empty when every
// field may be used.
std::string checkConfig(const DataConfig& settings);
