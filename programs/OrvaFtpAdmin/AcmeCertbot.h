#pragma once
// What orva-ftpd-admin asks of Debian's certbot for a certificate by ACME
// (tls acme): certbot's own command line, made from the command's words.
//
// certbot does all of ACME: it keeps the account and the lineage in its
// folders (the system's /etc/letsencrypt, /var/lib/letsencrypt and
// /var/log/letsencrypt, or config, work and logs below a folder the
// command names), answers the HTTP-01 challenge (its standalone server on
// port 80 or the port a balancer forwards port 80 to, or files in the
// folder a web server already serves on port 80) and keeps the deploy hook
// in the lineage's renewal configuration, so that every renewal its own
// timer makes runs the hook too: orva-ftpd-admin tls acme-deploy, which
// puts the renewed files in place and reloads the server.
//
// The hook is a line for a shell (certbot runs it with one and looks the
// first word up on PATH, split at blanks): the program's path is taken only
// as plain characters, the data folder quoted.
#include <string>
#include <vector>

struct AcmeRequest {
    // The names the certificate is for; the first names certbot's lineage.
    std::vector<std::string> domains;
    std::string email;
    // The ACME directory's URL; empty: certbot's (Let's Encrypt).
    std::string server;
    // The port certbot's standalone server listens on; 0: its own (80).
    int httpPort = 0;
    // A web server's folder (a Linux path) the challenge's files go to;
    // empty: certbot's standalone server.
    std::string webroot;
    // The folder of certbot's config, work and logs folders (a Linux path);
    // empty: the system's.
    std::string certbotDir;
    // The TLS settings' key type (DataTls): P-256 or RSA-3072.
    std::string keyType;
    // The ACME server the lineage of that name was issued by, as its
    // renewal configuration says (lineageServer); empty: no lineage yet.
    std::string lineageServer;
};

namespace AcmeCertbot {

extern const char* const PROGRAM;            // "certbot"
extern const char* const SYSTEM_CONFIG_DIR;  // "/etc/letsencrypt"

// Refuses (bad input, exit status 2) a domain that is no DNS name (a
// wildcard included: HTTP-01 cannot prove one), an address that is no
// e-mail address, a server that is no http(s) URL, a port out of 1-65535,
// and a webroot with a port.
void check(const AcmeRequest& request);

// certbot certonly's words, non-interactive, the hook recorded. A lineage
// of the name issued by another ACME server than the one asked for now is
// issued again from this one (--force-renewal): certbot would otherwise
// keep the other server's certificate until it is due, and the lineage
// (one a name, which its renewals follow) takes the new server.
std::vector<std::string> issueWords(const AcmeRequest& request, const std::string& deployHook);
// certbot renew's words for the request's folders (what a timer of one's
// own runs when they are not the system's).
std::vector<std::string> renewWords(const AcmeRequest& request);
// certbot's own ACME server, when a request names none.
extern const char* const DEFAULT_SERVER;
// The server of the lineage's renewal configuration (renewal/NAME.conf of
// the config folder): "" when there is none.
std::string lineageServer(const AcmeRequest& request);
// The folder certbot keeps its lineages' live links in, and the lineage's.
std::string configDir(const AcmeRequest& request);
std::string lineageDir(const AcmeRequest& request);

// certbot certonly's words for the site's certificate: certbot's folders
// below request.certbotDir (the store's copy unpacked), the challenge
// answered by hooks (--manual): HTTP-01 by authHook and cleanupHook (this
// program, putting the challenge in the store for every node to answer),
// or DNS-01 by the administrator's authHook (cleanupHook may be empty).
// force: a renewal even when the certificate is not due.
std::vector<std::string> siteWords(const AcmeRequest& request, bool dns, const std::string& authHook,
                                   const std::string& cleanupHook, bool force);
// Whether certbot is on PATH.
bool isInstalled();
// This program's own path (from /proc), for a hook's line; refuses (exit
// status 1) when it cannot be read.
std::string ownProgram();
// A hook's line that runs this program: program --data-dir 'DATA' WORDS
// (the words plain). Refuses as deployHook does.
std::string adminHook(const std::string& program, const std::string& linuxDataDir, const std::string& words);

// The hook's line: program --data-dir 'DATA' tls acme-deploy. Refuses
// (exit status 1) a program path with a blank or a character a shell would
// read, which certbot could not run.
std::string deployHook(const std::string& program, const std::string& linuxDataDir);
// A word for a POSIX shell: in single quotes, a quote inside as '\''.
std::string shellQuoted(const std::string& word);
// The words as one line for the terminal, each quoted where it needs it.
std::string shown(const std::vector<std::string>& words);

}  // namespace AcmeCertbot
