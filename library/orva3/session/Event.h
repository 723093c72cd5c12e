#pragma once
// What a session did, as one value every protocol makes alike: the
// numbered records, /metrics, the transfer log and the hooks all read it
// (see Events.h), so that a new protocol that emits its events is recorded,
// counted and hooked without a line of its own in any of them.
//
// Texts are UTF-8 (the disk's own names, the account as typed in UTF-8),
// with two exceptions kept for the session's own records, which show what
// the client sent exactly as before: named and namedTarget hold the
// request's text in the session's encoding, and are never shown to
// anything outside the process (JSON leaves them out).
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

namespace orva3::session {

enum class EventKind {
    LOGIN,
    LOGIN_FAILED,
    LOGOUT,
    UPLOAD,
    DOWNLOAD,
    DELETE,
    RENAME,
    MKDIR,
    RMDIR,
    REFUSED,  // a connection or a request the server refused
    BAN,      // an address banned (by the defender's scores or an administrator)
};

enum class EventResult { OK, FAILED, REFUSED };

struct Event {
    EventKind kind = EventKind::LOGIN;
    EventResult result = EventResult::OK;
    std::time_t time = 0;      // when it ended (set by the emit when 0)
    std::string node;          // the server where it happened (set by the emit)
    std::string protocol;      // "ftp", "sftp"
    std::string listener;      // /metrics' listener: "ftp", "ftps-implicit", "sftp"
    long long session = 0;     // the session's id on its node (0: none, as a ban's)
    std::string account;       // the account (UTF-8); "" before a login
    std::string user;          // the name the client is known by (anonymous: "anonymous|ADDRESS"), UTF-8
    std::string address;       // the client's address
    int port = 0;
    std::string request;       // what the client asked (FTP: STOR, APPE, RETR, DELE...)
    std::string path;          // beneath the account's home, "/in/a.txt"; rename: its old path
    std::string target;        // rename: its new path
    std::string diskPath;      // where the storage keeps it (local disk: the real path)
    std::int64_t bytes = 0;
    std::uint64_t milliseconds = 0;
    bool binary = true;        // a transfer of type I (A rewrites line ends)
    bool began = true;         // a transfer whose data connection opened
    std::string reason;        // why it was refused or failed, in words a script tests
    // For the session's own records only (see above).
    std::string named;
    std::string namedTarget;
};

// "login", "login-failed", "logout", "upload", "download", "delete",
// "rename", "mkdir", "rmdir", "refused", "ban".
const char* kindName(EventKind kind);
// The kind a name gives; false for a name no kind has.
bool kindOfName(const std::string& name, EventKind& kind);
const char* resultName(EventResult result);

// The event as one JSON object, every field but the session's own texts;
// a byte that is not UTF-8 in a text shows as U+FFFD.
std::string toJson(const Event& event);
// The event as environment variables for a command: ORVA_EVENT,
// ORVA_RESULT, ORVA_ACCOUNT, ORVA_PATH, ORVA_TARGET, ORVA_DISK_PATH,
// ORVA_BYTES, ... (the JSON's fields upper-cased, ORVA_ before them).
std::map<std::string, std::string> toEnvironment(const Event& event);

}  // namespace orva3::session
