#include "orva3/sftp/SshKeys.h"

#include <libssh/libssh.h>

#include <memory>

#include <win32/path.h>

#include "orva3/file/SecretFile.h"
#include "orva3/sftp/SshLibrary.h"

namespace orva3::sftp {

const char* const SshKeys::HOST_ED25519 = "ed25519";
const char* const SshKeys::HOST_ECDSA = "ecdsa-p256";
const char* const SshKeys::HOST_RSA = "rsa-3072";

namespace {

constexpr unsigned int OWNER_ONLY = 0600;
constexpr int RSA_HOST_BITS = 3072;

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

bool linuxPathOf(const std::string& path, std::string& linuxPath)
{
    return !path.empty() && win32::toLinuxPath(path, linuxPath) && !linuxPath.empty();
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

// The key's facts, read from the public key line libssh writes of it; false,
// with reason, when the server does not take it.
bool readKey(const ssh_key key, SshKeys::Facts& facts, std::string& reason)
{
    char* exported = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &exported) != SSH_OK) {
        reason = "libssh writes no public key of a " + typeName(key) + " key";
        return false;
    }
    const std::string line = typeName(key) + " " + exported;
    ssh_string_free_char(exported);
    if (!SshKeys::readPublicKey(line, facts, reason)) return false;
    facts.comment.clear();
    facts.line.clear();
    return true;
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
    return readKey(key.get(), facts, reason);
}

SshKeys::Facts SshKeys::factsOf(ssh_key_struct* key, bool& usable)
{
    Facts facts;
    std::string reason;
    usable = readKey(key, facts, reason);
    if (!usable) {
        facts = Facts();
        facts.type = typeName(key);
    }
    return facts;
}

}  // namespace orva3::sftp
