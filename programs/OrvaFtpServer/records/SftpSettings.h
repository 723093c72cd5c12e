#pragma once
// sftp.xml's table: SFTP beside FTP, on the same accounts. The port (0, the
// default: SFTP off) and the address it listens on (empty: the listen
// address of network.xml), the host key files (empty: the Ed25519 and
// ECDSA P-256 keys below the data folder, and an RSA one where asked; a
// key file that is not there is made at the start), the methods a client
// may authenticate by, and the ciphers (empty: libssh's safe defaults; a
// list narrows them). The record is DataSftp.
#include "SettingsFile.h"

namespace SftpSettings {

enum Row {
    PORT,
    ADDRESS,
    HOST_KEYS,
    RSA_HOST_KEY,
    METHODS,
    CIPHERS,
    ROW_COUNT
};

// The methods' choices.
extern const char* const PASSWORD_AND_KEY;  // "password,publickey", the default
extern const char* const PASSWORD;          // "password"
extern const char* const KEY;               // "publickey"

const SettingsFile& file();

}  // namespace SftpSettings
