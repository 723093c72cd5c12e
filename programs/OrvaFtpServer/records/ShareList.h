#pragma once
// The accounts' share links, kept in dat\share.txt of the data folder: one
// line a share, written whole through a temporary file of mode 0600 and a
// rename under the data folder's lock, so that the server (which reads the
// file at every use and counts the use in it) and orva-ftpd-admin (which
// lists and revokes) meet in the one file.
//
// A share is known by its token (64 hexadecimal digits from RAND_bytes: the
// link carries it, nobody can guess it) and by a short id the lists show
// (12 hexadecimal digits), so that an administrator revokes one without
// handling the link itself. Its password is kept as the accounts' are, a
// salted yescrypt hash; never in clear.
//
// Texts: the account's name is the system's (Shift_JIS), as account.xml
// holds it; the path is the storage's (UTF-8, below the account's home).
// Neither may hold a tab or a line break.
//
// Threads: any; every operation reads the file afresh under the lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Share {
    enum class Kind { READ, DROP };
    std::string id;
    std::string token;
    std::string account;
    std::string path;     // "/docs/a.txt", "/inbox"
    Kind kind = Kind::READ;
    bool folder = false;  // what path named when the share was made
    std::int64_t created = 0;    // Unix seconds
    std::int64_t expires = 0;    // Unix seconds; 0: never
    std::string passwordHash;    // "" for none
    std::int64_t limit = 0;      // most uses; 0: no limit
    std::int64_t uses = 0;
    std::string addresses;       // prefixes, comma separated; "": any
    std::string madeBy;          // who made it ("web:demo", "admin")

    bool expiredAt(std::int64_t now) const { return expires != 0 && now >= expires; }
    bool usedUp() const { return limit != 0 && uses >= limit; }
    static const char* kindName(Kind kind) { return kind == Kind::DROP ? "drop" : "read"; }
};

namespace ShareList {

extern const char* const FILE_NAME;  // "\dat\share.txt"

// Every share of the data folder (Win32 form); those of one account when
// account is not empty. Empty when the file is not there; throws
// std::runtime_error when it does not read.
std::vector<Share> read(const std::string& dataDir, const std::string& account = std::string());
// The share of a token (compared in constant time); none for no such one.
std::optional<Share> findByToken(const std::string& dataDir, const std::string& token);
// A new share: its id, token, creation time and password hash are made
// here (password "": none). The share as kept; throws std::runtime_error
// when no random bytes could be had or the file cannot be written.
Share add(const std::string& dataDir, Share share, const std::string& password);
// What add() keeps, made but kept nowhere yet (for another place to keep
// it): std::invalid_argument for a share's text that holds a tab or a line
// break, std::runtime_error when no random bytes or no hash could be had.
Share made(Share share, const std::string& password);
// Removes the share of a token or an id (of that account only when account
// is not empty); the removed share, none when there was no such one.
std::optional<Share> revoke(const std::string& dataDir, const std::string& tokenOrId,
                            const std::string& account = std::string());
// Every share replaced by those given, kept as they are (a restore from a
// backup): std::invalid_argument for a share that holds a tab or a line
// break or whose token is not of a token's form.
void replaceAll(const std::string& dataDir, const std::vector<Share>& shares);
// Removes every share of an account (the account removed).
std::size_t revokeAccount(const std::string& dataDir, const std::string& account);

enum class Use { TAKEN, USED_UP, GONE };
// Counts one use of the share of a token, unless it has reached its limit.
Use take(const std::string& dataDir, const std::string& token);

// The password given is the share's (a share without one takes any).
bool passwordHolds(const Share& share, const std::string& password);
// A token's form: 64 lower-case hexadecimal digits.
bool isTokenForm(const std::string& text);

}  // namespace ShareList
