/*
 * Describes the SFTP settings as a constant table and hands it out through file(). The Row numbers
 * are positions in ROWS, so the enum and the table must list the settings in the same order. Where
 * a record names no host keys, fillDefaultFiles(), hung on the table as .complete, puts the data
 * folder's key files into it.
 */
#include "SftpSettings.h"

#include <iterator>

#include "CommandId.h"
#include "DataSftp.h"
#include "SettingChecks.h"
#include "orva3/sshkey/SshCipherNames.h"

using namespace CommandId;
using namespace SftpSettings;

namespace SftpSettings {

// The methods row's .choices spells these three texts out again, so a change here must be made
// there too.
const char* const PASSWORD_AND_KEY = "password,publickey";
const char* const PASSWORD = "password";
const char* const KEY = "publickey";

}  // namespace SftpSettings

namespace {

// Checked against the engine's table of cipher names, which its tests hold
// to what libssh takes: the records load no SSH library.
bool isCipherList(const std::string& text)
{
    // The row is a TEXT, not a LIST, so the whole list arrives here in one piece, commas included.
    return orva3::sshkey::SshCipherNames::takesList(text);
}

// The port's default is left out and so is 0, which is why its minimum must be 0 as well. The
// methods' choices are split at "|" alone: the comma in "password,publickey" belongs to the first
// of three choices. Rows without .group are the machine's own; the methods and ciphers are the
// site's.
constexpr SettingRow ROWS[] = {
    {.element = "port", .type = SettingType::NUMBER, .minimum = 0, .maximum = 65535, .adminKey = "sftp-port",
     .adminName = "the SFTP port", .pageControl = ID_SFTP_PORT_BOX,
     .pageRefusal = "SFTP ポートには 0 から 65535 までの数値を指定して下さい。", .effect = SettingEffect::NEXT_START,
     .description = "the port SFTP is served on; 0: no SFTP", .defaultNote = "0 (no SFTP)"},
    {.element = "address", .type = SettingType::TEXT, .check = SettingChecks::isAddressOrEmpty,
     .checkText = "an IPv4 or IPv6 address or \"\"", .adminKey = "sftp-address", .adminName = "the SFTP address",
     .adminRefusal = "the SFTP address must be empty or an address of this host such as 192.0.2.10: %s",
     .pageControl = ID_SFTP_ADDRESS_BOX,
     .pageRefusal = "待ち受けアドレスには空欄またはIPアドレス（例：192.0.2.10）を指定して下さい。",
     .effect = SettingEffect::NEXT_START,
     .description = "the one address the SFTP port listens on; empty: the listen address",
     .defaultNote = "\"\" (the listen address)"},
    {.element = "hostKeys", .type = SettingType::LIST, .check = SettingChecks::isAbsolutePath,
     .checkText = "absolute paths separated by commas", .adminKey = "sftp-host-keys",
     .adminName = "the SFTP host keys", .pageControl = ID_SFTP_HOST_KEYS_BOX,
     .pageRefusal = "ホスト鍵ファイルには/から始まる絶対パスをカンマで区切って指定して下さい。", .effect = SettingEffect::NEXT_START,
     .description = "the host keys' private key files; one that is not there is made at the start (0600)",
     .defaultNote = "cnf/ssh_host_ed25519_key and cnf/ssh_host_ecdsa_key in the data folder"},
    {.element = "rsaHostKey", .type = SettingType::SWITCH, .adminKey = "sftp-rsa-host-key",
     .adminName = "sftp-rsa-host-key", .pageControl = ID_SFTP_RSA_HOST_KEY, .effect = SettingEffect::NEXT_START,
     .description = "an RSA host key of 3072 bits too (cnf/ssh_host_rsa_key), for clients that know no other"},
    {.element = "methods", .type = SettingType::CHOICE, .defaultText = PASSWORD_AND_KEY,
     .choices = "password,publickey|password|publickey", .adminKey = "sftp-methods",
     .adminName = "the SFTP methods", .pageControl = ID_SFTP_METHOD_BOTH,
     .pageRefusal = "認証方式を選択して下さい。", .effect = SettingEffect::NEXT_START, .group = SettingGroup::SITE,
     .description = "how SFTP clients may authenticate; each account may narrow it"},
    {.element = "ciphers", .type = SettingType::TEXT, .check = isCipherList,
     .checkText = "libssh's cipher names separated by commas", .adminKey = "sftp-ciphers",
     .adminName = "the SFTP ciphers", .pageControl = ID_SFTP_CIPHERS_BOX,
     .pageRefusal = "SFTP の暗号には libssh の暗号名をカンマで区切って指定して下さい。", .effect = SettingEffect::NEXT_START, .group = SettingGroup::SITE,
     .description = "the ciphers SFTP offers; empty: libssh's defaults (AES-GCM, ChaCha20-Poly1305, AES-CTR)",
     .defaultNote = "\"\" (libssh's defaults)"},
};
// A setting added to the enum or the table alone stops the build. Two rows swapped would still
// pass, so their order has to be compared by eye.
static_assert(std::size(ROWS) == ROW_COUNT);

// No host key named: the data folder's, RSA's where asked.
void fillDefaultFiles(SettingsRecord& record, const std::string& dataDir)
{
    // A list that names keys is kept as it stands, and the RSA switch then adds nothing to it.
    if (!record.getText(HOST_KEYS).empty()) return;
    // The paths are joined by ", " as a LIST's text is: two of them, or three with the RSA switch
    // on.
    std::string files = dataDir + DataSftp::DEFAULT_ED25519_KEY + ", " + dataDir + DataSftp::DEFAULT_ECDSA_KEY;
    if (record.isOn(RSA_HOST_KEY)) files += ", " + dataDir + DataSftp::DEFAULT_RSA_KEY;
    // The text is no longer empty after this, so a second call leaves the record alone.
    record.setText(HOST_KEYS, files);
}

}  // namespace

namespace SftpSettings {

const SettingsFile& file()
{
    // One static table, made at the first call, gives the same address every time;
    // SettingsRecords::of() finds a record by comparing that address.
    static const SettingsFile table{.path = "\\cnf\\sftp.xml",
                                    .group = "sftp",
                                    .rows = ROWS,
                                    .title = "the SFTP settings file",
                                    .startRefusal = "SFTPの設定ファイルを読み込めません。\r\n\r\npath=[%s]",
                                    .complete = fillDefaultFiles};
    return table;
}

}  // namespace SftpSettings
