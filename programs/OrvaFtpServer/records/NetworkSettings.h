#pragma once
// network.xml's table: names on the wire, the passive range and address,
// the speed limits, the implicit FTPS port, the admin API's TCP listener,
// the one address the server listens on and the balancers trusted to name
// clients with a PROXY protocol header (and how long a header may take), how
// long a stopping service lets its working sessions finish and how long a
// session may be idle meanwhile, the name this server goes by among the
// servers of its site, and the web console's HTTPS listener (the record is
// DataNetwork).
// A value out of its range reads as its default, and a passive range whose
// ends do not make one reads as the default range.
#include "SettingsFile.h"

namespace NetworkSettings {

enum Row {
    UTF8_NAMES,
    PASSIVE_PORT_FIRST,
    PASSIVE_PORT_LAST,
    PASSIVE_ADDRESS,
    DOWNLOAD_LIMIT,
    UPLOAD_LIMIT,
    SERVER_LIMIT,
    IMPLICIT_TLS_ENABLED,
    IMPLICIT_TLS_PORT,
    API_TCP_ENABLED,
    API_TCP_ADDRESS,
    API_TCP_PORT,
    API_TOKEN_HASH,
    LISTEN_ADDRESS,
    PROXY_TRUSTED,
    PROXY_REQUIRED,
    DRAIN_SECONDS,
    DRAIN_IDLE_SECONDS,
    PROXY_HEADER_SECONDS,
    NODE_NAME,
    CONSOLE_ENABLED,
    CONSOLE_ADDRESS,
    CONSOLE_PORT,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace NetworkSettings
