#pragma once
// The web console's administrators: accounts of their own, apart from the
// FTP accounts, kept in the data folder's dat/console-admins.txt (mode
// 0600, in the 0700 dat folder), one line each:
//     NAME:HASH:SECRET:MARK:RECOVERY:ROLE:STATE:VERSION
// HASH is a salted yescrypt hash as crypt(3) writes it ("$y$..."), SECRET
// the second factor's key in base32 (RFC 4648) or empty when the
// administrator has none, MARK random hex made anew at every change of the
// password or the factor, RECOVERY the SHA-256 digests (hex, comma
// between) of the recovery codes not used yet, ROLE the role as
// RoleRights::word writes it ("full", "custom=bans+hooks"), STATE "enabled"
// or "disabled", VERSION the record's version (RecordVersions.h). A line of
// three to five fields (an older program's) reads as a full, enabled
// administrator at version 0, with no recovery codes below four. The file is replaced through a temporary file
// and a rename under the data folder's lock; the console reads it at each
// login, so an edit counts at once and no server needs a reload.
//
// Threads: every function works on its arguments and the file alone.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "../records/RecoveryCodes.h"
#include "AccountOperations.h"
#include "AdminError.h"

namespace ConsoleAdmins {

struct Admin {
    std::string name;
    std::string hash;
    std::string secret;  // base32; empty: no second factor
    std::string mark;    // new at each change of the password or factor
    std::vector<std::string> recovery;  // digests of the unused recovery codes
    std::string role = "full";          // RoleRights.h
    std::vector<std::string> permissions;  // a custom role's
    bool enabled = true;
    int version = 0;  // moved on by every edit of the record (a login's use of a recovery code aside)
};

// An edit of an administrator's role or state; what is not given stays.
// version: the version its editor read, refused (STALE) when the record
// is at another.
struct Change {
    std::optional<std::string> role;
    std::optional<std::vector<std::string>> permissions;
    std::optional<bool> enabled;
    std::optional<int> version;
};

constexpr std::size_t RECOVERY_CODES = RecoveryCodes::COUNT;

// The file under the data folder, in the records' form.
extern const char* const FILE_NAME;  // "\dat\console-admins.txt"

// Every administrator (none when the file is not there); refused (FAILED)
// when it is there but does not read.
AdminOutcome list(const std::string& dataDir, std::vector<Admin>& admins);
// A name of letters, digits, ".", "_" and "-", 1 to 64 of them; else
// refused (INPUT, naming "name").
std::string adminName(const std::string& word);

// Every edit below keeps one full administrator enabled where the file
// had one: removing, disabling or giving another role to the last is
// refused (INPUT, naming "role"), so that somebody can always change
// everything. An edit that names a version (version, Change::version) is
// refused (STALE) when the administrator is at another.

// A new administrator, full unless a role is given (RoleRights::check).
AdminOutcome add(const std::string& dataDir, const std::string& name,
                 const AccountOperations::PasswordSource& password, const std::string& role = "full",
                 const std::vector<std::string>& permissions = {});
AdminOutcome change(const std::string& dataDir, const std::string& name, const Change& change);
// The whole list replaced by the administrators given, as they are (a
// restore from a backup); each changed one moves its version on.
AdminOutcome replaceAll(const std::string& dataDir, const std::vector<Admin>& admins);
AdminOutcome remove(const std::string& dataDir, const std::string& name, const std::optional<int>& version = {});
// A new password for the administrator: a new salted hash, so that even
// the same password again makes a new stamp.
AdminOutcome changePassword(const std::string& dataDir, const std::string& name,
                            const AccountOperations::PasswordSource& password,
                            const std::optional<int>& version = {});
// A new second factor's key for the administrator (its base32 in secret),
// replacing any; off: the administrator's factor removed.
AdminOutcome enrolTotp(const std::string& dataDir, const std::string& name, std::string& secret);
AdminOutcome dropTotp(const std::string& dataDir, const std::string& name, const std::optional<int>& version = {});

// Enrolment in two steps (the console's): a new key, not stored, for the
// administrator to take into an app ("" when there were no random bytes);
// then, once a code of it was shown right (codeMatches), the key stored
// with RECOVERY_CODES new recovery codes, answered in codes in the clear
// (the file holds their digests only) and each taken once at a login in
// place of a code (useRecoveryCode).
std::string newTotpKey();
AdminOutcome setTotp(const std::string& dataDir, const std::string& name, const std::string& secret,
                     std::vector<std::string>& codes);
// Takes the recovery code (letters and digits; case, '-' and blanks
// aside) from the administrator's; refused (UNKNOWN) when it is not one.
AdminOutcome useRecoveryCode(const std::string& dataDir, const std::string& name, const std::string& code);
// Whether the six-digit code is the key's at now (one step either side);
// step: the step it matched.
bool codeMatches(const std::string& secret, const std::string& code, std::time_t now, long long& step);

// What a console session of the administrator was opened with: a digest
// of the password's hash, the second factor's key and the mark. A password changed,
// a factor enrolled again or removed (by whoever: the console, the admin
// command, an edit of the file) gives another stamp, and the console ends
// every session whose stamp is no longer the administrator's.
std::string stamp(const Admin& admin);

// The issuer an authenticator app shows beside the name.
extern const char* const ISSUER;  // "ORVA-FTP"
// The otpauth:// address an authenticator app takes the key from.
std::string totpAddress(const std::string& name, const std::string& secret, const std::string& issuer);

// Whether the password (and, for an administrator with a second factor,
// the six-digit code of the time now, one step either side) is right.
// step: the time step the code matched (for refusing its reuse); -1 when
// no code was asked for.
// DISABLED: the password was right, but the administrator is disabled.
enum class Check { RIGHT, WRONG_PASSWORD, CODE_NEEDED, WRONG_CODE, DISABLED };
Check check(const Admin& admin, const std::string& password, const std::string& code, std::time_t now,
            long long& step);

}  // namespace ConsoleAdmins
