#pragma once
// A source of identities of the site's own: a program or an HTTPS service
// (ldap.xml's external-identity-* settings) asked, for a name none of the
// server's accounts holds, whether the user may log in and as whom. The
// question goes as a hook's delivery does (HookAction::ask: a program run
// without a shell below the hooks' keeper, killed at the time-out; a POST
// through libcurl, its certificate checked), signed with the secret file's
// HMAC-SHA256 as hooks are.
//
// The question (UTF-8 JSON, one line):
//   {"version": 1, "user": NAME, "secret": {"type": "password", "password": P}
//    | {"type": "publickey", "fingerprint": "SHA256:..."},
//    "protocol": "ftp"|"ftps"|"sftp"|"web", "address": IP, "port": N,
//    "time": UNIX-SECONDS, "nonce": UUID}
// The answer (JSON):
//   {"result": "allow", "name": NAME?, "home": "/folder" | {"store": S,
//    "prefix": P}, "deny": [OPERATION...]?, "quota": {"bytes": N,
//    "files": N}?, "groups": [NAME...]?, "protocols": [NAME...]?}
//   {"result": "deny"}     the name is the source's and the secret is not
//   {"result": "unknown"}  the source does not know the name: the next
//                          source is asked
// Anything else (no answer in time, an exit status, an HTTP status but
// 2xx, JSON that is not this) is no answer: UNAVAILABLE, with why. What an
// answer names is held to what the server allows: a home is a folder below
// the FTP root or a prefix of a named object store, never "..", "." or the
// top; a name is one an account may have, never a local account's.
//
// An amendment (external-identity-amend): the source is asked of a server's
// own account or a directory user too, once the server proved its secret;
// the question says which ("account": "local" | "directory") and carries
// the secret's kind and a key's fingerprint, never a password the source
// has no business knowing. Its answer changes that login alone:
//   {"result": "allow", "home"?, "deny"?, "quota"?, "groups"?,
//    "protocols"?, "disabled": true?}  each field given in place of the
//                          account's own ("name" is not taken: the
//                          account keeps its own)
//   {"result": "unknown"}  no change
//   {"result": "deny"}     the login is refused
//
// Answers are kept (the cache) for the same question (the name, the secret's
// digest, the protocol, the address and the source's settings) for
// external-identity-cache-seconds, at most external-identity-cache-entries
// of them, the oldest given up first. No answer is ever kept.
//
// Threads: any; the cache is under a lock of its own, the source asked
// outside it.
#include <string>
#include <vector>

#include "../records/DataLdap.h"
#include "AccountDirectory.h"

namespace ExternalIdentity {

struct Question {
    std::string user;         // UTF-8
    std::string password;     // UTF-8; a password login
    std::string fingerprint;  // a key login ("SHA256:..."): no password
    std::string protocol;     // "ftp", "ftps", "sftp", "web"
    std::string address;
    int port = 0;
    // An amendment's question: "local" or "directory", the account's
    // source; empty: a user of the source's own.
    std::string amend;
};

struct Answer {
    // FOUND: "allow"; WRONG_SECRET: "deny"; NOT_FOUND: "unknown";
    // UNAVAILABLE: no answer (reason says why).
    AccountDirectory::Answer answer = AccountDirectory::Answer::UNAVAILABLE;
    std::string reason;
    // FOUND: the user's name (UTF-8; the question's where none is given).
    std::string name;
    // FOUND: the home, a folder below the FTP root ("/partners/ann",
    // UTF-8), or a store and its prefix (normalised, "a/b/").
    std::string folder;
    std::string store;
    std::string prefix;
    // FOUND: what the answer sets (has*: given).
    bool hasDenied = false;
    int denied = 0;
    bool hasQuota = false;
    long long quotaBytes = 0;
    int quotaFiles = 0;
    std::vector<std::string> groups;  // UTF-8
    bool hasProtocols = false;
    std::string protocols;  // "ftp,sftp"
    // "disabled": true: the account is refused as a disabled one (false
    // changes nothing: a source never enables an account).
    bool disabled = false;
    bool hasHome() const { return !folder.empty() || !store.empty(); }
};

// Whether a program or a URL is set.
bool isSet(const DataLdap& settings);
// The question's JSON text (time and nonce given).
std::string questionText(const Question& question, long long time, const std::string& nonce);
// The answer read from the source's text for the question's user: its
// fields checked, a home outside what the server allows refused
// (UNAVAILABLE, with why). amendment: the answer to an amendment's
// question (no home needed, no name taken).
Answer readAnswer(const std::string& text, const std::string& user, bool amendment = false);
// Asks the source (or the cache).
Answer ask(const DataLdap& settings, const Question& question);
// Forgets every answer kept (a test's start).
void forget();

}  // namespace ExternalIdentity
