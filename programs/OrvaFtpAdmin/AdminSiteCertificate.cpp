// site certificate renew | status | challenge: one certificate for the
// site's name, kept in the store (StoreSiteCertificate.h) and loaded by
// every node without a restart.
//
// renew may run on every node (from a timer of each): the first to take
// the lease renews, the others are refused while it holds it (exit status
// 3). The holder unpacks certbot's folder (its ACME account and the
// lineage) from the store into a temporary folder, runs Debian's certbot
// there, and writes the new certificate, its key and certbot's folder back,
// sealed under the password key the site's nodes share (SiteSeal.h), in the
// transaction that checks it still holds the lease. HTTP-01 is answered by
// every node's web port from the store (certbot's hooks are this command's
// challenge set and remove), so the balancer may send the CA to any node;
// DNS-01 by a hook of the administrator's. A holder that dies loses the
// lease at its expiry, and another node renews.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../OrvaFtpServer/certificates/AcmeLineage.h"
#include "../OrvaFtpServer/records/DataTls.h"
#include "../OrvaFtpServer/records/PasswordKey.h"
#include "../OrvaFtpServer/records/SystemTool.h"
#include "../OrvaFtpServer/store/SiteSeal.h"
#include "../OrvaFtpServer/store/StoreSchema.h"
#include "../OrvaFtpServer/store/StoreSiteCertificate.h"
#include "AcmeCertbot.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

const char* const RENEW_USAGE =
    "site certificate renew --domain NAME [--domain NAME ...] --email ADDRESS [--server URL]\n"
    "         [--dns-hook COMMAND] [--lease SECONDS] [--force]";
const char* const STATUS_USAGE_LINE = "site certificate status [--domain NAME]";
const char* const CHALLENGE_USAGE = "site certificate challenge set|remove";
// Told when another node holds the lease: not a failure of this node's.
constexpr int STATUS_LEASED = 3;
constexpr int DEFAULT_LEASE = 900;
// How long a challenge's answer stays in the store: past any CA's check.
constexpr int CHALLENGE_SECONDS = 3600;
// How long the hook waits for every live node to answer the challenge.
constexpr auto ANSWER_PATIENCE = std::chrono::seconds(60);
constexpr auto ANSWER_LOOK = std::chrono::milliseconds(100);
// What certbot's folder may hold, packed (an account and a lineage are a
// few tens of kilobytes).
constexpr std::uintmax_t MOST_PACKED = 16 << 20;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) refuseFailure("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) refuseFailure("cannot write " + path);
}

void runTool(const std::vector<std::string>& words, const std::string& what)
{
    const SystemTool::Result result = SystemTool::run(words);
    if (result.status != 0) refuseFailure(what + " failed: " + result.output);
}

// Who holds the lease: the host, the data folder and the process, so that
// status tells an administrator where the renewal runs.
std::string holderName(AdminTree& tree)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + toLinux(tree.getDataDir()) + " (pid " + std::to_string(getpid()) + ")";
}

StoreConnection& siteStore(AdminTree& tree)
{
    StoreConnection& store = tree.store();
    if (!StoreSchema::uses(store, StoreSchema::SITE_CERTIFICATE))
        refuseFailure("the store's schema is before the site's certificate (version " +
                      std::to_string(StoreSchema::SITE_CERTIFICATE) + "): orva-ftpd-admin store migrate");
    return store;
}

std::string keyFileOf(AdminTree& tree)
{
    const std::string keyFile = SiteSeal::keyFileOf(tree.getDataDir());
    if (keyFile.empty() || access(keyFile.c_str(), R_OK) != 0)
        refuseFailure("the password key file does not read: " + keyFile);
    if (PasswordKey::isPublished(keyFile))
        refuseFailure("the password key is still the distribution's published one: start the server once (and give "
                      "every node the same key: orva-ftpd-admin site keys copy)");
    return keyFile;
}

// certbot's renewal configuration names its folders by their absolute
// paths, which were the last holder's temporary folder: they are made this
// one's, or certbot would take the lineage for a broken one and begin
// another beside it.
void movedHere(const AcmeRequest& request)
{
    const std::string conf = AcmeCertbot::configDir(request) + "/renewal/" + request.domains.front() + ".conf";
    std::string text = readFile(conf);
    const std::string key = "archive_dir = ";
    const std::string tail = "/archive/" + request.domains.front();
    const std::size_t start = text.find(key);
    const std::size_t end = start == std::string::npos ? std::string::npos : text.find('\n', start);
    if (end == std::string::npos) refuseFailure("certbot's renewal configuration names no archive: " + conf);
    const std::string archive = text.substr(start + key.size(), end - start - key.size());
    if (archive.size() <= tail.size() || archive.compare(archive.size() - tail.size(), tail.size(), tail) != 0)
        refuseFailure("certbot's renewal configuration names an archive of another name: " + archive);
    const std::string before = archive.substr(0, archive.size() - tail.size());
    const std::string now = AcmeCertbot::configDir(request);
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + now.size()))
        text.replace(at, before.size(), now);
    writeFile(conf, text);
}

// The lease given back and the renewal's folder removed however renew
// ends. The folder holds certbot's account and the new key unsealed, so it
// lies in the data folder beside the node's own TLS key, one per name: a
// renewal killed before it could remove it leaves it there, not in /tmp,
// and the next renewal of the name (under the same lease, so never one
// still running) clears it first.
class Renewal {
public:
    Renewal(StoreConnection& store, std::string name, std::string holder, const std::string& dataDir)
        : store(store), name(std::move(name)), holder(std::move(holder))
    {
        const std::string parent = dataDir + "/dat/site-certificate-renewal";
        folder = parent + "/" + this->name;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if ((::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) || ::mkdir(folder.c_str(), 0700) != 0)
            refuseFailure("no folder for certbot at " + folder + ": " + std::strerror(errno));
    }
    ~Renewal()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        try {
            StoreSiteCertificate::releaseLease(store, name, holder);
        } catch (const StoreError&) {
            // Lost with the store: the lease ends at its expiry.
        }
    }
    Renewal(const Renewal&) = delete;
    Renewal& operator=(const Renewal&) = delete;

    StoreConnection& store;
    const std::string name;
    const std::string holder;
    std::string folder;
};

int renew(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--domain", "--email", "--server", "--dns-hook", "--lease"}, {"--force"});
    arguments.expectPositional(2, RENEW_USAGE);
    AcmeRequest request;
    request.domains = arguments.every("--domain");
    arguments.value("--email", request.email);
    arguments.value("--server", request.server);
    AcmeCertbot::check(request);
    std::string dnsHook;
    const bool dns = arguments.value("--dns-hook", dnsHook);
    if (dns && dnsHook.empty()) refuseInput("--dns-hook names the command that puts the TXT record in the DNS");
    int leaseSeconds = DEFAULT_LEASE;
    std::string lease;
    if (arguments.value("--lease", lease)) leaseSeconds = toNumber(lease, 10, 86400, "the lease's seconds");
    if (!AcmeCertbot::isInstalled())
        refuseFailure("certbot is not installed (Debian's package certbot: apt install certbot)");
    // The data folder first: run as root, the command becomes its owner,
    // and so does certbot, in a folder of the command's own.
    const std::string dataDir = toLinux(tree.getDataDir());
    const std::string keyFile = keyFileOf(tree);
    DataTls tls;
    static_cast<SettingsRecord&>(tls) = tree.readSettings(TlsSettings::file());
    request.keyType = tls.getCertificateKeyType();
    StoreConnection& store = siteStore(tree);
    const std::string name = request.domains.front();
    const std::string holder = holderName(tree);
    StoreSiteCertificate::Lease held;
    if (!StoreSiteCertificate::takeLease(store, name, holder, leaseSeconds, held))
        throw AdminError(STATUS_LEASED, "the site's certificate " + name + " is being renewed by " + held.holder +
                                            " (its lease runs until " + held.until +
                                            " UTC): nothing done here; status shows it");
    tree.tell("lease taken: " + holder + " renews " + name + " for at most " + std::to_string(leaseSeconds) + " s");
    Renewal renewal(store, name, holder, dataDir);
    request.certbotDir = renewal.folder + "/certbot";
    // certbot's account and lineage as the last renewal left them.
    StoreSiteCertificate::Record kept;
    const bool hadOne = StoreSiteCertificate::load(store, name, kept);
    if (hadOne) {
        std::string packed;
        std::string reason;
        if (!SiteSeal::open(keyFile, kept.accountSealed, packed, reason))
            refuseFailure("certbot's account in the store: " + reason);
        writeFile(renewal.folder + "/certbot.tar", packed);
        std::filesystem::create_directory(request.certbotDir);
        runTool({"tar", "-x", "-f", renewal.folder + "/certbot.tar", "-C", request.certbotDir}, "unpacking certbot's folder");
        movedHere(request);
        request.lineageServer = AcmeCertbot::lineageServer(request);
    }
    const std::string program = AcmeCertbot::ownProgram();
    const std::string authHook = dns ? dnsHook : AcmeCertbot::adminHook(program, dataDir, "site certificate challenge set");
    const std::string cleanupHook =
        dns ? std::string() : AcmeCertbot::adminHook(program, dataDir, "site certificate challenge remove");
    const std::vector<std::string> certbot =
        AcmeCertbot::siteWords(request, dns, authHook, cleanupHook, arguments.has("--force"));
    tree.tell("asking certbot: " + AcmeCertbot::shown(certbot));
    std::fflush(stdout);
    const SystemTool::Result result = SystemTool::run(certbot);
    std::fputs(result.output.c_str(), stdout);
    if (result.status != 0)
        refuseFailure("certbot did not get the certificate (exit status " + std::to_string(result.status) +
                      "; what it said is above); the site's certificate is unchanged");
    AcmeLineage lineage;
    std::string reason;
    if (!lineage.read(AcmeCertbot::lineageDir(request), reason))
        refuseFailure("certbot's lineage does not read: " + reason);
    const orva3::net::TlsCertificate::Info& info = lineage.info();
    if (hadOne && kept.fingerprint == info.fingerprint) {
        tree.tell("not due for renewal: the site's certificate stays (until " + kept.notAfter + " UTC)");
        return 0;
    }
    runTool({"tar", "-c", "-f", renewal.folder + "/certbot.tar", "-C", request.certbotDir, "."},
            "packing certbot's folder");
    if (std::filesystem::file_size(renewal.folder + "/certbot.tar") > MOST_PACKED)
        refuseFailure("certbot's folder is too large to keep in the store");
    StoreSiteCertificate::Record record;
    record.name = name;
    for (const std::string& domain : request.domains) record.domains += (record.domains.empty() ? "" : " ") + domain;
    record.certificate = lineage.certificate();
    record.fingerprint = info.fingerprint;
    record.notAfter = info.notAfter;
    if (!SiteSeal::seal(keyFile, lineage.key(), record.keySealed, reason) ||
        !SiteSeal::seal(keyFile, readFile(renewal.folder + "/certbot.tar"), record.accountSealed, reason))
        refuseFailure("the certificate's key could not be sealed: " + reason);
    if (!StoreSiteCertificate::save(store, record, holder))
        refuseFailure("the lease ran out before certbot ended (another node may renew now): nothing was written; "
                      "give --lease more seconds");
    tree.tell("certificate " + info.subject + " from " + info.issuer + ", until " + info.notAfter + " UTC, SHA-256 " +
              info.fingerprint);
    tree.tell("kept in the store, its key sealed under the password key; every node puts it in place and reloads");
    return 0;
}

int status(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--domain"}, {});
    arguments.expectPositional(2, STATUS_USAGE_LINE);
    std::string name;
    arguments.value("--domain", name);
    StoreConnection& store = siteStore(tree);
    StoreSiteCertificate::Record record;
    if (StoreSiteCertificate::load(store, name, record)) {
        name = record.name;
        std::printf("certificate: %s (names: %s)\n", record.name.c_str(), record.domains.c_str());
        std::printf("  until: %s UTC\n", record.notAfter.c_str());
        std::printf("  SHA-256: %s\n", record.fingerprint.c_str());
        std::printf("  renewed: %s UTC by %s\n", record.renewed.c_str(), record.renewedBy.c_str());
        std::printf("  key: sealed under the site's password key\n");
    } else {
        std::printf("certificate: none%s (orva-ftpd-admin site certificate renew)\n",
                    name.empty() ? "" : (" for " + name).c_str());
    }
    if (name.empty()) return 0;
    const StoreSiteCertificate::Lease lease = StoreSiteCertificate::lease(store, name);
    if (lease.holder.empty())
        std::printf("lease: free\n");
    else if (lease.live)
        std::printf("lease: held by %s until %s UTC\n", lease.holder.c_str(), lease.until.c_str());
    else
        std::printf("lease: free (expired at %s UTC, last held by %s)\n", lease.until.c_str(), lease.holder.c_str());
    return 0;
}

// A token or answer as ACME makes them: Base64url, and a dot between the
// answer's two parts.
bool isChallengeText(const std::string& text, bool dotted)
{
    if (text.empty() || text.size() > 512) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              (dotted && c == '.')))
            return false;
    return true;
}

std::string fromCertbot(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// certbot's manual hooks: the challenge put in the store (every node
// answers it within a second) or taken away.
int challenge(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    arguments.expectPositional(3, CHALLENGE_USAGE);
    const std::string token = fromCertbot("CERTBOT_TOKEN");
    if (!isChallengeText(token, false))
        refuseInput("no challenge: certbot sets CERTBOT_TOKEN for its manual hooks (HTTP-01)");
    StoreConnection& store = siteStore(tree);
    if (arguments.positional(2) == "remove") {
        StoreSiteCertificate::removeChallenge(store, token);
        return 0;
    }
    if (arguments.positional(2) != "set") refuseInput(std::string("usage: orva-ftpd-admin ") + CHALLENGE_USAGE);
    const std::string answer = fromCertbot("CERTBOT_VALIDATION");
    if (!isChallengeText(answer, true)) refuseInput("certbot gave no CERTBOT_VALIDATION for the challenge");
    StoreSiteCertificate::putChallenge(store, token, answer, CHALLENGE_SECONDS);
    // The CA may ask any node once certbot goes on: it goes on when every
    // live node answers.
    const auto deadline = std::chrono::steady_clock::now() + ANSWER_PATIENCE;
    std::vector<std::string> waiting = StoreSiteCertificate::notAnswering(store, token);
    while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(ANSWER_LOOK);
        waiting = StoreSiteCertificate::notAnswering(store, token);
    }
    std::string names;
    for (const std::string& node : waiting) names += (names.empty() ? "" : ", ") + node;
    if (!waiting.empty()) tree.warn("these nodes do not answer the challenge yet: " + names);
    return 0;
}

}  // namespace

int runSiteCertificate(AdminTree& tree, const std::vector<std::string>& words)
{
    const std::string usage = std::string("usage: orva-ftpd-admin ") + RENEW_USAGE + "\n       " + STATUS_USAGE_LINE;
    if (words.size() < 2) refuseInput(usage);
    if (words[1] == "renew") return renew(tree, words);
    if (words[1] == "status") return status(tree, words);
    if (words[1] == "challenge") return challenge(tree, words);
    refuseInput(usage);
}
