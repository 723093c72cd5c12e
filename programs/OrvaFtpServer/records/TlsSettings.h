#pragma once
// tls.xml's table: whether TLS (explicit FTPS) is offered and required, the
// certificate and key files, and how TLS treats data connections (the
// record is DataTls). Empty file names mean the files below the data
// folder (DataTls::fillDefaultFiles). Every setting is taken at the start.
#include "SettingsFile.h"

namespace TlsSettings {

enum Row {
    ENABLED,
    REQUIRE_LOGIN,
    REQUIRE_DATA,
    CERTIFICATE_FILE,
    KEY_FILE,
    ALLOW_TRUNCATION,
    REQUIRE_SESSION_REUSE,
    CIPHER_LIST,
    CERTIFICATE_KEY_TYPE,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace TlsSettings
