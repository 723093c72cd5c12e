#include "UtilityTls.h"

#include <memory>

#include "../records/SettingsCheck.h"
#include "OrvaFtpServer.h"
#include "orva3/UtilityFile.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/log/Logger.h"
#include "orva3/net/TlsContext.h"

namespace {

const char* const SOURCE_NAME = "UtilityTls";
constexpr int MESSAGE_CERTIFICATE_MADE = 2000030;
constexpr int MESSAGE_TLS_READY = 2000031;
constexpr int MESSAGE_TLS_RELOADED = 2000035;
constexpr int MESSAGE_TLS_KEPT = 3000035;
constexpr int MESSAGE_TLS_REFUSED = 4000006;

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

}  // namespace

std::string UtilityTls::check(const DataTls& settings)
{
    const DataTls values(settings);  // one consistent copy
    return SettingsCheck::first(values, SettingsRecords(values)).page;
}

int UtilityTls::ensureCertificate(const DataTls& settings, std::string& reason)
{
    const std::string certificateFile = settings.getCertificateFile();
    const std::string keyFile = settings.getKeyFile();
    const bool certificateThere = orva3::UtilityFile::exists(certificateFile);
    const bool keyThere = orva3::UtilityFile::exists(keyFile);
    if (certificateThere && keyThere) return 0;
    if (certificateThere || keyThere) {
        reason = certificateThere ? "the private key file is missing" : "the certificate file is missing";
        return -1;
    }
    std::string host = orva3::lib::WinSock::getHostName();
    if (host.empty()) host = "localhost";
    const auto type = settings.getCertificateKeyType() == DataTls::KEY_TYPE_RSA3072
                          ? orva3::net::TlsCertificate::KeyType::RSA_3072
                          : orva3::net::TlsCertificate::KeyType::P256;
    if (!orva3::net::TlsCertificate::create(certificateFile, keyFile, host, reason, type)) return -1;
    orva3::net::TlsCertificate::Info info;
    orva3::net::TlsCertificate::read(certificateFile, info, reason);
    orva3::type::PairList values;
    values.add("FILE", certificateFile);
    values.add("FINGERPRINT", info.fingerprint);
    writeLog(MESSAGE_CERTIFICATE_MADE, values, "UtilityTls::ensureCertificate", __LINE__);
    return 1;
}

namespace {

// A context of the settings with the certificate loaded (made first when
// neither file exists) and read for the log; null, with reason, when the
// settings or the pair cannot be used.
std::shared_ptr<orva3::net::TlsContext> loadContext(const DataTls& settings, orva3::net::TlsCertificate::Info& info,
                                                    std::string& reason)
{
    reason = UtilityTls::check(settings);
    if (!reason.empty()) return nullptr;
    auto context = std::make_shared<orva3::net::TlsContext>();
    context->setAllowTruncation(settings.isAllowTruncation());
    context->setRequireSessionReuse(settings.isRequireSessionReuse());
    const bool ready = context->setCipherList(settings.getCipherList(), reason) &&
                       UtilityTls::ensureCertificate(settings, reason) >= 0 &&
                       context->load(settings.getCertificateFile(), settings.getKeyFile(), reason) &&
                       orva3::net::TlsCertificate::read(settings.getCertificateFile(), info, reason);
    return ready ? context : nullptr;
}

orva3::type::PairList certificateValues(const DataTls& settings, const orva3::net::TlsCertificate::Info& info)
{
    orva3::type::PairList values;
    values.add("FILE", settings.getCertificateFile());
    values.add("SUBJECT", info.subject);
    values.add("EXPIRY", info.notAfter);
    values.add("FINGERPRINT", info.fingerprint);
    return values;
}

orva3::type::PairList refusalValues(const DataTls& settings, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("FILE", settings.getCertificateFile());
    values.add("REASON", reason);
    return values;
}

}  // namespace

bool UtilityTls::prepareServer(const DataTls& source, OrvaFtpServer& server, std::string& message)
{
    const DataTls settings(source);
    server.setTls(nullptr, false, false);
    if (!settings.isEnabled()) return true;
    message = check(settings);
    std::string reason;
    orva3::net::TlsCertificate::Info info;
    const std::shared_ptr<orva3::net::TlsContext> context = loadContext(settings, info, reason);
    if (context == nullptr) {
        writeLog(MESSAGE_TLS_REFUSED, refusalValues(settings, reason), "UtilityTls::prepareServer", __LINE__);
        if (message.empty())
            message = "TLSの証明書または秘密鍵を使用できないため、FTPサーバを起動しませんでした。\r\n\r\n" + reason;
        return false;
    }
    writeLog(MESSAGE_TLS_READY, certificateValues(settings, info), "UtilityTls::prepareServer", __LINE__);
    server.setTls(context, settings.isRequireLogin(), settings.isRequireData());
    return true;
}

bool UtilityTls::reloadServer(const DataTls& source, OrvaFtpServer& server)
{
    const DataTls settings(source);
    if (!settings.isEnabled()) return true;
    std::string reason;
    orva3::net::TlsCertificate::Info info;
    const std::shared_ptr<orva3::net::TlsContext> context = loadContext(settings, info, reason);
    if (context == nullptr) {
        writeLog(MESSAGE_TLS_KEPT, refusalValues(settings, reason), "UtilityTls::reloadServer", __LINE__);
        return false;
    }
    server.setTls(context, settings.isRequireLogin(), settings.isRequireData());
    writeLog(MESSAGE_TLS_RELOADED, certificateValues(settings, info), "UtilityTls::reloadServer", __LINE__);
    return true;
}

bool UtilityTls::readCertificate(const DataTls& settings, orva3::net::TlsCertificate::Info& info)
{
    std::string reason;
    return orva3::net::TlsCertificate::read(settings.getCertificateFile(), info, reason);
}
