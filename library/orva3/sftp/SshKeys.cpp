#include "orva3/sftp/SshKeys.h"

#include <libssh/libssh.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <win32/path.h>

#include "orva3/convert/CodecBase64.h"
#include "orva3/file/SecretFile.h"
#include "orva3/sftp/SshLibrary.h"

namespace orva3::sftp {

const char* const SshKeys::HOST_ED25519 = "ed25519";
const char* const SshKeys::HOST_ECDSA = "ecdsa-p256";
const char* const SshKeys::HOST_RSA = "rsa-3072";

namespace {

constexpr unsigned int OWNER_ONLY = 0600;
constexpr int RSA_HOST_BITS = 3072;
constexpr int RSA_LEAST_BITS = 2048;

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

bool linuxPathOf(const std::string& path, std::string& linuxPath)
{
    return !path.empty() && win32::toLinuxPath(path, linuxPath) && !linuxPath.empty();
}

std::string fingerprintOf(const ssh_key key)
{
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) return std::string();
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (text == nullptr) return std::string();
    std::string fingerprint = text;
    ssh_string_free_char(text);
    return fingerprint;
}

// The name a key's type goes by on the wire ("ecdsa-sha2-nistp256" for an
// ECDSA key, whose generic type says no curve).
std::string typeName(const ssh_key key)
{
    const ssh_keytypes_e type = ssh_key_type(key);
    if (type == SSH_KEYTYPE_ECDSA_P256 || type == SSH_KEYTYPE_ECDSA_P384 || type == SSH_KEYTYPE_ECDSA_P521) {
        const char* name = ssh_pki_key_ecdsa_name(key);
        if (name != nullptr) return name;
    }
    const char* name = ssh_key_type_to_char(type);
    return name != nullptr ? name : "";
}

// The bits of an RSA key's modulus, read from its public blob (its type,
// its exponent, its modulus, each a length and bytes); 0 when it does not
// read.
int rsaBits(const ssh_key key)
{
    char* exported = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &exported) != SSH_OK) return 0;
    const std::vector<unsigned char> blob = convert::CodecBase64::decode(exported);
    ssh_string_free_char(exported);
    std::size_t at = 0;
    std::size_t length = 0;
    for (int field = 0; field < 3; ++field) {
        if (at + 4 > blob.size()) return 0;
        length = (std::size_t{blob[at]} << 24) | (std::size_t{blob[at + 1]} << 16) |
                 (std::size_t{blob[at + 2]} << 8) | blob[at + 3];
        at += 4;
        if (length > blob.size() - at) return 0;
        if (field < 2) at += length;
    }
    // The modulus is a positive number: a leading zero byte keeps its sign.
    while (length > 0 && blob[at] == 0) {
        ++at;
        --length;
    }
    if (length == 0) return 0;
    int bits = static_cast<int>(length) * 8;
    for (unsigned char top = blob[at]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1)) --bits;
    return bits;
}

// A key the server takes, as a host key or an account's: no DSA (broken),
// no short RSA, no certificates or security-key types libssh's server side
// cannot check here.
bool isUsable(const ssh_key key, std::string& reason)
{
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519:
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_ECDSA_P384:
    case SSH_KEYTYPE_ECDSA_P521:
        return true;
    case SSH_KEYTYPE_RSA:
        if (rsaBits(key) >= RSA_LEAST_BITS) return true;
        reason = "an RSA key needs at least 2048 bits";
        return false;
    default:
        reason = "a key of this type is not taken (Ed25519, ECDSA or RSA of 2048 bits or more)";
        return false;
    }
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool SshKeys::makeHostKey(const std::string& path, const std::string& type, std::string& reason)
{
    SshLibrary::start();
    std::string linuxPath;
    if (!linuxPathOf(path, linuxPath)) {
        reason = "the path has no Linux form: " + path;
        return false;
    }
    ssh_keytypes_e keyType = SSH_KEYTYPE_ED25519;
    int parameter = 0;
    if (type == HOST_ECDSA) {
        keyType = SSH_KEYTYPE_ECDSA_P256;
        parameter = 256;
    } else if (type == HOST_RSA) {
        keyType = SSH_KEYTYPE_RSA;
        parameter = RSA_HOST_BITS;
    } else if (type != HOST_ED25519) {
        reason = "no such host key type: " + type;
        return false;
    }
    ssh_key made = nullptr;
    if (ssh_pki_generate(keyType, parameter, &made) != SSH_OK) {
        reason = "libssh made no " + type + " key";
        return false;
    }
    Key key(made);
    char* exported = nullptr;
    if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &exported) != SSH_OK) {
        reason = "libssh wrote no " + type + " key";
        return false;
    }
    std::string text = exported;
    ssh_string_free_char(exported);
    if (text.empty() || text.back() != '\n') text += '\n';
    return file::writeSecretFile(linuxPath, text, OWNER_ONLY, reason);
}

bool SshKeys::readHostKey(const std::string& path, Facts& facts, std::string& reason)
{
    SshLibrary::start();
    std::string linuxPath;
    if (!linuxPathOf(path, linuxPath)) {
        reason = "the path has no Linux form: " + path;
        return false;
    }
    ssh_key read = nullptr;
    if (ssh_pki_import_privkey_file(linuxPath.c_str(), nullptr, nullptr, nullptr, &read) != SSH_OK) {
        reason = "no private key without a passphrase reads from " + linuxPath;
        return false;
    }
    Key key(read);
    if (!isUsable(key.get(), reason)) return false;
    facts.type = typeName(key.get());
    facts.fingerprint = fingerprintOf(key.get());
    facts.comment.clear();
    facts.line.clear();
    return !facts.fingerprint.empty();
}

bool SshKeys::readPublicKey(const std::string& line, Facts& facts, std::string& reason)
{
    SshLibrary::start();
    const std::string text = trimmed(line);
    // type, Base64, then the comment (which may hold blanks).
    const std::size_t typeEnd = text.find_first_of(" \t");
    if (typeEnd == std::string::npos) {
        reason = "a public key line is its type, its Base64 and a comment: " + text.substr(0, 40);
        return false;
    }
    const std::string type = text.substr(0, typeEnd);
    const std::size_t dataStart = text.find_first_not_of(" \t", typeEnd);
    const std::size_t dataEnd = text.find_first_of(" \t", dataStart);
    const std::string data = text.substr(dataStart, dataEnd == std::string::npos ? std::string::npos : dataEnd - dataStart);
    const std::string comment = dataEnd == std::string::npos ? std::string() : trimmed(text.substr(dataEnd));
    if (type.find("PRIVATE") != std::string::npos || text.find("PRIVATE KEY") != std::string::npos) {
        reason = "this is a private key: give its public half (the .pub file)";
        return false;
    }
    const ssh_keytypes_e keyType = ssh_key_type_from_name(type.c_str());
    if (keyType == SSH_KEYTYPE_UNKNOWN) {
        reason = "not a public key type: " + type;
        return false;
    }
    ssh_key read = nullptr;
    if (ssh_pki_import_pubkey_base64(data.c_str(), keyType, &read) != SSH_OK) {
        reason = "the key's Base64 does not read as a " + type + " key";
        return false;
    }
    Key key(read);
    if (!isUsable(key.get(), reason)) return false;
    // The blob names its own type: a line whose first word says another
    // is not taken.
    if (typeName(key.get()) != type) {
        reason = "the key is a " + typeName(key.get()) + " key, the line says " + type;
        return false;
    }
    // The comment names the key for people: kept in plain ASCII (records
    // and account files hold another encoding than a key file may).
    std::string kept = comment;
    for (char& c : kept) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = '_';
    }
    facts.type = type;
    facts.fingerprint = fingerprintOf(key.get());
    facts.comment = kept;
    facts.line = type + " " + data + (kept.empty() ? std::string() : " " + kept);
    return !facts.fingerprint.empty();
}

SshKeys::Facts SshKeys::factsOf(ssh_key_struct* key, bool& usable)
{
    Facts facts;
    std::string reason;
    usable = isUsable(key, reason);
    facts.type = typeName(key);
    facts.fingerprint = fingerprintOf(key);
    return facts;
}

bool SshKeys::readPublicKeys(const std::string& text, std::vector<Facts>& keys, std::string& reason)
{
    keys.clear();
    std::size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        ++number;
        if (!line.empty() && line[0] != '#') {
            Facts facts;
            std::string why;
            if (!readPublicKey(line, facts, why)) {
                reason = "line " + std::to_string(number) + ": " + why;
                return false;
            }
            keys.push_back(std::move(facts));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace orva3::sftp
