/*
 * Decides whether the FTP server can start with TLS and hands it a loaded context when it can. The
 * settings are checked first, then a certificate and key are created if neither file exists, and
 * the pair is loaded and read back. The first step that fails stops the rest, and its reason goes
 * to both the log record and the caller's message. The certificate can also be read by itself,
 * without any of these steps.
 */
#include "UtilityTls.h"

#include <memory>

#include "OrvaFtpServer.h"
#include "orva3/UtilityFile.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/log/Logger.h"
#include "orva3/net/TlsContext.h"

namespace {

const char* const SOURCE_NAME = "UtilityTls";
constexpr int MESSAGE_CERTIFICATE_MADE = 2000030;
constexpr int MESSAGE_TLS_READY = 2000031;
constexpr int MESSAGE_TLS_REFUSED = 4000006;

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

bool isAbsolute(const std::string& path)
{
    return !path.empty() && orva3::UtilityFile::hasDrive(path) && !orva3::UtilityFile::isRelative(path);
}

}  // namespace

// Returns an empty string when the settings are usable, otherwise the message for the first
// problem found. Disabled TLS passes without its other settings being looked at.
std::string UtilityTls::check(const DataTls& settings)
{
    const DataTls values(settings);  // one consistent copy
    if (!values.isEnabled()) return std::string();
    if (!isAbsolute(values.getCertificateFile()))
        return "証明書ファイルには/から始まる絶対パスを指定して下さい。";
    if (!isAbsolute(values.getKeyFile())) return "秘密鍵ファイルには/から始まる絶対パスを指定して下さい。";
    if (values.getCertificateFile() == values.getKeyFile())
        return "証明書ファイルと秘密鍵ファイルには別のファイルを指定して下さい。";
    const std::string type = values.getCertificateKeyType();
    if (type != DataTls::KEY_TYPE_P256 && type != DataTls::KEY_TYPE_RSA3072)
        return "証明書の鍵の種類には P-256 か RSA-3072 を指定して下さい。";
    std::string reason;
    // A throwaway context tries the cipher list. Its reason is dropped for the fixed message, and
    // prepareServer sets the list again on the context it keeps.
    if (!orva3::net::TlsContext().setCipherList(values.getCipherList(), reason))
        return "TLS 1.2の暗号スイートに使用できるものがありません。";
    return std::string();
}

// Returns 1 when a pair was made, 0 when both files were there already, and -1 with the reason set
// on failure.
int UtilityTls::ensureCertificate(const DataTls& settings, std::string& reason)
{
    const std::string certificateFile = settings.getCertificateFile();
    const std::string keyFile = settings.getKeyFile();
    const bool certificateThere = orva3::UtilityFile::exists(certificateFile);
    const bool keyThere = orva3::UtilityFile::exists(keyFile);
    if (certificateThere && keyThere) return 0;
    // A lone file is refused, not completed: create makes a key and its certificate together, and
    // a new key would not match a certificate that is already there.
    if (certificateThere || keyThere) {
        reason = certificateThere ? "the private key file is missing" : "the certificate file is missing";
        return -1;
    }
    std::string host = orva3::lib::WinSock::getHostName();
    if (host.empty()) host = "localhost";
    // Every value other than RSA-3072 selects P-256; prepareServer has let check refuse other
    // values before this runs.
    const auto type = settings.getCertificateKeyType() == DataTls::KEY_TYPE_RSA3072
                          ? orva3::net::TlsCertificate::KeyType::RSA_3072
                          : orva3::net::TlsCertificate::KeyType::P256;
    if (!orva3::net::TlsCertificate::create(certificateFile, keyFile, host, reason, type)) return -1;
    orva3::net::TlsCertificate::Info info;
    // Read back only for the fingerprint in the record; the return value is 1 whatever this read
    // gives.
    orva3::net::TlsCertificate::read(certificateFile, info, reason);
    orva3::type::PairList values;
    values.add("FILE", certificateFile);
    values.add("FINGERPRINT", info.fingerprint);
    writeLog(MESSAGE_CERTIFICATE_MADE, values, "UtilityTls::ensureCertificate", __LINE__);
    return 1;
}

// True means the server may start, with TLS ready or switched off. False comes with message filled
// in.
bool UtilityTls::prepareServer(const DataTls& source, OrvaFtpServer& server, std::string& message)
{
    const DataTls settings(source);
    // Earlier TLS settings go first, so a return for disabled or refused TLS leaves the server
    // without a context.
    server.setTls(nullptr, false, false);
    if (!settings.isEnabled()) return true;
    message = check(settings);
    // When check refuses, the chain below stops at its first term and sets no reason, so the
    // record needs this copy.
    std::string reason = message;
    std::shared_ptr<orva3::net::TlsContext> context = std::make_shared<orva3::net::TlsContext>();
    orva3::net::TlsCertificate::Info info;
    context->setAllowTruncation(settings.isAllowTruncation());
    context->setRequireSessionReuse(settings.isRequireSessionReuse());
    // The order matters: ensureCertificate must run before load, since it may create the files
    // that load opens. Both 0 and 1 from it are success.
    const bool ready = message.empty() && context->setCipherList(settings.getCipherList(), reason) &&
                       ensureCertificate(settings, reason) >= 0 &&
                       context->load(settings.getCertificateFile(), settings.getKeyFile(), reason) &&
                       orva3::net::TlsCertificate::read(settings.getCertificateFile(), info, reason);
    if (!ready) {
        orva3::type::PairList values;
        values.add("FILE", settings.getCertificateFile());
        values.add("REASON", reason);
        writeLog(MESSAGE_TLS_REFUSED, values, "UtilityTls::prepareServer", __LINE__);
        if (message.empty())
            message = "TLSの証明書または秘密鍵を使用できないため、FTPサーバを起動しませんでした。\r\n\r\n" + reason;
        return false;
    }
    orva3::type::PairList values;
    values.add("FILE", settings.getCertificateFile());
    values.add("SUBJECT", info.subject);
    values.add("EXPIRY", info.notAfter);
    values.add("FINGERPRINT", info.fingerprint);
    writeLog(MESSAGE_TLS_READY, values, "UtilityTls::prepareServer", __LINE__);
    // Done last, so the server only receives a context whose certificate and key have loaded.
    server.setTls(context, settings.isRequireLogin(), settings.isRequireData());
    return true;
}

// Opens the certificate alone, not the key, and tells the caller only that it failed, not why.
bool UtilityTls::readCertificate(const DataTls& settings, orva3::net::TlsCertificate::Info& info)
{
    std::string reason;
    return orva3::net::TlsCertificate::read(settings.getCertificateFile(), info, reason);
}
