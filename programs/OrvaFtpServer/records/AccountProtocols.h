#pragma once
// The protocols an account may log in over, as its protocols field (or its
// group's) names them: a comma list of
//
//   ftp   FTP, in clear or with TLS
//   ftps  FTP with TLS for the login and every data connection
//   sftp  SFTP
//   web   the HTTPS web client and WebDAV
//
// Empty: every one. An account that names ftps but not ftp logs in over
// FTP only under TLS, and its transfers and listings need PROT P.
#include <string>

namespace AccountProtocols {

enum class Protocol { FTP, SFTP, WEB };

// One of the four names.
bool isName(const std::string& word);
// Whether the field's text lets a login in over the protocol, its
// connection under TLS (tls) or not.
bool allows(const std::string& protocols, Protocol protocol, bool tls);
// Whether FTP's data connections must run TLS for the account.
bool needsProtectedData(const std::string& protocols);
// The name the records give a login's protocol ("ftp", "ftps", "sftp", "web").
const char* nameOf(Protocol protocol, bool tls);

}  // namespace AccountProtocols
