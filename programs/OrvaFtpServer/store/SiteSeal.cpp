/*
 * Turns a secret into a line of text that can be stored, and back. Both seal and open first derive
 * the same 32-byte key from the key file, then run AES-256-GCM over one buffer laid out as nonce,
 * cipher text, tag. Base64 and a fixed prefix wrap that buffer on the way out and are checked and
 * taken off on the way in. No state is kept between calls: the key file is read anew each time,
 * and the derived key is wiped when the call ends. Failures come back as false with a reason, and
 * the output text is then left as it was.
 */
#include "SiteSeal.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <string.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <win32/path.h>

namespace SiteSeal {

namespace {

// Marks the form of the sealed text. open refuses text without it, so changing it shuts out what
// is already stored; changing LABEL does the same by giving another key.
const char* const PREFIX = "orva-seal-1:";
// The derived key's purpose: a key of the password file's for nothing else.
const char* const LABEL = "orva site store seal";
constexpr std::size_t KEY = 32;
constexpr std::size_t NONCE = 12;
constexpr std::size_t TAG = 16;
// What a password key file may hold.
constexpr std::size_t KEY_FILE_LIMIT = 1 << 20;

// A buffer for key or plain bytes that is overwritten on every way out of a scope, early returns
// included. Its size should stay as constructed: a vector that grows moves its bytes and frees the
// old copy without wiping it.
struct Wiped {
    std::vector<unsigned char> bytes;
    explicit Wiped(std::size_t size) : bytes(size) {}
    ~Wiped() { explicit_bzero(bytes.data(), bytes.size()); }
};

// Fills key to its full size from the whole file, byte for byte. No salt goes in, so the same file
// gives the same key on every node; a copy that differs by so much as a final newline gives
// another one.
bool derive(const std::string& keyFile, Wiped& key, std::string& reason)
{
    std::ifstream in(keyFile, std::ios::binary);
    if (!in) {
        reason = "the password key file does not read: " + keyFile;
        return false;
    }
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (secret.empty() || secret.size() > KEY_FILE_LIMIT) {
        explicit_bzero(secret.data(), secret.size());
        reason = "not a password key file: " + keyFile;
        return false;
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                        EVP_PKEY_CTX_free);
    // Goes in as the room in the buffer and comes back as the bytes written; the last test of the
    // chain compares the two.
    std::size_t length = key.bytes.size();
    const bool done =
        context && EVP_PKEY_derive_init(context.get()) > 0 &&
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), reinterpret_cast<const unsigned char*>(secret.data()),
                                   static_cast<int>(secret.size())) > 0 &&
        EVP_PKEY_CTX_add1_hkdf_info(context.get(), reinterpret_cast<const unsigned char*>(LABEL),
                                    static_cast<int>(strlen(LABEL))) > 0 &&
        EVP_PKEY_derive(context.get(), key.bytes.data(), &length) > 0 && length == key.bytes.size();
    // Done before the result is looked at, so the file's bytes are wiped on failure as well.
    explicit_bzero(secret.data(), secret.size());
    if (!done) reason = "no key could be derived from the password key file";
    return done;
}

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string base64(const std::vector<unsigned char>& bytes)
{
    // Four characters for every three bytes begun, and one more for the NUL that EVP_EncodeBlock
    // writes: 128 bytes need 4 * 43 + 1 = 173, and the resize below drops the NUL to leave 172.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool unbase64(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.empty() || text.size() % 4 != 0) return false;
    bytes.assign(text.size() / 4 * 3, 0);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return false;
    // EVP_DecodeBlock counts padding as zero bytes. 172 characters ending in one "=" decode to
    // 129, and taking 1 off gives back the 128 that were encoded.
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return true;
}

}  // namespace

std::string keyFileOf(const std::string& dataDir)
{
    // The variable's value is used as it stands, with no conversion from the Win32 form; an empty
    // one counts as unset. An empty result means the data folder's path did not convert, and
    // derive then reports a file that does not read.
    const char* named = std::getenv("ORVA_KEY_FILE");
    if (named != nullptr && *named != '\0') return named;
    std::string linux;
    if (!win32::toLinuxPath(dataDir + "\\cnf\\OrvaPasswordKey.txt", linux)) return {};
    return linux;
}

bool seal(const std::string& keyFile, const std::string& plain, std::string& sealed, std::string& reason)
{
    Wiped key(KEY);
    if (!derive(keyFile, key, reason)) return false;
    // A text of 100 bytes makes 12 + 100 + 16 = 128: the nonce at 0, the cipher text at 12, the
    // tag at 112. GCM adds no padding, so the cipher text is as long as the plain text.
    std::vector<unsigned char> out(NONCE + plain.size() + TAG);
    // A fresh nonce for each seal: GCM loses its protection when two texts share a nonce under one
    // key, and the key here is the same every time.
    if (RAND_bytes(out.data(), static_cast<int>(NONCE)) != 1) {
        reason = "no random bytes for the seal";
        return false;
    }
    Cipher context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int last = 0;
    // The order matters: the tag exists only once EVP_EncryptFinal_ex has run.
    const bool done =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), out.data()) == 1 &&
        EVP_EncryptUpdate(context.get(), out.data() + NONCE, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out.data() + NONCE + length, &last) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG),
                            out.data() + NONCE + plain.size()) == 1;
    if (!done) {
        reason = "the seal failed";
        return false;
    }
    sealed = PREFIX + base64(out);
    return true;
}

bool open(const std::string& keyFile, const std::string& sealed, std::string& plain, std::string& reason)
{
    std::vector<unsigned char> in;
    const std::size_t prefix = strlen(PREFIX);
    // The prefix is tested first, so substr is only reached when the text is at least that long.
    // The least that can follow is 28 bytes, the nonce and tag of an empty text.
    if (sealed.compare(0, prefix, PREFIX) != 0 || !unbase64(sealed.substr(prefix), in) || in.size() < NONCE + TAG) {
        reason = "the sealed form is damaged";
        return false;
    }
    Wiped key(KEY);
    if (!derive(keyFile, key, reason)) return false;
    const std::size_t size = in.size() - NONCE - TAG;
    // One byte more than needed, so that an empty text still has a buffer to point at; OpenSSL
    // takes a null output to mean additional data.
    Wiped out(size + 1);
    Cipher context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int last = 0;
    // The tag is handed over before EVP_DecryptFinal_ex, which is the call that checks it. Until
    // that succeeds the bytes in out are unproven, so they are copied to plain only afterwards.
    const bool done =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), in.data()) == 1 &&
        EVP_DecryptUpdate(context.get(), out.bytes.data(), &length, in.data() + NONCE, static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG), in.data() + NONCE + size) ==
            1 &&
        EVP_DecryptFinal_ex(context.get(), out.bytes.data() + length, &last) == 1;
    // GCM cannot tell a wrong key from altered text, hence a reason that names both.
    if (!done) {
        reason = "the seal does not open under this installation's password key (the site's nodes must share it: "
                 "orva-ftpd-admin site keys copy), or it was altered";
        return false;
    }
    plain.assign(reinterpret_cast<const char*>(out.bytes.data()), size);
    return true;
}

}  // namespace SiteSeal
