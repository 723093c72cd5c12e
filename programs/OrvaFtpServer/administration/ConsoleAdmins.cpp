/*
 * Keeps the web console's administrators in a text file of the data folder, one line each with
 * fields parted by colons, and checks their logins. Changes run through editList, which holds the
 * folder's lock while it reads the list, applies the edit, guards the last full administrator,
 * moves versions and replaces the file. Refusals are thrown inside and come back as an
 * AdminOutcome. The version tells editors that a record changed, while the mark, renewed with a
 * password or key, changes what stamp() gives.
 */
#include "ConsoleAdmins.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <win32/path.h>

#include "../records/AccountPassword.h"
#include "../records/SecretFiles.h"
#include "orva3/convert/HashSha256.h"
#include "../records/DataFileLock.h"
#include "../records/RecoveryCodes.h"
#include "../records/TotpKey.h"
#include "RecordVersions.h"
#include "RoleRights.h"

namespace ConsoleAdmins {

// In Win32 form, as the data folder's path is; linuxFile() joins the two and converts the whole.
const char* const FILE_NAME = "\\dat\\console-admins.txt";
const char* const ISSUER = TotpKey::ISSUER;

namespace {

constexpr std::size_t NAME_MAX_LENGTH = 64;

std::string linuxFile(const std::string& dataDir)
{
    std::string path;
    if (!win32::toLinuxPath(dataDir + FILE_NAME, path))
        refuseAdmin(AdminRefusal::FAILED, "the data folder has no Linux path");
    return path;
}

std::vector<Admin> readFile(const std::string& path)
{
    std::vector<Admin> admins;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A missing file is an empty list, the state before the first add(). Other errors refuse,
        // since an edit that took them for empty would write the list back without its
        // administrators. errno is the open's, so no call may come between.
        if (errno == ENOENT) return admins;
        refuseAdmin(AdminRefusal::FAILED, "the console's administrators do not read: " + path);
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        // Splits at every colon and keeps empty fields, because their place tells what they are:
        // "bob:HASH::MARK:" gives five fields, the third (no key) and the fifth (no recovery
        // codes) empty.
        for (std::size_t start = 0;;) {
            const std::size_t colon = line.find(':', start);
            fields.push_back(line.substr(start, colon == std::string::npos ? colon : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (fields.size() < 3 || fields.size() > 8)
            refuseAdmin(AdminRefusal::FAILED, "a line of the console's administrators does not read: " + path);
        // A line of three to five fields carries no role, state or version: it reads as enabled,
        // at version 0, with the role an Admin starts with. This must be taken before the resize,
        // which makes every line eight fields long. A line of six is not older and is refused, as
        // its seventh field is then empty.
        const bool older = fields.size() <= 5;
        fields.resize(8);
        Admin admin;
        admin.name = fields[0];
        admin.hash = fields[1];
        admin.secret = fields[2];
        admin.mark = fields[3];
        std::optional<int> version;
        if (!older && (!RoleRights::fromWord(fields[5], admin.role, admin.permissions) ||
                       (fields[6] != "enabled" && fields[6] != "disabled") || !RecordVersions::parse(fields[7], version)))
            refuseAdmin(AdminRefusal::FAILED, "a line of the console's administrators does not read: " + path);
        admin.enabled = older || fields[6] == "enabled";
        admin.version = version.value_or(0);
        admin.recovery = RecoveryCodes::split(fields[4]);
        admins.push_back(admin);
    }
    return admins;
}

// Through a temporary file of mode 0600 and a rename: a reader sees the
// old list or the new one, never a part.
void writeFile(const std::string& path, const std::vector<Admin>& admins)
{
    // The order of the fields is the one readFile() takes apart by position, so both change
    // together. Nothing is escaped: a colon or line break inside a value would shift the fields or
    // split the line, which is why adminName() and replaceAll() refuse them. An administrator
    // without a key or codes gives "bob:HASH::MARK::ROLE:enabled:3".
    std::string text;
    for (const Admin& admin : admins) {
        text += admin.name + ":" + admin.hash + ":" + admin.secret + ":" + admin.mark + ":" +
                RecoveryCodes::joined(admin.recovery) + ":" + RoleRights::word(admin.role, admin.permissions) + ":" +
                (admin.enabled ? "enabled" : "disabled") + ":" + std::to_string(admin.version) + "\n";
    }
    const bool written = SecretFiles::replace(path, text);
    // The text holds every hash and key, so it is wiped before the refusal below can leave the
    // function.
    OPENSSL_cleanse(text.data(), text.size());
    if (!written) refuseAdmin(AdminRefusal::FAILED, "the console's administrators cannot be written: " + path);
}

bool sameRecord(const Admin& one, const Admin& other)
{
    // The version is left out, being what the answer decides, and the name too, as moveVersions()
    // pairs the records by it. A field added to Admin belongs here as well, or a change of it
    // would not move the version.
    return one.hash == other.hash && one.secret == other.secret && one.mark == other.mark &&
           one.recovery == other.recovery && one.role == other.role && one.permissions == other.permissions &&
           one.enabled == other.enabled;
}

std::size_t fullOnes(const std::vector<Admin>& admins)
{
    return static_cast<std::size_t>(std::count_if(admins.begin(), admins.end(), [](const Admin& admin) {
        // A disabled full administrator does not count, since check() does not let one in.
        return admin.enabled && admin.role == RoleRights::FULL;
    }));
}

// Each administrator the edit changed moves its version on (a new one
// starts at 1), unless it is no edit of the record (a recovery code taken
// at a login).
void moveVersions(const std::vector<Admin>& before, std::vector<Admin>& after)
{
    for (Admin& admin : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&admin](const Admin& each) { return each.name == admin.name; });
        if (old == before.end())
            admin.version = 1;
        else if (!sameRecord(*old, admin))
            admin.version = RecordVersions::next(old->version);
    }
}

// Reads the list under the data folder's lock, lets the edit change it and
// writes it back; the edit refuses by throwing. Nobody's edit leaves the
// file without an enabled full administrator where it had one.
template <typename Edit>
AdminOutcome editList(const std::string& dataDir, Edit edit, bool versioned = true)
{
    return adminAttempt([&] {
        const std::string path = linuxFile(dataDir);
        // Taken before the read and held past the write, so that no edit works on a list another
        // edit is about to replace.
        DataFileLock lock(dataDir);
        if (!lock.isHeld()) refuseAdmin(AdminRefusal::FAILED, "the data folder's lock file cannot be made");
        const std::vector<Admin> before = readFile(path);
        std::vector<Admin> admins = before;
        edit(admins);
        // Compared after the edit, so that one rule covers removing, disabling, a new role and a
        // whole new list. With one enabled full administrator, disabling it takes the count from 1
        // to 0 and is refused before anything is written. A list that had none may stay without
        // one, so a first administrator can have another role.
        if (fullOnes(before) > 0 && fullOnes(admins) == 0)
            refuseAdmin(AdminRefusal::INPUT,
                        "the last enabled full administrator cannot be removed, disabled or given another role: "
                        "make another full first",
                        "role");
        if (versioned) moveVersions(before, admins);
        writeFile(path, admins);
    });
}

std::vector<Admin>::iterator found(std::vector<Admin>& admins, const std::string& name)
{
    // Never answers end(): an unknown name throws, so callers use the iterator unchecked. It holds
    // until the vector next grows or loses an element.
    for (auto admin = admins.begin(); admin != admins.end(); ++admin)
        if (admin->name == name) return admin;
    refuseAdmin(AdminRefusal::UNKNOWN, "no console administrator " + name, "name");
}

// The administrator, refused (STALE) when its editor read another version.
std::vector<Admin>::iterator foundAt(std::vector<Admin>& admins, const std::string& name,
                                     const std::optional<int>& version)
{
    const auto admin = found(admins, name);
    // Without a version the editor takes the record as it stands. Inside editList the comparison
    // is made under the lock, so the version cannot move between it and the write.
    if (version && *version != admin->version)
        refuseAdmin(AdminRefusal::STALE,
                    "the console administrator " + name + " was changed by another administrator since version " +
                        std::to_string(*version) + " was read: it is at version " + std::to_string(admin->version) +
                        "; nothing changed",
                    "version");
    return admin;
}

// Random text of the alphabet, one letter from each random byte (the
// alphabet's size divides 256: no letter is likelier than another).
std::string randomText(std::size_t length, const char* alphabet, std::size_t alphabetSize)
{
    std::string bytes(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1)
        refuseAdmin(AdminRefusal::FAILED, "no random bytes");
    std::string text;
    // With the 16 hex digits, byte 47 gives 47 % 16 = 15, the letter 'f', and each letter stands
    // for 16 of the 256 byte values. The cast matters: a plain char may be negative and would
    // index wrongly.
    for (const char byte : bytes) text += alphabet[static_cast<unsigned char>(byte) % alphabetSize];
    // The letters follow directly from these bytes, so they are wiped like the text's own source.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return text;
}

// A mark no earlier state of the administrator had (ConsoleAdmins::stamp).
std::string newMark()
{
    // 32 hex digits are 128 random bits, so a repeated mark is not to be expected and no earlier
    // ones need keeping.
    return randomText(32, "0123456789abcdef", 16);
}

}  // namespace

std::string adminName(const std::string& word)
{
    bool good = !word.empty() && word.size() <= NAME_MAX_LENGTH;
    // Compared by ranges, not by the locale's idea of a letter, so bytes outside ASCII are
    // refused. The colon and line breaks that shape the file are refused with them.
    for (const char c : word)
        good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-');
    if (!good)
        refuseAdmin(AdminRefusal::INPUT,
                    "a console administrator's name is 1 to 64 letters, digits, '.', '_' or '-': " + word, "name");
    return word;
}

AdminOutcome list(const std::string& dataDir, std::vector<Admin>& admins)
{
    // Reads without the lock, as the file is replaced whole.
    return adminAttempt([&] { admins = readFile(linuxFile(dataDir)); });
}

AdminOutcome add(const std::string& dataDir, const std::string& name,
                 const AccountOperations::PasswordSource& password, const std::string& role,
                 const std::vector<std::string>& permissions)
{
    return adminAttempt([&] {
        const std::string checked = adminName(name);
        std::vector<std::string> granted = permissions;
        RoleRights::check(role, granted);
        std::vector<Admin> before;
        AdminOutcome listed = list(dataDir, before);
        // Thrown on, so that the outer adminAttempt answers the inner operation's refusal with its
        // kind and field unchanged.
        if (!listed.done()) throw *listed.refusal;
        for (const Admin& admin : before)
            if (admin.name == checked) refuseAdmin(AdminRefusal::TAKEN, "there is a console administrator " + checked, "name");
        // Asked after the checks and before the lock: nobody waits on a
        // person typing.
        std::string plain = password();
        const std::string hash = AccountPassword::yescrypt(plain);
        // Wiped before the hash is looked at, so that a failed hash does not leave the password in
        // memory.
        OPENSSL_cleanse(plain.data(), plain.size());
        if (hash.empty()) refuseAdmin(AdminRefusal::FAILED, "no password hash could be made");
        AdminOutcome edited = editList(dataDir, [&](std::vector<Admin>& admins) {
            // Looked for again under the lock: another administrator may have added the name while
            // the password was typed.
            for (const Admin& admin : admins)
                if (admin.name == checked)
                    refuseAdmin(AdminRefusal::TAKEN, "there is a console administrator " + checked, "name");
            Admin made;
            made.name = checked;
            made.hash = hash;
            // The key stays empty, so check() asks a new administrator for the password alone
            // until enrolTotp() or setTotp() gives one. The version is set by moveVersions().
            made.mark = newMark();
            made.role = role;
            made.permissions = granted;
            admins.push_back(made);
        });
        if (!edited.done()) throw *edited.refusal;
    });
}

AdminOutcome change(const std::string& dataDir, const std::string& name, const Change& change)
{
    return adminAttempt([&] {
        std::vector<std::string> permissions = change.permissions.value_or(std::vector<std::string>());
        // A role given alone is taken whole (a named role has no list of
        // its own); a list given alone is the custom role's.
        const bool roleGiven = change.role || change.permissions;
        const std::string role = change.role.value_or(RoleRights::CUSTOM);
        // Checked before the lock, so a bad role is refused without opening the list. With just
        // enabled given, neither role nor permissions are checked or touched.
        if (roleGiven) RoleRights::check(role, permissions);
        AdminOutcome edited = editList(dataDir, [&](std::vector<Admin>& admins) {
            const auto admin = foundAt(admins, name, change.version);
            if (roleGiven) {
                admin->role = role;
                admin->permissions = permissions;
            }
            // The mark stays, so stamp() gives the same text after a change of role or state.
            if (change.enabled) admin->enabled = *change.enabled;
        });
        if (!edited.done()) throw *edited.refusal;
    });
}

AdminOutcome replaceAll(const std::string& dataDir, const std::vector<Admin>& given)
{
    return editList(dataDir, [&](std::vector<Admin>& admins) {
        // Every record is checked before the list is taken over, so one bad record refuses the
        // whole. The given list replaces the old one and is not merged: administrators missing
        // from it are gone, within editList's rule on the last full one.
        for (const Admin& admin : given) {
            adminName(admin.name);
            std::vector<std::string> permissions = admin.permissions;
            RoleRights::check(admin.role, permissions);
            for (const std::string& text : {admin.hash, admin.secret, admin.mark})
                if (text.find_first_of(":\r\n") != std::string::npos)
                    refuseAdmin(AdminRefusal::INPUT, "the administrator " + admin.name + " holds a field that does not read");
        }
        admins = given;
    });
}

AdminOutcome remove(const std::string& dataDir, const std::string& name, const std::optional<int>& version)
{
    // The guard in editList runs after the erase, so removing the last enabled full administrator
    // throws there and the file stays as it was.
    return editList(dataDir, [&](std::vector<Admin>& admins) { admins.erase(foundAt(admins, name, version)); });
}

AdminOutcome changePassword(const std::string& dataDir, const std::string& name,
                            const AccountOperations::PasswordSource& password, const std::optional<int>& version)
{
    return adminAttempt([&] {
        std::vector<Admin> before;
        AdminOutcome listed = list(dataDir, before);
        if (!listed.done()) throw *listed.refusal;
        // Refuses an unknown name or an outdated version before anyone is asked for a password;
        // the iterator is not needed.
        foundAt(before, name, version);
        // Asked after the check and before the lock, as at add.
        std::string plain = password();
        const std::string hash = AccountPassword::yescrypt(plain);
        OPENSSL_cleanse(plain.data(), plain.size());
        if (hash.empty()) refuseAdmin(AdminRefusal::FAILED, "no password hash could be made");
        AdminOutcome edited = editList(dataDir, [&](std::vector<Admin>& admins) {
            // The check that counts, made under the lock, since the record may have changed during
            // the typing.
            const auto admin = foundAt(admins, name, version);
            admin->hash = hash;
            admin->mark = newMark();
        });
        if (!edited.done()) throw *edited.refusal;
    });
}

AdminOutcome enrolTotp(const std::string& dataDir, const std::string& name, std::string& secret)
{
    const std::string made = newTotpKey();
    if (made.empty()) return {AdminError(AdminRefusal::FAILED, "no random bytes for a key")};
    AdminOutcome outcome = editList(dataDir, [&](std::vector<Admin>& admins) {
        const auto admin = found(admins, name);
        admin->secret = made;
        admin->mark = newMark();
        admin->recovery.clear();  // a new key's administrator has none yet
    });
    // Handed out only once the file holds it, so no one sets up a key that was not stored.
    if (outcome.done()) secret = made;
    return outcome;
}

std::string newTotpKey()
{
    return TotpKey::make();
}

AdminOutcome setTotp(const std::string& dataDir, const std::string& name, const std::string& secret,
                     std::vector<std::string>& codes)
{
    std::vector<std::string> made;
    AdminOutcome outcome = editList(dataDir, [&](std::vector<Admin>& admins) {
        const auto admin = found(admins, name);
        std::vector<std::string> digests;
        // Makes the codes and their digests together: the file keeps the digests, and the codes
        // themselves leave through the caller's list alone, so they cannot be shown again later.
        if (!RecoveryCodes::make(made, digests)) refuseAdmin(AdminRefusal::FAILED, "no random bytes");
        admin->secret = secret;
        admin->mark = newMark();
        admin->recovery = digests;
    });
    // On a refusal the caller's codes stay untouched, as none of those made here is valid.
    if (outcome.done()) codes = made;
    return outcome;
}

AdminOutcome useRecoveryCode(const std::string& dataDir, const std::string& name, const std::string& code)
{
    // The code is looked up and spent under one lock, so of two logins with the same code the
    // second reads the list the first wrote. Neither the version nor the mark moves: an open
    // editor is not refused as stale, and stamp() stays the same.
    return editList(dataDir, [&](std::vector<Admin>& admins) {
        if (!RecoveryCodes::spend(found(admins, name)->recovery, code))
            refuseAdmin(AdminRefusal::UNKNOWN, "no such recovery code", "code");
    }, false);
}

AdminOutcome dropTotp(const std::string& dataDir, const std::string& name, const std::optional<int>& version)
{
    return editList(dataDir, [&](std::vector<Admin>& admins) {
        const auto admin = foundAt(admins, name, version);
        // An empty key is what check() reads as no second factor; the recovery codes go with the
        // key they stood in for.
        admin->secret.clear();
        admin->mark = newMark();
        admin->recovery.clear();
    });
}

std::string stamp(const Admin& admin)
{
    // Covers what a login rests on, hash and key, and the mark, which makes the result differ even
    // when setTotp() stores the same key again. Role, state, recovery codes and version are not in
    // it.
    return orva3::convert::HashSha256().toHexString(admin.hash + ":" + admin.secret + ":" + admin.mark);
}

std::string totpAddress(const std::string& name, const std::string& secret, const std::string& issuer)
{
    return TotpKey::address(name, secret, issuer);
}

bool codeMatches(const std::string& secret, const std::string& code, std::time_t now, long long& step)
{
    return TotpKey::matches(secret, code, now, step);
}

Check check(const Admin& admin, const std::string& password, const std::string& code, std::time_t now,
            long long& step)
{
    // Stays -1 unless a code matched, also for a RIGHT by password alone, so the caller can tell
    // whether there is a step to take note of.
    step = -1;
    // The password comes first, so whether an administrator is disabled or has a key is answered
    // only to someone who knows it.
    if (!AccountPassword::matchesYescrypt(admin.hash, password)) return Check::WRONG_PASSWORD;
    if (!admin.enabled) return Check::DISABLED;
    if (admin.secret.empty()) return Check::RIGHT;
    // Told apart from a wrong code, so the caller can ask for one. Recovery codes are not tried
    // here; useRecoveryCode() takes them.
    if (code.empty()) return Check::CODE_NEEDED;
    long long matched = -1;
    if (!codeMatches(admin.secret, code, now, matched)) return Check::WRONG_CODE;
    step = matched;
    return Check::RIGHT;
}

}  // namespace ConsoleAdmins
