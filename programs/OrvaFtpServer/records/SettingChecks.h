#pragma once
// The checks a settings row may name (SettingRow::check): each takes the
// value's text (one item of a list) and answers whether it may be used.
#include <string>

namespace SettingChecks {

// Empty, or an IPv4 address in dotted decimal (no octal, no short forms).
bool isIpv4OrEmpty(const std::string& text);
// 64 lower-case hexadecimal digits (a SHA-256), or empty.
bool isSha256HexOrEmpty(const std::string& text);
// An IPv4 or IPv6 address.
bool isAddress(const std::string& text);
// An address, or an address and a prefix length ("192.0.2.0/24",
// "2001:db8::/32") whose host bits are zero.
bool isPrefix(const std::string& text);
// A path in the records' form with its drive ("C:\...").
bool isAbsolutePath(const std::string& text);
// Empty, or an absolute path.
bool isAbsolutePathOrEmpty(const std::string& text);
// An absolute path that is not the file system's root: a root to serve.
bool isServedRoot(const std::string& text);
// An absolute path of a folder that exists.
bool isExistingFolder(const std::string& text);
// An absolute path of a folder that exists and that this process may
// enter (search): a root the server can serve. The admin command runs as
// the service's user on its folder, so this asks for that user.
bool isEnterableFolder(const std::string& text);
// Empty (any address), or one address (isAddress): the listen address
// (empty: every address).
bool isAddressOrEmpty(const std::string& text);
// Empty (any address), one address, or a network with its prefix length
// (isPrefix): a failure rule's address condition.
bool isPrefixOrEmpty(const std::string& text);
// A folder below the FTP root: no drive and no step up ("..").
bool isBelowRoot(const std::string& text);
// Not empty.
bool isNotEmpty(const std::string& text);
// A ban's seconds: 1 to a year.
bool isBanSeconds(const std::string& text);
// Three digits of a reply code the server answers with.
bool isReplyCode(const std::string& text);
// Empty, or a node name: 1 to 100 ASCII letters, digits and . _ - @ : [ ] *
// (a host name, an address and a port; nothing a URL's query, a table
// column or a record would need to escape).
bool isNodeNameOrEmpty(const std::string& text);

// An account's operation ("download", "ダウンロード", ...) or "none"
// (OperationNames).
bool isOperation(const std::string& text);
// Folder rules, one a line, each "PATH=OPS" with a path below the home and
// operations OperationNames takes; empty: none.
bool isFolderRules(const std::string& text);
// A date "YYYY-MM-DD" that exists, or empty.
bool isDateOrEmpty(const std::string& text);
// OpenSSH public key lines, one a line, each a key the server takes as an
// account's (SshKeyText::readPublicKeys); empty: none.
bool isPublicKeys(const std::string& text);
// A protocol an account may log in over: ftp, ftps, sftp or web.
bool isProtocol(const std::string& text);
// A group's name: 1 to 64 bytes, no comma (a list's separator), no control
// character, no blank at either end.
bool isGroupName(const std::string& text);
// An account's storage: local, or object:STORE/PREFIX (StorageChoice).
bool isAccountStorage(const std::string& text);
// The storages an account mounts, a mount a line (AccountMounts.h).
bool isAccountMounts(const std::string& text);

}  // namespace SettingChecks
