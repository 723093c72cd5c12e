#include "PasswordKey.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <win32/path.h>

#include "AccessAccount.h"
#include "DataAccountList.h"
#include "XmlReadState.h"
#include "orva3/type/Password.h"

namespace {

const char* const KEY_FILE = "\\cnf\\OrvaPasswordKey.txt";
const char* const PENDING_SUFFIX = ".new";
const char* const ACCOUNT_FILE = "\\dat\\account.xml";
const char* const LEVEL_FILE = "\\cnf\\OrvaLogLevel.txt";
// What a key file may hold.
constexpr std::size_t KEY_FILE_LIMIT = 1 << 20;
// What the log-level file may hold; its text ends at the first zero byte.
constexpr std::size_t LEVEL_FILE_LIMIT = 256;

std::string readFile(const std::string& linuxPath, std::size_t limit)
{
    std::ifstream in(linuxPath, std::ios::binary);
    std::string bytes;
    if (!in) return bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

bool syncFolder(const std::string& linuxFile)
{
    const std::string folder = linuxFile.substr(0, linuxFile.rfind('/') + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Written beside the target, flushed and renamed over it: a reader sees the
// old file or the whole new one. mode < 0 keeps the target's mode (0644 for
// a new one).
bool replaceFile(const std::string& linuxPath, const std::string& bytes, int mode)
{
    if (mode < 0) {
        struct stat status {};
        mode = ::stat(linuxPath.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : 0644;
    }
    std::string temporary = linuxPath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), linuxPath.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok && syncFolder(linuxPath);
}

struct Paths {
    std::string keyWin;      // the password store names key files in Win32 form
    std::string pendingWin;
    std::string accountWin;
    std::string key;         // Linux forms
    std::string pending;
    std::string account;
    std::string level;
};

bool makePaths(const std::string& dataDir, Paths& paths)
{
    paths.keyWin = dataDir + KEY_FILE;
    paths.pendingWin = paths.keyWin + PENDING_SUFFIX;
    paths.accountWin = dataDir + ACCOUNT_FILE;
    return win32::toLinuxPath(paths.keyWin, paths.key) && win32::toLinuxPath(paths.pendingWin, paths.pending) &&
           win32::toLinuxPath(paths.accountWin, paths.account) &&
           win32::toLinuxPath(dataDir + LEVEL_FILE, paths.level);
}

bool useKeyFile(const std::string& win32Path)
{
    orva3::type::Password::setKeyFile(win32Path);
    return orva3::type::Password::initialize();
}

std::string levelStored(const Paths& paths)
{
    const std::string bytes = readFile(paths.level, LEVEL_FILE_LIMIT);
    return bytes.substr(0, bytes.find('\0'));
}

// How many stored forms of the folder read under the key file.
int countReadable(const Paths& paths, const std::string& keyWin)
{
    if (!useKeyFile(keyWin)) return 0;
    int count = 0;
    AccessAccount reader;
    DataAccountList accounts;
    reader.read(paths.accountWin, accounts);
    for (const DataAccount& account : accounts.getList()) {
        orva3::type::Password stored = account.getPassword();
        if (!stored.decode().empty()) ++count;
    }
    orva3::type::Password level;
    level.setStored(levelStored(paths));
    if (!level.decode().empty()) ++count;
    return count;
}

bool commitPending(const Paths& paths)
{
    return std::rename(paths.pending.c_str(), paths.key.c_str()) == 0 && syncFolder(paths.key);
}

void cleanse(std::vector<std::string>& texts)
{
    for (std::string& text : texts) OPENSSL_cleanse(text.data(), text.size());
}

// Every stored form of the folder decoded under its key and encoded under
// a new one with the text given; the new key file last (see the header).
PasswordKey::Outcome rekeyTo(const Paths& paths, const std::string& keyText);

}  // namespace

bool PasswordKey::isPublished(const std::string& keyFile)
{
    const std::string bytes = readFile(keyFile, KEY_FILE_LIMIT);
    return !bytes.empty() && sha256Hex(bytes) == ORVA_PUBLISHED_KEY_SHA256;
}

bool PasswordKey::writeNewKeyFile(const std::string& linuxPath)
{
    std::string text = orva3::type::Password::makeKeyFileText();
    const bool written = !text.empty() && replaceFile(linuxPath, text, 0600);
    OPENSSL_cleanse(text.data(), text.size());
    return written;
}

PasswordKey::Outcome PasswordKey::rekeyIfPublished(const std::string& dataDir)
{
    Outcome outcome;
    const char* variable = std::getenv("ORVA_KEY_FILE");
    if (variable != nullptr && *variable != '\0') return outcome;
    Paths paths;
    if (!makePaths(dataDir, paths)) return outcome;

    struct stat status {};
    if (::stat(paths.pending.c_str(), &status) == 0) {
        // A re-key cut short. The new key is complete (it is renamed into
        // its .new name whole); the stored forms say whether they were
        // replaced already. Nothing readable under either: nothing to lose.
        const int underNew = countReadable(paths, paths.pendingWin);
        const int underOld = countReadable(paths, paths.keyWin);
        if (underNew > 0 || underOld == 0) {
            if (commitPending(paths)) {
                outcome.rekeyed = true;
                outcome.accounts = underNew;
            } else {
                outcome.failure = "cannot rename " + paths.pending;
            }
            useKeyFile(paths.keyWin);
            return outcome;
        }
        ::unlink(paths.pending.c_str());
    }
    if (!isPublished(paths.key)) {
        useKeyFile(paths.keyWin);
        return outcome;
    }
    std::string text = orva3::type::Password::makeKeyFileText();
    if (text.empty()) {
        outcome.failure = "cannot make a key";
    } else {
        outcome = rekeyTo(paths, text);
    }
    OPENSSL_cleanse(text.data(), text.size());
    return outcome;
}

PasswordKey::Outcome PasswordKey::adopt(const std::string& dataDir, const std::string& keyText)
{
    Outcome outcome;
    Paths paths;
    if (!makePaths(dataDir, paths)) {
        outcome.failure = "the data folder is no path";
        return outcome;
    }
    if (readFile(paths.key, KEY_FILE_LIMIT) == keyText) {
        useKeyFile(paths.keyWin);
        return outcome;
    }
    return rekeyTo(paths, keyText);
}

namespace {

PasswordKey::Outcome rekeyTo(const Paths& paths, const std::string& keyText)
{
    PasswordKey::Outcome outcome;
    // Everything under the old key first, in memory.
    if (!useKeyFile(paths.keyWin)) {
        outcome.failure = "the key file does not read";
        return outcome;
    }
    AccessAccount reader;
    DataAccountList accounts;
    reader.read(paths.accountWin, accounts);
    const int accountState = reader.getReadState();
    if (accountState == XmlReadState::BROKEN) {
        outcome.failure = "account.xml does not read";
        return outcome;
    }
    std::vector<std::string> plain;
    for (const DataAccount& account : accounts.getList()) {
        orva3::type::Password stored = account.getPassword();
        plain.push_back(stored.decode());
    }
    orva3::type::Password level;
    level.setStored(levelStored(paths));
    std::vector<std::string> levelPlain = {level.decode()};

    // Then everything under the new key.
    if (!replaceFile(paths.pending, keyText, 0600) || !useKeyFile(paths.pendingWin)) {
        ::unlink(paths.pending.c_str());
        useKeyFile(paths.keyWin);
        cleanse(plain);
        cleanse(levelPlain);
        outcome.failure = "cannot write " + paths.pending;
        return outcome;
    }
    orva3::container::ArrayList<DataAccount> list = accounts.getList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A stored form that read under no key stays as it is.
        if (plain[i].empty()) continue;
        DataAccount account = list[i];
        orva3::type::Password stored;
        stored.encode(plain[i]);
        account.setPassword(stored);
        accounts.update(account.getName(), account);
        ++outcome.accounts;
    }
    cleanse(plain);
    bool written = true;
    if (accountState == XmlReadState::LOADED) {
        AccessAccount writer;
        written = writer.write(paths.accountWin, accounts);
    }
    if (written && !levelPlain[0].empty()) {
        orva3::type::Password stored;
        stored.encode(levelPlain[0]);
        written = replaceFile(paths.level, stored.getStored(), -1);
    }
    cleanse(levelPlain);
    if (written && commitPending(paths)) {
        outcome.rekeyed = true;
        useKeyFile(paths.keyWin);
        return outcome;
    }
    // The next start finds the .new key and finishes from there; until
    // then the accounts read under the key they were written with.
    outcome.failure = "cannot write the files under the new key";
    outcome.accounts = 0;
    useKeyFile(countReadable(paths, paths.pendingWin) > 0 ? paths.pendingWin : paths.keyWin);
    return outcome;
}

}  // namespace
