// settings show | set KEY VALUE [KEY VALUE ...], and fingerprint
#include <cstdio>

#include "../OrvaFtpServer/records/DataConfig.h"
#include "../OrvaFtpServer/records/DataTls.h"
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

void show(const DataConfig& config, const DataTls& tls)
{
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
}

// One KEY VALUE into the records; which file it changed.
enum Changed { CONFIG, TLS };
Changed apply(const std::string& key, const std::string& value, DataConfig& config, DataTls& tls)
{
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
                    "tls-require-login, tls-require-data, tls-certificate, tls-key)");
    }
    return CONFIG;
}

int set(AdminTree& tree, const AdminArguments& arguments)
{
    if (arguments.count() < 3 || arguments.count() % 2 != 1)
        refuseInput("usage: orva-ftpd-admin settings set KEY VALUE [KEY VALUE ...]");
    tree.beginEdit();
    DataConfig config = tree.readConfig();
    DataTls tls = tree.readTls();
    bool configChanged = false;
    bool tlsChanged = false;
    // Every pair is checked before either file is written.
    for (std::size_t i = 1; i < arguments.count(); i += 2) {
        if (apply(arguments.positional(i), arguments.positional(i + 1), config, tls) == CONFIG)
            configChanged = true;
        else
            tlsChanged = true;
    }
    if (tls.getCertificateFile() == tls.getKeyFile())
        refuseInput("the certificate and the key must be two different files");
    if (configChanged) tree.writeConfig(config);
    if (tlsChanged) tree.writeTls(tls);
    std::printf("settings changed (the port and TLS take effect when the server starts next)\n");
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
        show(tree.readConfig(), tree.readTls());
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
