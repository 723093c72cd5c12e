#pragma once
// The network page's check of its values before Apply: the passive range
// (ports 1-65535, the first not above the last), the passive address (empty
// or an IPv4 literal), the three speed limits (0-4194303 KiB/s) and the
// implicit FTPS port (1-65535, and while implicit FTPS is on not the
// server's own port). The first value refused is named in the text shown.
#include <string>

#include "../records/DataNetwork.h"

// "" when the values can be applied; the message for the administrator
// otherwise. mainPort: the port of the applied settings.
std::string checkNetwork(const DataNetwork& settings, int mainPort);
