// tls acme and tls acme-deploy: a certificate by ACME through Debian's
// certbot (AcmeCertbot.h), put in place as the certificate store's files
// (AcmeLineage.h) and taken by the running server at a reload, which cuts
// no session.
//
// Who runs what: certbot runs as whoever runs this command (root, for the
// system's folders and port 80), and so does the reading of its lineage
// (its keys are root's); the data folder is read and written as its owner
// (AdminTree.h), which a process cannot leave again: before certbot in a
// child process (the data folder and its TLS settings, for the hook's line
// and the key type), after it in this one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../OrvaFtpServer/records/DataFileLock.h"
#include "../OrvaFtpServer/records/DataTls.h"
#include "../OrvaFtpServer/records/SystemTool.h"
#include "AcmeCertbot.h"
#include "../OrvaFtpServer/certificates/AcmeLineage.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

const char* const ACME_USAGE =
    "tls acme --domain NAME [--domain NAME ...] --email ADDRESS [--server URL]\n"
    "         [--http-port PORT | --webroot FOLDER] [--certbot-dir FOLDER]";
const char* const DEPLOY_USAGE = "tls acme-deploy [--lineage FOLDER]";
// How long the command waits for a running service to present what it put
// in place (a reload takes well under a second).
constexpr auto RELOAD_PATIENCE = std::chrono::seconds(30);
constexpr auto RELOAD_LOOK = std::chrono::milliseconds(100);

// What the command needs of the installation before certbot runs.
struct Installation {
    std::string dataDir;  // a Linux path
    std::string keyType;
};

DataTls tlsSettings(AdminTree& tree)
{
    DataTls tls;
    static_cast<SettingsRecord&>(tls) = tree.readSettings(TlsSettings::file());
    return tls;
}

// The installation, read by a child process that becomes the data
// folder's owner, so that this one keeps who runs the command for certbot.
// Its refusal is this command's.
Installation readAsOwner(AdminTree& tree)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) refuseFailure("no pipe for reading the installation");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) refuseFailure("no process for reading the installation");
    if (child == 0) {
        close(channel[0]);
        int status = 0;
        std::string answer;
        try {
            const DataTls tls = tlsSettings(tree);
            answer = toLinux(tree.getDataDir()) + "\n" + tls.getCertificateKeyType();
        } catch (const AdminError& error) {
            status = error.status;
            answer = error.what();
        } catch (const std::exception& error) {
            status = STATUS_FAILED;
            answer = error.what();
        }
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t written = write(channel[1], answer.data() + done, answer.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) refuseFailure("reading the installation failed");
    if (WEXITSTATUS(status) != 0) throw AdminError(WEXITSTATUS(status), answer);
    const std::size_t end = answer.find('\n');
    if (end == std::string::npos) refuseFailure("reading the installation failed");
    return {answer.substr(0, end), answer.substr(end + 1)};
}

// A folder the command names, as an absolute path (relative ones from the
// working folder, as the other commands take them).
std::string absolute(const std::string& folder)
{
    if (folder.empty() || folder.front() == '/') return folder;
    char here[PATH_MAX] = {};
    if (getcwd(here, sizeof here) == nullptr) refuseFailure("the working folder cannot be read");
    return std::string(here) + "/" + folder;
}

std::string presentedFingerprint(const AdminApiAnswer& status)
{
    if (status.status != 200 || !status.body.is_object()) return {};
    const nlohmann::json tls = status.body.value("tls", nlohmann::json::object());
    const nlohmann::json certificate = tls.value("certificate", nlohmann::json());
    return certificate.is_object() ? certificate.value("fingerprint", std::string()) : std::string();
}

// The running server takes the pair at a reload, which cuts no session;
// told what came of it. A server with its settings window takes it at
// its next start.
void reloadServer(AdminTree& tree, const std::string& fingerprint, bool tlsOn)
{
    AdminApiAnswer answer;
    if (!askRunningServer(tree, "GET", "/status", answer)) {
        tree.tell("no server runs on this data folder: it presents the certificate when it starts");
        return;
    }
    const std::string presented = presentedFingerprint(answer);
    if (presented == fingerprint) {
        tree.tell("the running server presents it already");
        return;
    }
    if (!askRunningServer(tree, "POST", "/reload", answer)) {
        tree.tell("the server has stopped meanwhile: it presents the certificate when it starts");
        return;
    }
    if (answer.status == 409) {
        tree.tell("the server runs with its settings window (or headless): it presents the certificate from its "
                  "next start");
        return;
    }
    if (answer.status != 202) {
        tree.warn("the server did not reload (status " + std::to_string(answer.status) +
                  "): reload it by hand (systemctl reload orva-ftpd)");
        return;
    }
    // With TLS off and no listener holding a certificate, nobody reads it.
    if (!tlsOn && presented.empty()) {
        tree.tell("the running service reloads; TLS is off, so FTPS does not offer it yet");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + RELOAD_PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
        if (askRunningServer(tree, "GET", "/status", answer) && presentedFingerprint(answer) == fingerprint) {
            tree.tell("the running service reloaded and presents it to new connections; open sessions go on");
            return;
        }
        std::this_thread::sleep_for(RELOAD_LOOK);
    }
    tree.warn("the running service was told to reload but does not present the new certificate: its log says "
              "why (C3000035, or C3000040 for a settings file that does not read)");
}

// The lineage's pair put in place and the server told. Run as who reads
// certbot's files; the data folder's part as its owner.
int deploy(AdminTree& tree, const std::string& lineageFolder)
{
    AcmeLineage lineage;
    std::string reason;
    if (!lineage.read(lineageFolder, reason))
        refuseFailure("certbot's lineage " + lineageFolder + " does not read: " + reason);
    const DataTls tls = tlsSettings(tree);
    const std::string certificateFile = toLinux(tls.getCertificateFile());
    const std::string keyFile = toLinux(tls.getKeyFile());
    if (certificateFile.empty() || keyFile.empty())
        refuseFailure("tls.xml names no certificate and key files to put the certificate in");
    AcmeLineage::Placed placed = AcmeLineage::Placed::ALREADY;
    {
        // A reload reads the old pair or the new one, never a mixture.
        DataFileLock lock(tree.getDataDir());
        if (!lineage.place(certificateFile, keyFile, placed, reason))
            refuseFailure("the certificate could not be put in place: " + reason);
    }
    const orva3::net::TlsCertificate::Info& info = lineage.info();
    tree.tell("certificate " + info.subject + " from " + info.issuer + ", until " + info.notAfter + " UTC, SHA-256 " +
              info.fingerprint);
    tree.tell(placed == AcmeLineage::Placed::NEW ? "put in place: " + certificateFile + " and " + keyFile
                                                 : "already in place: " + certificateFile + " and " + keyFile);
    reloadServer(tree, info.fingerprint, tls.isEnabled());
    if (!tls.isEnabled())
        tree.warn("TLS is off, so FTPS does not offer the certificate (the web console and the TCP admin API "
                  "present it): orva-ftpd-admin settings set tls on tls-require-login on");
    return 0;
}

// How the lineage is renewed: certbot's own timer for the system's
// folders, a timer of the administrator's for folders of their own.
void tellRenewal(AdminTree& tree, const AcmeRequest& request)
{
    if (!request.certbotDir.empty()) {
        tree.warn("certbot.timer renews the lineages of " + std::string(AcmeCertbot::SYSTEM_CONFIG_DIR) +
                  " only: renew this one from a timer of your own that runs " +
                  AcmeCertbot::shown(AcmeCertbot::renewWords(request)));
        return;
    }
    const SystemTool::Result timer = SystemTool::run({"systemctl", "is-enabled", "certbot.timer"});
    if (timer.status == 0 && timer.output.compare(0, 7, "enabled") == 0) {
        tree.tell("renewal: certbot.timer renews it in its last 30 days, and the deploy hook puts the renewed "
                  "certificate in place and reloads the server");
    } else if (access("/run/systemd/system", F_OK) != 0 && access("/etc/cron.d/certbot", F_OK) == 0) {
        tree.tell("renewal: certbot's cron job (/etc/cron.d/certbot) renews it in its last 30 days, and the deploy "
                  "hook puts the renewed certificate in place and reloads the server");
    } else {
        tree.warn("certbot.timer is not enabled, so nothing renews the certificate: systemctl enable --now "
                  "certbot.timer");
    }
}

int issue(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(
        words, {"--domain", "--email", "--server", "--http-port", "--webroot", "--certbot-dir"}, {});
    arguments.expectPositional(1, ACME_USAGE);
    AcmeRequest request;
    request.domains = arguments.every("--domain");
    arguments.value("--email", request.email);
    arguments.value("--server", request.server);
    std::string port;
    if (arguments.value("--http-port", port)) request.httpPort = toNumber(port, 1, 65535, "the HTTP port");
    arguments.value("--webroot", request.webroot);
    arguments.value("--certbot-dir", request.certbotDir);
    request.webroot = absolute(request.webroot);
    request.certbotDir = absolute(request.certbotDir);
    AcmeCertbot::check(request);
    struct stat folder {};
    if (!request.webroot.empty() && (stat(request.webroot.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
        refuseInput("the webroot is no folder: " + request.webroot);
    if (!AcmeCertbot::isInstalled())
        refuseFailure("certbot is not installed (Debian's package certbot: apt install certbot)");

    const Installation installation = readAsOwner(tree);
    request.keyType = installation.keyType;
    request.lineageServer = AcmeCertbot::lineageServer(request);
    const std::vector<std::string> certbot =
        AcmeCertbot::issueWords(request, AcmeCertbot::deployHook(AcmeCertbot::ownProgram(), installation.dataDir));
    tree.tell("asking certbot: " + AcmeCertbot::shown(certbot));
    std::fflush(stdout);
    const SystemTool::Result result = SystemTool::run(certbot);
    std::fputs(result.output.c_str(), stdout);
    if (result.status != 0) {
        const std::string logs = request.certbotDir.empty() ? "/var/log/letsencrypt" : request.certbotDir + "/logs";
        refuseFailure("certbot did not get the certificate (exit status " + std::to_string(result.status) +
                      "; what it said is above, its log is " + logs + "/letsencrypt.log); nothing was changed here");
    }
    // certbot's hook has put a new certificate in place already; one it
    // kept (not yet due for renewal) is put in place here.
    const int status = deploy(tree, AcmeCertbot::lineageDir(request));
    tellRenewal(tree, request);
    return status;
}

int deployHooked(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--lineage"}, {});
    arguments.expectPositional(1, DEPLOY_USAGE);
    std::string lineage;
    if (!arguments.value("--lineage", lineage)) {
        // What certbot sets for its deploy hooks.
        const char* renewed = std::getenv("RENEWED_LINEAGE");
        if (renewed == nullptr || *renewed == '\0')
            refuseInput("no lineage: certbot sets RENEWED_LINEAGE for its deploy hook, or name one with --lineage");
        lineage = renewed;
    }
    return deploy(tree, absolute(lineage));
}

}  // namespace

int runTls(AdminTree& tree, const std::vector<std::string>& words)
{
    if (words.empty()) refuseInput(std::string("usage: orva-ftpd-admin ") + ACME_USAGE + "\n       " + DEPLOY_USAGE);
    if (words[0] == "acme") return issue(tree, words);
    if (words[0] == "acme-deploy") return deployHooked(tree, words);
    refuseInput("unknown tls command " + words[0] + " (see orva-ftpd-admin --help)");
}
