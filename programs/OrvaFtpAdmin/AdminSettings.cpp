// settings show | set KEY VALUE [KEY VALUE ...] over config.xml, tls.xml,
// network.xml and log.xml, and fingerprint
#include <cstdio>

#include "../OrvaFtpServer/records/DataConfig.h"
#include "../OrvaFtpServer/records/DataLogSettings.h"
#include "../OrvaFtpServer/records/DataNetwork.h"
#include "../OrvaFtpServer/records/DataTls.h"
#include "../OrvaFtpServer/records/NetworkCheck.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "orva3/net/TlsCertificate.h"

namespace {

const char* onOff(bool value)
{
    return value ? "on" : "off";
}

// The settings the four files hold, read together.
struct Settings {
    DataConfig config;
    DataTls tls;
    DataNetwork network;
    DataLogSettings log;
};

void show(const Settings& settings)
{
    const DataConfig& config = settings.config;
    const DataTls& tls = settings.tls;
    const DataNetwork& network = settings.network;
    std::printf("port               %d\n", config.getPort());
    std::printf("root               %s\n", toLinux(config.getRootDir()).c_str());
    std::printf("control-timeout    %d\n", config.getControlTimeout());
    std::printf("data-timeout       %d\n", config.getDataTimeout());
    std::printf("max-sessions       %d\n", config.getUserNumber());
    std::printf("failure-rules      %s\n", onOff(config.isFailure()));
    std::printf("tls                %s\n", onOff(tls.isEnabled()));
    std::printf("tls-require-login  %s\n", onOff(tls.isRequireLogin()));
    std::printf("tls-require-data   %s\n", onOff(tls.isRequireData()));
    std::printf("tls-certificate    %s\n", toLinux(tls.getCertificateFile()).c_str());
    std::printf("tls-key            %s\n", toLinux(tls.getKeyFile()).c_str());
    std::printf("utf8-names         %s\n", onOff(network.isUtf8Names()));
    std::printf("passive-port-first %d\n", network.getPassivePortFirst());
    std::printf("passive-port-last  %d\n", network.getPassivePortLast());
    std::printf("passive-address    %s\n", network.getPassiveAddress().c_str());
    std::printf("download-limit     %d\n", network.getDownloadLimit());
    std::printf("upload-limit       %d\n", network.getUploadLimit());
    std::printf("server-limit       %d\n", network.getServerLimit());
    std::printf("implicit-tls       %s\n", onOff(network.isImplicitTlsEnabled()));
    std::printf("implicit-tls-port  %d\n", network.getImplicitTlsPort());
    const DataLogSettings& log = settings.log;
    std::printf("log-file-size      %d\n", log.getFileSize());
    std::printf("log-files          %d\n", log.getBackupCount());
    std::printf("loginless-per-minute %d\n", log.getLoginlessPerMinute());
    std::printf("security-log-file-size %d\n", log.getSecurityFileSize());
    std::printf("security-log-files %d\n", log.getSecurityBackupCount());
    std::printf("records-per-second %d\n", log.getRecordsPerSecond());
}

int toLimit(const std::string& value, const char* what)
{
    return toNumber(value, 0, NetworkCheck::LIMIT_MAX, what);
}

// One network KEY VALUE into the record; false when the key is not one.
bool applyNetwork(const std::string& key, const std::string& value, DataNetwork& network)
{
    if (key == "utf8-names") {
        network.setUtf8Names(toSwitch(value, "utf8-names"));
    } else if (key == "passive-port-first") {
        network.setPassivePortFirst(
            toNumber(value, NetworkCheck::PORT_MIN, NetworkCheck::PORT_MAX, "the first passive port"));
    } else if (key == "passive-port-last") {
        network.setPassivePortLast(
            toNumber(value, NetworkCheck::PORT_MIN, NetworkCheck::PORT_MAX, "the last passive port"));
    } else if (key == "passive-address") {
        if (!NetworkCheck::isPassiveAddress(value))
            refuseInput("the passive address must be empty or an IPv4 address such as 203.0.113.7: " + value);
        network.setPassiveAddress(value);
    } else if (key == "download-limit") {
        network.setDownloadLimit(toLimit(value, "the download limit (KiB/s, 0: none)"));
    } else if (key == "upload-limit") {
        network.setUploadLimit(toLimit(value, "the upload limit (KiB/s, 0: none)"));
    } else if (key == "server-limit") {
        network.setServerLimit(toLimit(value, "the server's limit (KiB/s, 0: none)"));
    } else if (key == "implicit-tls") {
        network.setImplicitTlsEnabled(toSwitch(value, "implicit-tls"));
    } else if (key == "implicit-tls-port") {
        network.setImplicitTlsPort(
            toNumber(value, NetworkCheck::PORT_MIN, NetworkCheck::PORT_MAX, "the implicit FTPS port"));
    } else {
        return false;
    }
    return true;
}

// One log.xml KEY VALUE into the record; false when the key is not one.
bool applyLog(const std::string& key, const std::string& value, DataLogSettings& log)
{
    if (key == "log-file-size") {
        log.setFileSize(toNumber(value, DataLogSettings::MIN_FILE_SIZE, DataLogSettings::MAX_FILE_SIZE,
                                 "the log file's size (bytes)"));
    } else if (key == "log-files") {
        log.setBackupCount(toNumber(value, 1, DataLogSettings::MAX_BACKUP_COUNT, "the older log files kept"));
    } else if (key == "loginless-per-minute") {
        log.setLoginlessPerMinute(toNumber(value, 0, DataLogSettings::MAX_LOGINLESS_PER_MINUTE,
                                           "the sessions a minute without a login (0: no bound)"));
    } else if (key == "security-log-file-size") {
        log.setSecurityFileSize(toNumber(value, DataLogSettings::MIN_FILE_SIZE, DataLogSettings::MAX_FILE_SIZE,
                                         "the security log file's size (bytes)"));
    } else if (key == "security-log-files") {
        log.setSecurityBackupCount(
            toNumber(value, 1, DataLogSettings::MAX_BACKUP_COUNT, "the older security log files kept"));
    } else if (key == "records-per-second") {
        log.setRecordsPerSecond(toNumber(value, 0, DataLogSettings::MAX_RECORDS_PER_SECOND,
                                         "the records a second of one account (0: no bound)"));
    } else {
        return false;
    }
    return true;
}

// One KEY VALUE into the records; which file it changed.
enum Changed { CONFIG, TLS, NETWORK, LOG };
Changed apply(const std::string& key, const std::string& value, Settings& settings)
{
    DataConfig& config = settings.config;
    DataTls& tls = settings.tls;
    if (applyNetwork(key, value, settings.network)) return NETWORK;
    if (applyLog(key, value, settings.log)) return LOG;
    if (key == "port") {
        config.setPort(toNumber(value, 1, 65535, "the port"));
    } else if (key == "root") {
        const std::string root = toRecordPath(value, "the FTP root");
        const std::string linuxRoot = toLinux(root);
        if (linuxRoot == "/") refuseInput("the FTP root may not be the file system's root");
        config.setRootDir(root);
    } else if (key == "control-timeout") {
        config.setControlTimeout(toNumber(value, 1, 2147483, "the control time-out (seconds)"));
    } else if (key == "data-timeout") {
        config.setDataTimeout(toNumber(value, 1, 2147483, "the data time-out (seconds)"));
    } else if (key == "max-sessions") {
        config.setUserNumber(toNumber(value, 1, 2147483647, "the session limit"));
    } else if (key == "failure-rules") {
        config.setFailure(toSwitch(value, "failure-rules"));
    } else if (key == "tls") {
        tls.setEnabled(toSwitch(value, "tls"));
        return TLS;
    } else if (key == "tls-require-login") {
        tls.setRequireLogin(toSwitch(value, "tls-require-login"));
        return TLS;
    } else if (key == "tls-require-data") {
        tls.setRequireData(toSwitch(value, "tls-require-data"));
        return TLS;
    } else if (key == "tls-certificate") {
        tls.setCertificateFile(toRecordPath(value, "the certificate file"));
        return TLS;
    } else if (key == "tls-key") {
        tls.setKeyFile(toRecordPath(value, "the key file"));
        return TLS;
    } else {
        refuseInput("unknown setting " + key +
                    " (port, root, control-timeout, data-timeout, max-sessions, failure-rules, tls, "
                    "tls-require-login, tls-require-data, tls-certificate, tls-key, utf8-names, "
                    "passive-port-first, passive-port-last, passive-address, download-limit, upload-limit, "
                    "server-limit, implicit-tls, implicit-tls-port, log-file-size, log-files, "
                    "loginless-per-minute, security-log-file-size, security-log-files, records-per-second)");
    }
    return CONFIG;
}

int set(AdminTree& tree, const AdminArguments& arguments)
{
    if (arguments.count() < 3 || arguments.count() % 2 != 1)
        refuseInput("usage: orva-ftpd-admin settings set KEY VALUE [KEY VALUE ...]");
    tree.beginEdit();
    Settings settings{tree.readConfig(), tree.readTls(), tree.readNetwork(), tree.readLogSettings()};
    bool changed[4] = {false, false, false, false};
    // Every pair is checked before any file is written.
    for (std::size_t i = 1; i < arguments.count(); i += 2)
        changed[apply(arguments.positional(i), arguments.positional(i + 1), settings)] = true;
    const DataTls& tls = settings.tls;
    const DataNetwork& network = settings.network;
    if (tls.getCertificateFile() == tls.getKeyFile())
        refuseInput("the certificate and the key must be two different files");
    if (network.getPassivePortFirst() > network.getPassivePortLast())
        refuseInput("the first passive port must not be above the last (" +
                    std::to_string(network.getPassivePortFirst()) + " > " +
                    std::to_string(network.getPassivePortLast()) + ")");
    if (network.isImplicitTlsEnabled() && network.getImplicitTlsPort() == settings.config.getPort())
        refuseInput("the implicit FTPS port must differ from the server's port " +
                    std::to_string(settings.config.getPort()));
    if (changed[CONFIG]) tree.writeConfig(settings.config);
    if (changed[TLS]) tree.writeTls(tls);
    if (changed[NETWORK]) tree.writeNetwork(network);
    if (changed[LOG]) tree.writeLogSettings(settings.log);
    std::printf("settings changed (the port, TLS, implicit FTPS and the log files' sizes take effect when the "
                "server starts next)\n");
    tree.finishEdit();
    return 0;
}

}  // namespace

int runSettings(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin settings show|set ...");
    const std::string& action = arguments.positional(0);
    if (action == "show") {
        arguments.expectPositional(1, "settings show");
        show(Settings{tree.readConfig(), tree.readTls(), tree.readNetwork(), tree.readLogSettings()});
        return 0;
    }
    if (action == "set") return set(tree, arguments);
    refuseInput("unknown settings action " + action);
}

int runFingerprint(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    arguments.expectPositional(0, "fingerprint");
    const DataTls tls = tree.readTls();
    orva3::net::TlsCertificate::Info info;
    std::string reason;
    if (!orva3::net::TlsCertificate::read(tls.getCertificateFile(), info, reason))
        refuseFailure("the certificate does not read (" + toTerminal(reason) + "): " +
                      toLinux(tls.getCertificateFile()));
    std::printf("SHA-256 %s\n", info.fingerprint.c_str());
    return 0;
}
