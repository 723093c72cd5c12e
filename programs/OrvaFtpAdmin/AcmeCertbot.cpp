/*
 * Turns an AcmeRequest into argument lists for certbot and into the shell lines certbot runs as
 * hooks; nothing here starts certbot itself. A request has to pass check first, because the
 * functions that name the lineage take domains.front() without looking whether there is one.
 * lineageServer reads which server issued the present certificate; with that answer in
 * request.lineageServer, issueWords and siteWords decide whether to force a new issue. The lists
 * hold bare, unquoted words, one argument each; quoting is done just for hook lines and for the
 * line shown makes.
 */
#include "AcmeCertbot.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "../OrvaFtpServer/records/DataTls.h"
#include "AdminText.h"

namespace AcmeCertbot {

const char* const PROGRAM = "certbot";
const char* const SYSTEM_CONFIG_DIR = "/etc/letsencrypt";
const char* const DEFAULT_SERVER = "https://acme-v02.api.letsencrypt.org/directory";

namespace {

// Compares ASCII ranges, so the locale has no say and a byte of a multibyte character never counts
// as a letter.
bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A host name of the DNS: labels of letters, digits and inner hyphens,
// 1 to 63 characters each, at least two of them, 253 characters at most.
bool isDnsName(const std::string& name)
{
    if (name.empty() || name.size() > 253 || name.find('.') == std::string::npos) return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing dot is noticed: for "a.b." start reaches 4, the size, the
    // last label comes out empty and the name is refused. For "a.b" the last label ends at 3,
    // start becomes 4 and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string::npos) end = name.size();
        const std::string label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!isLetterOrDigit(c) && c != '-') return false;
        start = end + 1;
    }
    return true;
}

bool hasBlankOrControl(const std::string& text)
{
    // Read as unsigned, the bytes from 0x80 up stay above ' ' and pass; as signed chars they would
    // be negative and count as control characters.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F) return true;
    return false;
}

bool isEmail(const std::string& address)
{
    const std::size_t at = address.find('@');
    // Exactly one '@' is allowed, and what follows it must be a full DNS name, so "user@localhost"
    // fails for want of a dot. The part before it only has to be non-empty and free of blanks,
    // control characters and commas.
    return at != std::string::npos && at > 0 && address.find('@', at + 1) == std::string::npos &&
           isDnsName(address.substr(at + 1)) && !hasBlankOrControl(address) &&
           address.find(',') == std::string::npos;
}

bool isUrl(const std::string& url)
{
    const bool scheme = url.compare(0, 8, "https://") == 0 || url.compare(0, 7, "http://") == 0;
    return scheme && url.size() > url.find("//") + 2 && !hasBlankOrControl(url);
}

// What a shell takes as a plain word.
bool isPlainWord(const std::string& word)
{
    if (word.empty()) return false;
    for (char c : word)
        if (!isLetterOrDigit(c) && std::string("/._+-").find(c) == std::string::npos) return false;
    return true;
}

}  // namespace

void check(const AcmeRequest& request)
{
    // Comes first because the certificate's name is taken from the first domain. One run reports
    // only the first fault met, in the order of these tests.
    if (request.domains.empty()) refuseInput("tls acme needs --domain NAME (the name clients connect to)");
    for (const std::string& domain : request.domains)
        if (!isDnsName(domain))
            refuseInput("not a DNS name a certificate can be made for by HTTP-01: " + domain +
                        " (letters, digits, '-' and '.'; no wildcard)");
    if (request.email.empty()) refuseInput("tls acme needs --email ADDRESS (the CA writes there before the end)");
    if (!isEmail(request.email)) refuseInput("not an e-mail address: " + request.email);
    if (!request.server.empty() && !isUrl(request.server))
        refuseInput("the ACME server must be an https:// (or http://) URL: " + request.server);
    // 0 means that no port was asked for and passes; -1 and 65536 are refused.
    if (request.httpPort != 0 && (request.httpPort < 1 || request.httpPort > 65535))
        refuseInput("the HTTP port must be from 1 to 65535: " + std::to_string(request.httpPort));
    if (!request.webroot.empty() && request.httpPort != 0)
        refuseInput("--webroot and --http-port exclude each other: the web server answers on its own port");
}

std::string configDir(const AcmeRequest& request)
{
    // The "/config" here must stay the folder addFolders passes as --config-dir, or lineageServer
    // and lineageDir would look where certbot does not write.
    return request.certbotDir.empty() ? SYSTEM_CONFIG_DIR : request.certbotDir + "/config";
}

std::string lineageDir(const AcmeRequest& request)
{
    return configDir(request) + "/live/" + request.domains.front();
}

std::string lineageServer(const AcmeRequest& request)
{
    // A file that does not open makes the first getline fail, so a missing lineage gives the empty
    // string and no error.
    std::ifstream conf(configDir(request) + "/renewal/" + request.domains.front() + ".conf");
    std::string line;
    while (std::getline(conf, line)) {
        // "server = URL", in the [renewalparams] section certbot writes.
        const std::size_t equals = line.find('=');
        // Cutting at the first '=' keeps any later one in the value, as in a URL with a query.
        // Section headers and blank lines have none and are passed over.
        if (equals == std::string::npos) continue;
        const auto trimmed = [](std::string text) {
            const std::size_t start = text.find_first_not_of(" \t\r");
            const std::size_t end = text.find_last_not_of(" \t\r");
            return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
        };
        // The whole trimmed key must be "server", so a longer key that merely contains the word
        // does not match. The first match wins, whatever section it stands in.
        if (trimmed(line.substr(0, equals)) == "server") return trimmed(line.substr(equals + 1));
    }
    return {};
}

namespace {

void addFolders(const AcmeRequest& request, std::vector<std::string>& words)
{
    // Without a folder of its own the request adds no words and certbot uses its defaults. Issue
    // and renewal must both come through here with the same certbotDir, or the renewal would not
    // find the lineage.
    if (request.certbotDir.empty()) return;
    words.insert(words.end(), {"--config-dir", request.certbotDir + "/config", "--work-dir",
                               request.certbotDir + "/work", "--logs-dir", request.certbotDir + "/logs"});
}

}  // namespace

std::vector<std::string> issueWords(const AcmeRequest& request, const std::string& deployHook)
{
    std::vector<std::string> words = {PROGRAM,         "certonly",       "--non-interactive", "--agree-tos",
                                      "--email",       request.email,    "--no-eff-email",    "--cert-name",
                                      request.domains.front()};
    for (const std::string& domain : request.domains) words.insert(words.end(), {"--domain", domain});
    if (!request.server.empty()) words.insert(words.end(), {"--server", request.server});
    // An empty server means DEFAULT_SERVER, so a lineage from that server is not forced when none
    // is named. The URLs are compared as plain text: a trailing slash on one of them is enough to
    // force a renewal.
    const std::string wanted = request.server.empty() ? DEFAULT_SERVER : request.server;
    if (!request.lineageServer.empty() && request.lineageServer != wanted) words.push_back("--force-renewal");
    if (request.webroot.empty()) {
        words.push_back("--standalone");
        // The port is passed for the standalone server alone; check has already refused a port
        // together with a webroot.
        if (request.httpPort != 0) words.insert(words.end(), {"--http-01-port", std::to_string(request.httpPort)});
    } else {
        words.insert(words.end(), {"--webroot", "--webroot-path", request.webroot});
    }
    // The key the TLS settings ask for, as the server would make it.
    if (request.keyType == DataTls::KEY_TYPE_RSA3072)
        words.insert(words.end(), {"--key-type", "rsa", "--rsa-key-size", "3072"});
    else
        words.insert(words.end(), {"--key-type", "ecdsa", "--elliptic-curve", "secp256r1"});
    addFolders(request, words);
    words.insert(words.end(), {"--deploy-hook", deployHook});
    return words;
}

// Names no domain and no hook: certbot renews whatever is due in these folders and runs the hook
// recorded when each lineage was issued.
std::vector<std::string> renewWords(const AcmeRequest& request)
{
    std::vector<std::string> words = {PROGRAM, "renew"};
    addFolders(request, words);
    return words;
}

std::string deployHook(const std::string& program, const std::string& linuxDataDir)
{
    return adminHook(program, linuxDataDir, "tls acme-deploy");
}

std::string adminHook(const std::string& program, const std::string& linuxDataDir, const std::string& words)
{
    // The path goes into the line unquoted, so anything outside isPlainWord's characters is
    // refused. The words are appended as they are too and must already be plain.
    if (!isPlainWord(program))
        refuseFailure("certbot cannot run this program as its hook, its path holds a blank or a character "
                      "a shell reads: " + program + " (install it where its path is plain)");
    return program + " --data-dir " + shellQuoted(linuxDataDir) + " " + words;
}

bool isInstalled()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry in PATH, as in "/bin::/usr/bin", means the current folder, hence ".".
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + PROGRAM).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string ownProgram()
{
    char self[PATH_MAX] = {};
    // readlink writes no terminator, so the string is built from the returned length. If the file
    // was replaced while running, Linux adds " (deleted)" to the path, and adminHook then refuses
    // it for its blank.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) refuseFailure("this program's own path cannot be read, so no hook can name it");
    return std::string(self, static_cast<std::size_t>(length));
}

std::vector<std::string> siteWords(const AcmeRequest& request, bool dns, const std::string& authHook,
                                   const std::string& cleanupHook, bool force)
{
    std::vector<std::string> words = {PROGRAM,         "certonly",       "--non-interactive", "--agree-tos",
                                      "--email",       request.email,    "--no-eff-email",    "--cert-name",
                                      request.domains.front()};
    for (const std::string& domain : request.domains) words.insert(words.end(), {"--domain", domain});
    if (!request.server.empty()) words.insert(words.end(), {"--server", request.server});
    const std::string wanted = request.server.empty() ? DEFAULT_SERVER : request.server;
    // The caller's force and a change of server each suffice for a renewal before the certificate
    // is due.
    if (force || (!request.lineageServer.empty() && request.lineageServer != wanted))
        words.push_back("--force-renewal");
    words.insert(words.end(), {"--manual", "--preferred-challenges", dns ? "dns" : "http", "--manual-auth-hook",
                               authHook});
    // An empty hook leaves the option out altogether, so certbot is not given an empty command to
    // run.
    if (!cleanupHook.empty()) words.insert(words.end(), {"--manual-cleanup-hook", cleanupHook});
    if (request.keyType == DataTls::KEY_TYPE_RSA3072)
        words.insert(words.end(), {"--key-type", "rsa", "--rsa-key-size", "3072"});
    else
        words.insert(words.end(), {"--key-type", "ecdsa", "--elliptic-curve", "secp256r1"});
    addFolders(request, words);
    return words;
}

std::string shellQuoted(const std::string& word)
{
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '' and stays a word.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// For reading or pasting, not for running certbot from here. A URL is quoted, since ':' is not
// among the plain characters, while "--domain" stays bare.
std::string shown(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + (isPlainWord(word) ? word : shellQuoted(word));
    return line;
}

}  // namespace AcmeCertbot
