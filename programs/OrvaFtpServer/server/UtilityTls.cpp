/*
 * Checks the TLS settings, makes a certificate where none exists and hands the resulting pair to
 * the server. The start and the reload share takePair, which validates the settings, creates
 * missing files when TLS is on and loads the pair into the global CertificateStore. They differ on
 * failure: prepareServer has already cleared the server's TLS and returns false with a message,
 * while reloadServer leaves the server's current TLS in place. Both work on their own copy of the
 * settings, so one call never mixes two versions.
 */
#include "UtilityTls.h"

#include <memory>

#include "../certificates/CertificateStore.h"
#include "../records/SettingsCheck.h"
#include "OrvaFtpServer.h"
#include "orva3/UtilityFile.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/log/Logger.h"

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

// Returns the text of the first problem found, or an empty string when the settings can be used;
// takePair and prepareServer both rely on empty meaning good.
std::string UtilityTls::check(const DataTls& settings)
{
    const DataTls values(settings);  // one consistent copy
    return SettingsCheck::first(values, SettingsRecords(values)).page;
}

// Returns 0 when both files are there, 1 when a new pair was made, and -1 with reason when there
// is no usable pair.
int UtilityTls::ensureCertificate(const DataTls& settings, std::string& reason)
{
    const std::string certificateFile = settings.getCertificateFile();
    const std::string keyFile = settings.getKeyFile();
    const bool certificateThere = orva3::UtilityFile::exists(certificateFile);
    const bool keyThere = orva3::UtilityFile::exists(keyFile);
    if (certificateThere && keyThere) return 0;
    // With only one file present nothing is created, because making a new pair would overwrite the
    // half that is there. The administrator has to restore the other file or remove this one.
    if (certificateThere || keyThere) {
        reason = certificateThere ? "the private key file is missing" : "the certificate file is missing";
        return -1;
    }
    std::string host = orva3::lib::WinSock::getHostName();
    // The certificate needs some name, so a machine that reports none gets "localhost".
    if (host.empty()) host = "localhost";
    const auto type = settings.getCertificateKeyType() == DataTls::KEY_TYPE_RSA3072
                          ? orva3::net::TlsCertificate::KeyType::RSA_3072
                          : orva3::net::TlsCertificate::KeyType::P256;
    if (!orva3::net::TlsCertificate::create(certificateFile, keyFile, host, reason, type)) return -1;
    orva3::net::TlsCertificate::Info info;
    // Read back only for the fingerprint in the record; the return value stays 1 either way.
    orva3::net::TlsCertificate::read(certificateFile, info, reason);
    orva3::type::PairList values;
    values.add("FILE", certificateFile);
    values.add("FINGERPRINT", info.fingerprint);
    writeLog(MESSAGE_CERTIFICATE_MADE, values, "UtilityTls::ensureCertificate", __LINE__);
    return 1;
}

namespace {

// The settings' pair taken into the certificate store (made first when TLS
// is on and neither file exists); null, with reason, when the settings or
// the pair cannot be used, and the store keeps what it held.
std::shared_ptr<const CertificatePair> takePair(const DataTls& settings, std::string& reason)
{
    // The settings are checked before any file is touched, so refused settings never lead to a new
    // certificate.
    reason = UtilityTls::check(settings);
    if (!reason.empty()) return nullptr;
    // With TLS off no files are created; the store is then only asked to take a pair that already
    // exists.
    if (settings.isEnabled() && UtilityTls::ensureCertificate(settings, reason) < 0) return nullptr;
    return CertificateStore::global().take(settings, reason);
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

// Shared by the refusal at a start and the kept pair at a reload, so both records carry the same
// fields.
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
    // Cleared first, so that with TLS off, or after a failure, no context from an earlier start
    // stays in use.
    server.setTls(nullptr, false, false);
    if (!settings.isEnabled()) return true;
    // Holds the settings problem, if any, in the words meant for the administrator. It is empty
    // when the settings pass, and a failure in the files then gets the general text below with the
    // reason added.
    message = check(settings);
    std::string reason;
    const std::shared_ptr<const CertificatePair> pair = takePair(settings, reason);
    if (pair == nullptr) {
        writeLog(MESSAGE_TLS_REFUSED, refusalValues(settings, reason), "UtilityTls::prepareServer", __LINE__);
        if (message.empty())
            message = "TLSの証明書または秘密鍵を使用できないため、FTPサーバを起動しませんでした。\r\n\r\n" + reason;
        return false;
    }
    writeLog(MESSAGE_TLS_READY, certificateValues(settings, pair->info()), "UtilityTls::prepareServer", __LINE__);
    // Reached only with a usable pair, so the two requirements for login and data are never set
    // without a context.
    server.setTls(pair->ftpsContext(), settings.isRequireLogin(), settings.isRequireData());
    return true;
}

bool UtilityTls::reloadServer(const DataTls& source, OrvaFtpServer& server)
{
    const DataTls settings(source);
    // With TLS off in the settings the pair is still read again for the
    // console and the API that present it; with nothing held there is
    // nobody to read it for.
    if (!settings.isEnabled() && CertificateStore::global().current() == nullptr) return true;
    std::string reason;
    const std::shared_ptr<const CertificatePair> pair = takePair(settings, reason);
    if (pair == nullptr) {
        // Neither the server nor the store has been changed at this point, so new sessions go on
        // with the earlier pair and only the record tells of the refusal.
        writeLog(MESSAGE_TLS_KEPT, refusalValues(settings, reason), "UtilityTls::reloadServer", __LINE__);
        return false;
    }
    // FTPS with TLS turned off goes on as it runs until the next start.
    if (settings.isEnabled()) server.setTls(pair->ftpsContext(), settings.isRequireLogin(), settings.isRequireData());
    // Also written when TLS is off in the settings, since the store has taken the pair again even
    // though the server was left alone.
    writeLog(MESSAGE_TLS_RELOADED, certificateValues(settings, pair->info()), "UtilityTls::reloadServer", __LINE__);
    return true;
}

// Reads the certificate file directly, not the pair held in the store, so it shows what is on disk
// now. The reason for a failure is dropped; the caller learns only that it failed.
bool UtilityTls::readCertificate(const DataTls& settings, orva3::net::TlsCertificate::Info& info)
{
    std::string reason;
    return orva3::net::TlsCertificate::read(settings.getCertificateFile(), info, reason);
}
