/*
 * Keeps the shares in one text file, a line of tab-separated fields for each, and reads it anew on
 * every call that needs it, with no copy kept in memory. Changes go through edit(), which holds
 * the data folder's lock from the read to the write and writes only when the change asks for it.
 * New shares get their token, id and password hash in made() before that lock is taken.
 */
#include "ShareList.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <win32/path.h>

#include "AccountPassword.h"
#include "DataFileLock.h"
#include "SecretFiles.h"

namespace ShareList {

const char* const FILE_NAME = "\\dat\\share.txt";

namespace {

// In hex digits a token is 64 long and an id 12. isTokenForm() relies on this length, so another
// value would make parse() refuse the lines already stored.
constexpr std::size_t TOKEN_BYTES = 32;
constexpr std::size_t ID_BYTES = 6;
constexpr std::size_t FIELDS = 13;

std::string linuxFile(const std::string& dataDir)
{
    std::string path;
    if (!win32::toLinuxPath(dataDir + FILE_NAME, path)) throw std::runtime_error("the data folder has no Linux path");
    return path;
}

std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    // With a result other than 1 the buffer holds no random bytes and must not become a token.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes could be had");
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const char byte : raw) {
        // The cast keeps a byte above 0x7F from turning negative where char is signed. The high
        // half comes first: 0xA7 gives "a7".
        text += DIGITS[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        text += DIGITS[static_cast<unsigned char>(byte) & 0xF];
    }
    return text;
}

std::int64_t number(const std::string& text)
{
    // Eighteen digits stay below the limit of a 64-bit number, so stoll cannot overflow. A sign or
    // an empty text is refused.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("a share's number does not read: " + text);
    return std::stoll(text);
}

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    // Empty fields are kept, "a\t\tb" giving "a", "" and "b"; otherwise a share without a password
    // would shift the fields after it.
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

Share parse(const std::string& line)
{
    const std::vector<std::string> field = split(line);
    // The count is checked before any field is indexed. A bad line fails the whole read, so edit()
    // never writes back a list that lacks it.
    if (field.size() != FIELDS || !isTokenForm(field[1])) throw std::runtime_error("a share's line does not read");
    Share share;
    share.id = field[0];
    share.token = field[1];
    share.account = field[2];
    share.path = field[3];
    // Any text but "drop" reads as READ, and below any but "folder" as a file.
    share.kind = field[4] == "drop" ? Share::Kind::DROP : Share::Kind::READ;
    share.folder = field[5] == "folder";
    share.created = number(field[6]);
    share.expires = number(field[7]);
    share.passwordHash = field[8];
    share.limit = number(field[9]);
    share.uses = number(field[10]);
    share.addresses = field[11];
    share.madeBy = field[12];
    return share;
}

std::string lineOf(const Share& share)
{
    std::ostringstream line;
    // The order must match the indexes in parse(). Nothing is escaped, which is why made() and
    // replaceAll() refuse tabs and line breaks in the account, path, addresses and maker.
    line << share.id << '\t' << share.token << '\t' << share.account << '\t' << share.path << '\t'
         << Share::kindName(share.kind) << '\t' << (share.folder ? "folder" : "file") << '\t' << share.created << '\t'
         << share.expires << '\t' << share.passwordHash << '\t' << share.limit << '\t' << share.uses << '\t'
         << share.addresses << '\t' << share.madeBy << '\n';
    return line.str();
}

std::vector<Share> readFile(const std::string& path)
{
    std::vector<Share> shares;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // No file yet means no shares. Other failures must throw, or edit() would take the list
        // for empty and write over it.
        if (errno == ENOENT) return shares;
        throw std::runtime_error("the shares do not read: " + path);
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty()) shares.push_back(parse(line));
    }
    return shares;
}

// A reader sees the old list or the new one, never a part.
void writeFile(const std::string& path, const std::vector<Share>& shares)
{
    std::string text;
    for (const Share& share : shares) text += lineOf(share);
    if (!SecretFiles::replace(path, text)) throw std::runtime_error("the shares cannot be written: " + path);
}

bool sameText(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp needs equal lengths, and its time does not tell where the texts first differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool holdsTextOnly(const std::string& text)
{
    return text.find_first_of("\t\r\n") == std::string::npos;
}

// Reads the list under the data folder's lock, lets the edit change it and
// writes it back when the edit says it changed.
template <typename Edit>
void edit(const std::string& dataDir, Edit change)
{
    const std::string path = linuxFile(dataDir);
    // Without the lock around read and write, two callers could both read 4 uses and both write 5,
    // losing one.
    DataFileLock lock(dataDir);
    std::vector<Share> shares = readFile(path);
    if (change(shares)) writeFile(path, shares);
}

}  // namespace

std::vector<Share> read(const std::string& dataDir, const std::string& account)
{
    const std::string path = linuxFile(dataDir);
    DataFileLock lock(dataDir);
    std::vector<Share> shares = readFile(path);
    if (account.empty()) return shares;
    std::vector<Share> own;
    for (Share& share : shares)
        if (share.account == account) own.push_back(std::move(share));
    return own;
}

std::optional<Share> findByToken(const std::string& dataDir, const std::string& token)
{
    // A text of another form is turned away without reading the file. Expiry and uses are not
    // looked at here; that is left to the caller.
    if (!isTokenForm(token)) return std::nullopt;
    for (Share& share : read(dataDir))
        if (sameText(share.token, token)) return std::move(share);
    return std::nullopt;
}

Share made(Share share, const std::string& password)
{
    if (!holdsTextOnly(share.account) || !holdsTextOnly(share.path) || !holdsTextOnly(share.addresses) ||
        !holdsTextOnly(share.madeBy) || share.account.empty() || share.path.empty())
        throw std::invalid_argument("a share's account, path or addresses hold a tab or a line break");
    // Whatever the caller had in these fields is overwritten.
    share.token = randomHex(TOKEN_BYTES);
    share.id = randomHex(ID_BYTES);
    share.created = static_cast<std::int64_t>(std::time(nullptr));
    share.uses = 0;
    share.passwordHash.clear();
    if (!password.empty()) {
        share.passwordHash = AccountPassword::yescrypt(password);
        // An empty hash means no password is needed, so a failed hashing must not be stored as
        // one.
        if (share.passwordHash.empty()) throw std::runtime_error("the share's password could not be hashed");
    }
    return share;
}

Share add(const std::string& dataDir, Share share, const std::string& password)
{
    share = made(std::move(share), password);
    edit(dataDir, [&](std::vector<Share>& shares) {
        shares.push_back(share);
        return true;
    });
    return share;
}

std::optional<Share> revoke(const std::string& dataDir, const std::string& tokenOrId, const std::string& account)
{
    std::optional<Share> removed;
    edit(dataDir, [&](std::vector<Share>& shares) {
        for (auto share = shares.begin(); share != shares.end(); ++share) {
            const bool named = sameText(share->token, tokenOrId) || sameText(share->id, tokenOrId);
            // With an account given, another account's share is passed over and the caller gets
            // nothing, just as for an unknown token.
            if (!named || (!account.empty() && share->account != account)) continue;
            // The copy comes first because erase() destroys the element and invalidates the
            // iterator.
            removed = *share;
            shares.erase(share);
            return true;
        }
        return false;
    });
    return removed;
}

void replaceAll(const std::string& dataDir, const std::vector<Share>& given)
{
    // All shares are checked before the file is touched, so one bad share leaves the old list in
    // place.
    for (const Share& share : given)
        if (!holdsTextOnly(share.account) || !holdsTextOnly(share.path) || !holdsTextOnly(share.addresses) ||
            !holdsTextOnly(share.madeBy) || !isTokenForm(share.token))
            throw std::invalid_argument("a share holds a tab, a line break or a token of another form");
    edit(dataDir, [&given](std::vector<Share>& shares) {
        shares = given;
        return true;
    });
}

std::size_t revokeAccount(const std::string& dataDir, const std::string& account)
{
    std::size_t removed = 0;
    edit(dataDir, [&](std::vector<Share>& shares) {
        const std::size_t before = shares.size();
        std::erase_if(shares, [&](const Share& share) { return share.account == account; });
        // With 5 shares of which 2 are the account's, 5 - 3 gives 2; at 0 the file is not written.
        removed = before - shares.size();
        return removed != 0;
    });
    return removed;
}

Use take(const std::string& dataDir, const std::string& token)
{
    Use use = Use::GONE;
    edit(dataDir, [&](std::vector<Share>& shares) {
        for (Share& share : shares) {
            if (!sameText(share.token, token)) continue;
            // Test and count happen under one lock, so two callers cannot both take the last use.
            // A token not in the list leaves the answer GONE.
            if (share.usedUp()) {
                use = Use::USED_UP;
                return false;
            }
            ++share.uses;
            use = Use::TAKEN;
            return true;
        }
        return false;
    });
    return use;
}

bool passwordHolds(const Share& share, const std::string& password)
{
    // A share without a password accepts whatever is given.
    if (share.passwordHash.empty()) return true;
    return AccountPassword::matchesYescrypt(share.passwordHash, password);
}

bool isTokenForm(const std::string& text)
{
    // Capitals are refused, since randomHex() writes small letters and tokens are compared byte by
    // byte.
    return text.size() == TOKEN_BYTES * 2 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace ShareList
