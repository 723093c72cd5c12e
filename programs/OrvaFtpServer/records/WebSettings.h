#pragma once
// web.xml's table: HTTPS beside FTP and SFTP, on the same accounts, with
// the one certificate store's certificate: WebDAV below /dav/. The port
// (0, the default: no HTTPS) and the address it listens on (empty: the
// listen address of network.xml). The record is DataWeb.
#include "SettingsFile.h"

namespace WebSettings {

enum Row {
    PORT,
    ADDRESS,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace WebSettings
