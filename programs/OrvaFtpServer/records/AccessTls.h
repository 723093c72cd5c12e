#pragma once
// Reads and writes tls.xml under the data folder's cnf by its table
// (TlsSettings.h): see AccessSettings.h.
#include "AccessSettings.h"
#include "DataTls.h"

using AccessTls = AccessSettings;
