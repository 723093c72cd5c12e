#include "ConsoleAdmins.h"

#include <fcntl.h>
#include <liboath/oath.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <win32/path.h>

#include "../records/AccountPassword.h"
#include "orva3/convert/HashSha256.h"
#include "../records/DataFileLock.h"

namespace ConsoleAdmins {

const char* const FILE_NAME = "\\dat\\console-admins.txt";

namespace {

constexpr std::size_t NAME_MAX_LENGTH = 64;
constexpr std::size_t SECRET_BYTES = 20;  // 160 bits, as RFC 4226 recommends
constexpr unsigned TIME_STEP = 30;
constexpr unsigned DIGITS = 6;
constexpr std::size_t WINDOW = 1;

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
        if (errno == ENOENT) return admins;
        refuseAdmin(AdminRefusal::FAILED, "the console's administrators do not read: " + path);
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t colon = line.find(':', start);
            fields.push_back(line.substr(start, colon == std::string::npos ? colon : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (fields.size() < 3 || fields.size() > 4)
            refuseAdmin(AdminRefusal::FAILED, "a line of the console's administrators does not read: " + path);
        fields.resize(4);
        admins.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return admins;
}

// Through a temporary file of mode 0600 and a rename: a reader sees the
// old list or the new one, never a part.
void writeFile(const std::string& path, const std::vector<Admin>& admins)
{
    std::string text;
    for (const Admin& admin : admins)
        text += admin.name + ":" + admin.hash + ":" + admin.secret + ":" + admin.mark + "\n";
    const std::string temporary = path + ".new";
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = descriptor >= 0 && fchmod(descriptor, 0600) == 0 &&
                   write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fsync(descriptor) == 0;
    if (descriptor >= 0 && close(descriptor) != 0) written = false;
    OPENSSL_cleanse(text.data(), text.size());
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        refuseAdmin(AdminRefusal::FAILED, "the console's administrators cannot be written: " + path);
    }
}

// Reads the list under the data folder's lock, lets the edit change it and
// writes it back; the edit refuses by throwing.
template <typename Edit>
AdminOutcome editList(const std::string& dataDir, Edit edit)
{
    return adminAttempt([&] {
        const std::string path = linuxFile(dataDir);
        DataFileLock lock(dataDir);
        if (!lock.isHeld()) refuseAdmin(AdminRefusal::FAILED, "the data folder's lock file cannot be made");
        std::vector<Admin> admins = readFile(path);
        edit(admins);
        writeFile(path, admins);
    });
}

std::vector<Admin>::iterator found(std::vector<Admin>& admins, const std::string& name)
{
    for (auto admin = admins.begin(); admin != admins.end(); ++admin)
        if (admin->name == name) return admin;
    refuseAdmin(AdminRefusal::UNKNOWN, "no console administrator " + name, "name");
}

std::string base32(const unsigned char* bytes, std::size_t size)
{
    char* text = nullptr;
    std::size_t length = 0;
    if (oath_base32_encode(reinterpret_cast<const char*>(bytes), size, &text, &length) != OATH_OK) return {};
    std::string result(text, length);
    OPENSSL_cleanse(text, length);
    std::free(text);
    return result;
}

// A mark no earlier state of the administrator had (ConsoleAdmins::stamp).
std::string newMark()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) refuseAdmin(AdminRefusal::FAILED, "no random bytes for a mark");
    static const char* const HEX = "0123456789abcdef";
    std::string mark;
    for (const unsigned char byte : bytes) {
        mark += HEX[byte >> 4];
        mark += HEX[byte & 15];
    }
    return mark;
}

void initialise()
{
    static const int started = oath_init();
    (void)started;
}

}  // namespace

std::string adminName(const std::string& word)
{
    bool good = !word.empty() && word.size() <= NAME_MAX_LENGTH;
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
    return adminAttempt([&] { admins = readFile(linuxFile(dataDir)); });
}

AdminOutcome add(const std::string& dataDir, const std::string& name,
                 const AccountOperations::PasswordSource& password)
{
    return adminAttempt([&] {
        const std::string checked = adminName(name);
        std::vector<Admin> before;
        AdminOutcome listed = list(dataDir, before);
        if (!listed.done()) throw *listed.refusal;
        for (const Admin& admin : before)
            if (admin.name == checked) refuseAdmin(AdminRefusal::TAKEN, "there is a console administrator " + checked, "name");
        // Asked after the checks and before the lock: nobody waits on a
        // person typing.
        std::string plain = password();
        const std::string hash = AccountPassword::yescrypt(plain);
        OPENSSL_cleanse(plain.data(), plain.size());
        if (hash.empty()) refuseAdmin(AdminRefusal::FAILED, "no password hash could be made");
        AdminOutcome edited = editList(dataDir, [&](std::vector<Admin>& admins) {
            for (const Admin& admin : admins)
                if (admin.name == checked)
                    refuseAdmin(AdminRefusal::TAKEN, "there is a console administrator " + checked, "name");
            admins.push_back({checked, hash, "", newMark()});
        });
        if (!edited.done()) throw *edited.refusal;
    });
}

AdminOutcome remove(const std::string& dataDir, const std::string& name)
{
    return editList(dataDir, [&](std::vector<Admin>& admins) { admins.erase(found(admins, name)); });
}

AdminOutcome changePassword(const std::string& dataDir, const std::string& name,
                            const AccountOperations::PasswordSource& password)
{
    return adminAttempt([&] {
        std::vector<Admin> before;
        AdminOutcome listed = list(dataDir, before);
        if (!listed.done()) throw *listed.refusal;
        found(before, name);
        // Asked after the check and before the lock, as at add.
        std::string plain = password();
        const std::string hash = AccountPassword::yescrypt(plain);
        OPENSSL_cleanse(plain.data(), plain.size());
        if (hash.empty()) refuseAdmin(AdminRefusal::FAILED, "no password hash could be made");
        AdminOutcome edited = editList(dataDir, [&](std::vector<Admin>& admins) {
            const auto admin = found(admins, name);
            admin->hash = hash;
            admin->mark = newMark();
        });
        if (!edited.done()) throw *edited.refusal;
    });
}

AdminOutcome enrolTotp(const std::string& dataDir, const std::string& name, std::string& secret)
{
    unsigned char bytes[SECRET_BYTES];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {AdminError(AdminRefusal::FAILED, "no random bytes for a key")};
    std::string made = base32(bytes, sizeof bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    if (made.empty()) return {AdminError(AdminRefusal::FAILED, "the key could not be written in base32")};
    AdminOutcome outcome = editList(dataDir, [&](std::vector<Admin>& admins) {
        const auto admin = found(admins, name);
        admin->secret = made;
        admin->mark = newMark();
    });
    if (outcome.done()) secret = made;
    return outcome;
}

AdminOutcome dropTotp(const std::string& dataDir, const std::string& name)
{
    return editList(dataDir, [&](std::vector<Admin>& admins) {
        const auto admin = found(admins, name);
        admin->secret.clear();
        admin->mark = newMark();
    });
}

std::string stamp(const Admin& admin)
{
    return orva3::convert::HashSha256().toHexString(admin.hash + ":" + admin.secret + ":" + admin.mark);
}

std::string totpAddress(const std::string& name, const std::string& secret, const std::string& issuer)
{
    // The names are of letters, digits and ".-_" (and the issuer is ours):
    // nothing in them needs escaping.
    return "otpauth://totp/" + issuer + ":" + name + "?secret=" + secret + "&issuer=" + issuer +
           "&algorithm=SHA1&digits=6&period=30";
}

Check check(const Admin& admin, const std::string& password, const std::string& code, std::time_t now,
            long long& step)
{
    step = -1;
    if (!AccountPassword::matchesYescrypt(admin.hash, password)) return Check::WRONG_PASSWORD;
    if (admin.secret.empty()) return Check::RIGHT;
    if (code.empty()) return Check::CODE_NEEDED;
    initialise();
    char* key = nullptr;
    std::size_t keyLength = 0;
    if (code.size() != DIGITS || oath_base32_decode(admin.secret.data(), admin.secret.size(), &key, &keyLength) != OATH_OK)
        return Check::WRONG_CODE;
    int position = 0;
    const int matched = oath_totp_validate2(key, keyLength, now, TIME_STEP, 0, WINDOW, &position, code.c_str());
    OPENSSL_cleanse(key, keyLength);
    std::free(key);
    if (matched < 0) return Check::WRONG_CODE;
    step = static_cast<long long>(now / TIME_STEP) + position;
    return Check::RIGHT;
}

}  // namespace ConsoleAdmins
