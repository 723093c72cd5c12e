#include "orva3/type/Password.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include <win32/path.h>

#include "orva3/UtilityDateTime.h"
#include "orva3/convert/CipherAes.h"
#include "orva3/convert/CipherByteShift.h"
#include "orva3/convert/CodecBase64.h"
#include "orva3/convert/HashSha1.h"
#include "orva3/define/DefineDateTime.h"
#include "orva3/type/Binary.h"

namespace orva3::type {

namespace {

constexpr const char* KEY_FILE_VARIABLE = "ORVA_KEY_FILE";
constexpr const char* ORIGIN_TAG = "origin ";

// Origin digest (40) and date-time of encoding (23) stand before the text.
constexpr std::size_t DIGEST_LENGTH = 40;
constexpr std::size_t TIME_LENGTH = 23;
constexpr std::size_t HEAD_LENGTH = DIGEST_LENGTH + TIME_LENGTH;

struct KeySet {
    std::string origin;
    std::map<int, std::string> keys;
};

// The key file is read once, on first use, and the result kept; the keys
// themselves are immutable and shared, so a reader needs the lock only to
// take its reference.
struct KeyStore {
    std::mutex mutex;
    std::string configuredPath;
    bool attempted = false;
    std::shared_ptr<const KeySet> keys;
};

KeyStore& keyStore()
{
    // Never destroyed: static objects may still encode or decode while the
    // program ends.
    static KeyStore* store = new KeyStore();
    return *store;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Hex digits to a text of printable ASCII bytes; false when the digits are
// malformed or a byte is not printable.
bool hexToPrintable(const std::string& hex, std::size_t length, std::string& text)
{
    if (hex.size() != length * 2) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hexValue(hex[i]);
        int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        int byte = high * 16 + low;
        if (byte < 0x20 || byte > 0x7E) {
            return false;
        }
        text.push_back(static_cast<char>(byte));
    }
    return true;
}

std::shared_ptr<const KeySet> failLoad(const std::string& path, const std::string& reason)
{
    std::cerr << "orva3: password key file " << (path.empty() ? std::string("(none)") : path)
              << ": " << reason << "; passwords can be neither encoded nor decoded\n";
    return nullptr;
}

// Format: lines starting with '#' and empty lines are skipped; then
// "origin " and the origin text as 36 hex digits, then the 201 keys in key
// order, one per line as 64 hex digits.
std::shared_ptr<const KeySet> readKeyFile(const std::string& linuxPath)
{
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) {
        return failLoad(linuxPath, "cannot be opened");
    }
    auto set = std::make_shared<KeySet>();
    bool haveOrigin = false;
    int lineNumber = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber);
        if (!haveOrigin) {
            std::size_t tagLength = std::strlen(ORIGIN_TAG);
            if (line.compare(0, tagLength, ORIGIN_TAG) != 0
                || !hexToPrintable(line.substr(tagLength), Password::ORIGIN_LENGTH, set->origin)) {
                return failLoad(linuxPath, where + ": origin line expected");
            }
            haveOrigin = true;
            continue;
        }
        int index = static_cast<int>(set->keys.size());
        if (index >= Password::KEY_COUNT) {
            return failLoad(linuxPath, where + ": more than " + std::to_string(Password::KEY_COUNT) + " keys");
        }
        std::string key;
        if (!hexToPrintable(line, Password::KEY_LENGTH, key)) {
            return failLoad(linuxPath, where + ": key of " + std::to_string(Password::KEY_LENGTH * 2)
                                           + " hex digits expected");
        }
        set->keys.emplace(index, std::move(key));
    }
    if (in.bad()) {
        return failLoad(linuxPath, "read error");
    }
    if (!haveOrigin) {
        return failLoad(linuxPath, "no origin line");
    }
    if (static_cast<int>(set->keys.size()) != Password::KEY_COUNT) {
        return failLoad(linuxPath, std::to_string(set->keys.size()) + " keys instead of "
                                       + std::to_string(Password::KEY_COUNT));
    }
    return set;
}

// Caller holds the store's lock.
std::shared_ptr<const KeySet> loadKeys(const KeyStore& store)
{
    const char* variable = std::getenv(KEY_FILE_VARIABLE);
    if (variable != nullptr && *variable != '\0') {
        // The variable holds a Linux path.
        return readKeyFile(variable);
    }
    if (store.configuredPath.empty()) {
        return failLoad("", std::string("not named (set ") + KEY_FILE_VARIABLE + " or name it before use)");
    }
    std::string linuxPath;
    if (!win32::toLinuxPath(store.configuredPath, linuxPath)) {
        return failLoad(store.configuredPath, "path has no Linux form");
    }
    return readKeyFile(linuxPath);
}

std::shared_ptr<const KeySet> currentKeys()
{
    KeyStore& store = keyStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.attempted) {
        store.keys = loadKeys(store);
        store.attempted = true;
    }
    return store.keys;
}

// The key of entry r modulo the table size, in a zeroed 32-byte buffer.
class KeyBuffer {
public:
    KeyBuffer(const KeySet& set, int r)
    {
        std::memset(bytes, 0, sizeof bytes);
        int index = r % static_cast<int>(set.keys.size());
        auto entry = set.keys.begin();
        std::advance(entry, index);
        std::size_t length = entry->second.size() < sizeof bytes ? entry->second.size() : sizeof bytes;
        std::memcpy(bytes, entry->second.data(), length);
    }
    ~KeyBuffer() { OPENSSL_cleanse(bytes, sizeof bytes); }
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;

    const unsigned char* data() const { return bytes; }

private:
    unsigned char bytes[Password::KEY_LENGTH];
};

}  // namespace

Password::Password() : originFromKeyFile(true)
{
    dateTime.clear();
}

Password::Password(const Password& other) = default;

Password& Password::operator=(const Password& other) = default;

Password::~Password() = default;

void Password::clear()
{
    stored.clear();
    origin.clear();
    originFromKeyFile = false;
}

void Password::setStored(std::string text)
{
    stored = std::move(text);
}

std::string Password::getStored() const
{
    return stored;
}

void Password::encode(std::string plain)
{
    std::shared_ptr<const KeySet> keys = currentKeys();
    if (!keys) {
        // Nothing could decode it again; store nothing rather than a form
        // no program reads.
        stored.clear();
        return;
    }
    int r = randInt(0, 255);
    KeyBuffer key(*keys, r);
    std::string digest = convert::HashSha1::toHexString(originFromKeyFile ? keys->origin : origin);
    std::string time = UtilityDateTime::format(UtilityDateTime::now(), define::DefineDateTime::FORMAT_DATETIME_MS);
    std::vector<unsigned char> cipher = convert::CipherAes::encrypt(digest + time + plain, key.data());
    std::vector<unsigned char> shifted = convert::CipherByteShift::shift(std::move(cipher), r);

    Binary bytes(0);
    bytes.addByte(static_cast<unsigned char>(r));
    bytes.addBytes(shifted);
    stored = convert::CodecBase64::encode(bytes.toVector());
}

std::string Password::decode()
{
    // Shorter than any stored form encode makes.
    if (stored.size() < HEAD_LENGTH) {
        return std::string();
    }
    std::shared_ptr<const KeySet> keys = currentKeys();
    if (!keys) {
        return std::string();
    }
    std::string digest = convert::HashSha1::toHexString(originFromKeyFile ? keys->origin : origin);
    std::vector<unsigned char> bytes = convert::CodecBase64::decode(stored);
    if (bytes.empty()) {
        return std::string();
    }
    int r = bytes[0];
    std::vector<unsigned char> rest(bytes.begin() + 1, bytes.end());
    KeyBuffer key(*keys, r);
    std::vector<unsigned char> unshifted = convert::CipherByteShift::unshift(std::move(rest), r);
    std::string text = convert::CipherAes::decrypt(std::move(unshifted), key.data());

    // A damaged stored form answers the empty text, never an exception.
    if (text.size() < DIGEST_LENGTH) {
        return std::string();
    }
    dateTime = UtilityDateTime::parse(text.substr(DIGEST_LENGTH, TIME_LENGTH));
    if (text.compare(0, DIGEST_LENGTH, digest) != 0 || text.size() < HEAD_LENGTH) {
        return std::string();
    }
    return text.substr(HEAD_LENGTH);
}

const DateTime& Password::getDateTime() const
{
    return dateTime;
}

int Password::randInt(int low, int high)
{
    unsigned char byte = 0;
    // On failure the byte stays 0: any value serves the stored form.
    if (RAND_bytes(&byte, 1) != 1) {
        byte = 0;
    }
    if (high <= low) {
        return low;
    }
    unsigned range = static_cast<unsigned>(high) - static_cast<unsigned>(low);
    return static_cast<int>(static_cast<unsigned>(low) + byte % range);
}

bool Password::initialize()
{
    KeyStore& store = keyStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.keys = loadKeys(store);
    store.attempted = true;
    return store.keys != nullptr;
}

void Password::setKeyFile(std::string path)
{
    KeyStore& store = keyStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.configuredPath = std::move(path);
    store.attempted = false;
    store.keys = nullptr;
}

std::map<int, std::string> Password::getKeyTable()
{
    std::shared_ptr<const KeySet> keys = currentKeys();
    return keys ? keys->keys : std::map<int, std::string>();
}

namespace {

// Printable ASCII without the blank, as the reader accepts.
constexpr int ALPHABET_FIRST = 0x21;
constexpr int ALPHABET_SIZE = 0x7F - ALPHABET_FIRST;

// length random characters of the alphabet as hex digits, drawn without
// bias (bytes above the last whole multiple of the alphabet are dropped).
bool randomHexText(std::size_t length, std::string& hex)
{
    static const char digits[] = "0123456789abcdef";
    constexpr int limit = 256 - 256 % ALPHABET_SIZE;
    hex.clear();
    std::size_t made = 0;
    while (made < length) {
        unsigned char bytes[64];
        if (RAND_bytes(bytes, sizeof bytes) != 1) {
            return false;
        }
        for (unsigned char byte : bytes) {
            if (byte >= limit || made == length) {
                continue;
            }
            const int character = ALPHABET_FIRST + byte % ALPHABET_SIZE;
            hex.push_back(digits[character >> 4]);
            hex.push_back(digits[character & 0x0F]);
            ++made;
        }
        OPENSSL_cleanse(bytes, sizeof bytes);
    }
    return true;
}

}  // namespace

std::string Password::makeKeyFileText()
{
    std::string text = "# Password key file of this installation: origin text and the 201\n"
                       "# AES-256 keys of the password store, as hex digits. Made at install;\n"
                       "# other values make the stored passwords unreadable. Do not edit.\n";
    std::string hex;
    if (!randomHexText(ORIGIN_LENGTH, hex)) {
        return std::string();
    }
    text += ORIGIN_TAG + hex + "\n";
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (!randomHexText(KEY_LENGTH, hex)) {
            OPENSSL_cleanse(text.data(), text.size());
            return std::string();
        }
        text += hex + "\n";
    }
    OPENSSL_cleanse(hex.data(), hex.size());
    return text;
}

}  // namespace orva3::type
