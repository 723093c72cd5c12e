/*
 * Describes tls.xml as data: its rows, a rule that keeps the certificate and the key apart, and a
 * step that fills in file names left empty. file() binds these into one SettingsFile for the code
 * that reads, checks and shows the settings. The rule and the filling step reach the values by the
 * header's Row numbers, so those numbers must follow the order of the rows here.
 */
#include "TlsSettings.h"

#include <iterator>

#include "CommandId.h"
#include "DataTls.h"
#include "SettingChecks.h"
#include "orva3/net/TlsContext.h"

using namespace CommandId;
using namespace TlsSettings;

namespace {

// A TLS 1.2 cipher list OpenSSL knows a suite of (empty: the default).
bool isCipherList(const std::string& text)
{
    std::string reason;
    // OpenSSL itself judges the list, on a context made for this one call and then dropped, so
    // that the check touches no context in use. The reason it gives is dropped too; a refusal
    // shows the row's own text instead.
    return orva3::net::TlsContext().setCipherList(text, reason);
}

// The order is that of the Row enum, although some names differ: "allowTruncatedUpload" is
// ALLOW_TRUNCATION and "tls12CipherList" is CIPHER_LIST. Rows with onlyWhen = ENABLED are tied to
// the first switch, so that a server without TLS need not have them right. The two file rows are
// not marked SettingGroup::SITE, while the switches and the cipher list are. Of the switches,
// requireSessionReuse alone names a default of 1.
constexpr SettingRow ROWS[] = {
    {.element = "enabled", .type = SettingType::SWITCH, .adminKey = "tls", .adminName = "tls",
     .pageControl = ID_TLS_ENABLE,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the server offers AUTH TLS; turning it off waits for the next start"},
    {.element = "requireLogin", .type = SettingType::SWITCH, .adminKey = "tls-require-login",
     .adminName = "tls-require-login", .pageControl = ID_TLS_REQUIRE_LOGIN,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "USER and PASS only inside TLS"},
    {.element = "requireData", .type = SettingType::SWITCH, .adminKey = "tls-require-data",
     .adminName = "tls-require-data", .pageControl = ID_TLS_REQUIRE_DATA,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "transfers and listings only under PROT P"},
    {.element = "certificateFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePath,
     .checkText = "an absolute path", .onlyWhen = ENABLED, .adminKey = "tls-certificate",
     .adminName = "the certificate file", .pageControl = ID_CERTIFICATE_BOX,
     .pageRefusal = "証明書ファイルには/から始まる絶対パスを指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION,
     .description = "the certificate (PEM, chain after it); made when TLS is on and neither file exists",
     .defaultNote = "cnf/OrvaFtpServer.crt in the data folder"},
    {.element = "keyFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePath,
     .checkText = "an absolute path", .onlyWhen = ENABLED, .adminKey = "tls-key", .adminName = "the key file",
     .pageControl = ID_KEY_BOX, .pageRefusal = "秘密鍵ファイルには/から始まる絶対パスを指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION,
     .description = "the certificate's private key (PEM)", .defaultNote = "cnf/OrvaFtpServer.key in the data folder"},
    {.element = "allowTruncatedUpload", .type = SettingType::SWITCH, .pageControl = ID_TLS_ALLOW_TRUNCATION,
     .group = SettingGroup::SITE, .description = "an upload under PROT P may end without close_notify"},
    {.element = "requireSessionReuse", .type = SettingType::SWITCH, .defaultNumber = 1,
     .pageControl = ID_TLS_REQUIRE_REUSE, .group = SettingGroup::SITE,
     .description = "a data connection must resume its control connection's TLS session"},
    {.element = "tls12CipherList", .type = SettingType::TEXT, .check = isCipherList,
     .checkText = "OpenSSL's cipher list syntax", .onlyWhen = ENABLED, .pageControl = ID_CIPHER_BOX,
     .pageRefusal = "TLS 1.2の暗号スイートに使用できるものがありません。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "TLS 1.2's suites; empty: ECDHE with AES-GCM or ChaCha20-Poly1305"},
    {.element = "certificateKeyType", .type = SettingType::CHOICE, .defaultText = "P-256", .choices = "P-256|RSA-3072",
     .onlyWhen = ENABLED, .pageControl = ID_KEY_TYPE_P256,
     .pageRefusal = "証明書の鍵の種類には P-256 か RSA-3072 を指定して下さい。",
     .description = "the key of a certificate the server makes"},
};
// Catches a row added or removed on one side only, not two rows in a different order; a new
// setting goes to the same place in both lists.
static_assert(std::size(ROWS) == ROW_COUNT);

// Compares the two names as texts and opens neither file. Two empty names are equal too, so the
// rule fits a record whose empty names fillDefaultFiles has already replaced.
bool twoFiles(const SettingsView& settings)
{
    const SettingsRecord& tls = settings.of(TlsSettings::file());
    return tls.getText(CERTIFICATE_FILE) != tls.getText(KEY_FILE);
}

// The rule carries two refusals for the same failure, one in the language of the settings page and
// one for the administrator's tool. Like the rows it judges, it is tied to ENABLED.
constexpr SettingsRule RULES[] = {
    {.holds = twoFiles,
     .pageRefusal = [](const SettingsView&) -> std::string {
         return "証明書ファイルと秘密鍵ファイルには別のファイルを指定して下さい。";
     },
     .adminRefusal = [](const SettingsView&) -> std::string {
         return "the certificate and the key must be two different files";
     },
     .onlyWhen = ENABLED},
};

// Empty file names are the files below the data folder.
void fillDefaultFiles(SettingsRecord& record, const std::string& dataDir)
{
    // Each name is filled in by itself: a certificate file that was given stays as it is while an
    // empty key file gets its default. A second call changes nothing, as neither name is empty any
    // more.
    if (record.getText(CERTIFICATE_FILE).empty()) record.setText(CERTIFICATE_FILE, dataDir + DataTls::DEFAULT_CERTIFICATE_FILE);
    if (record.getText(KEY_FILE).empty()) record.setText(KEY_FILE, dataDir + DataTls::DEFAULT_KEY_FILE);
}

}  // namespace

namespace TlsSettings {

const SettingsFile& file()
{
    // One table for the whole program, made at the first call. complete hands over
    // fillDefaultFiles because the defaults depend on the data folder, which the constant rows
    // cannot know.
    static const SettingsFile table{.path = "\\cnf\\tls.xml",
                                    .group = "tls",
                                    .rows = ROWS,
                                    .rules = RULES,
                                    .title = "the TLS settings file",
                                    .startRefusal = "TLSの設定ファイルを読み込めません。\r\n\r\npath=[%s]",
                                    .complete = fillDefaultFiles};
    return table;
}

}  // namespace TlsSettings
