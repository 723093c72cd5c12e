// SshKeys and libssh agree with SshKeyText, the reader the records use
// without the SSH library: a line taken is a key libssh reads as the same
// type with the same fingerprint, host keys and a client's offered keys are
// judged as their lines are, and the cipher names sftp.xml is checked
// against are the names libssh takes.
#include "orva3/sftp/SshKeys.h"

#include <libssh/libssh.h>

#include <gtest/gtest.h>

#include <memory>

#include "orva3/sftp/SshLibrary.h"
#include "orva3/sftp/SshListener.h"
#include "orva3/sshkey/SshCipherNames.h"
#include "orva3/sshkey/tests/SshKeyLines.h"

namespace orva3::sftp {
namespace {

using namespace sshkeytest;
using sshkey::SshCipherNames;
using sshkey::SshKeyText;

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

// What libssh itself reads of a line: the type its first word names, the
// key its Base64 holds read as that type, by libssh's own name and hash.
struct LibsshReading {
    bool reads = false;
    ssh_keytypes_e type = SSH_KEYTYPE_UNKNOWN;
    std::string name;
    std::string fingerprint;
};

std::string libsshName(const ssh_key key)
{
    const ssh_keytypes_e type = ssh_key_type(key);
    if (type == SSH_KEYTYPE_ECDSA_P256 || type == SSH_KEYTYPE_ECDSA_P384 || type == SSH_KEYTYPE_ECDSA_P521)
        return ssh_pki_key_ecdsa_name(key);
    const char* name = ssh_key_type_to_char(type);
    return name != nullptr ? name : "";
}

std::string libsshFingerprint(const ssh_key key)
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

LibsshReading libsshReads(const std::string& line)
{
    SshLibrary::start();
    LibsshReading reading;
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return reading;
    const ssh_keytypes_e type = ssh_key_type_from_name(line.substr(0, blank).c_str());
    ssh_key read = nullptr;
    if (type == SSH_KEYTYPE_UNKNOWN || ssh_pki_import_pubkey_base64(base64Of(line).c_str(), type, &read) != SSH_OK)
        return reading;
    Key key(read);
    reading.reads = true;
    reading.type = ssh_key_type(key.get());
    reading.name = libsshName(key.get());
    reading.fingerprint = libsshFingerprint(key.get());
    return reading;
}

bool isCertificateOrSecurityKey(ssh_keytypes_e type)
{
    switch (type) {
    case SSH_KEYTYPE_DSS_CERT01:
    case SSH_KEYTYPE_RSA_CERT01:
    case SSH_KEYTYPE_ECDSA_P256_CERT01:
    case SSH_KEYTYPE_ECDSA_P384_CERT01:
    case SSH_KEYTYPE_ECDSA_P521_CERT01:
    case SSH_KEYTYPE_ED25519_CERT01:
    case SSH_KEYTYPE_SK_ECDSA:
    case SSH_KEYTYPE_SK_ECDSA_CERT01:
    case SSH_KEYTYPE_SK_ED25519:
    case SSH_KEYTYPE_SK_ED25519_CERT01:
        return true;
    default:
        return false;
    }
}

struct Line {
    std::string name;
    std::string text;
    std::string keygenFingerprint;  // "" for a made line
    bool libsshTakes = false;
};

std::vector<Line> everyLine()
{
    std::vector<Line> lines;
    for (const KeygenKey& key : keygenKeys()) lines.push_back({key.name, key.line, key.fingerprint});
    for (const MadeLine& made : madeLines()) lines.push_back({made.name, made.line, "", made.libsshTakes});
    return lines;
}

// A line is taken only where libssh reads the same key by the same name
// with the same fingerprint (ssh-keygen's too, for its keys). A refusal of
// a line libssh reads is the server's policy (DSA, short RSA, certificates,
// security keys), a type other than the line's, or one of the forms
// OpenSSH never writes that libssh takes.
TEST(SshKeys, ALineIsTakenOnlyWhereLibsshReadsTheSameKeyWithTheSameFingerprint)
{
    const std::vector<Line> lines = everyLine();
    if (lines.empty()) GTEST_SKIP() << "ssh-keygen made no key";
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name + ": " + line.text);
        const LibsshReading libssh = libsshReads(line.text);
        const std::string type = line.text.substr(0, line.text.find(' '));
        SshKeyText::Facts facts;
        std::string reason;
        const bool taken = SshKeyText::readPublicKey(line.text, facts, reason);
        // The engine's facade answers as the module does.
        SshKeys::Facts engineFacts;
        std::string engineReason;
        EXPECT_EQ(SshKeys::readPublicKey(line.text, engineFacts, engineReason), taken);
        EXPECT_EQ(engineReason, reason);

        if (taken) {
            EXPECT_TRUE(libssh.reads);
            EXPECT_EQ(libssh.name, type);
            EXPECT_EQ(facts.fingerprint, libssh.fingerprint);
            if (!line.keygenFingerprint.empty()) {
                EXPECT_EQ(facts.fingerprint, line.keygenFingerprint);
            }
            continue;
        }
        if (!libssh.reads) {
            EXPECT_FALSE(line.libsshTakes);
            continue;
        }
        if (line.libsshTakes) {
            EXPECT_EQ(libssh.name, type) << "libssh took the line as " << libssh.name;
        } else if (reason == NOT_TAKEN) {
            EXPECT_TRUE(libssh.type == SSH_KEYTYPE_DSS || isCertificateOrSecurityKey(libssh.type)) << libssh.name;
        } else if (reason == SHORT_RSA) {
            EXPECT_EQ(libssh.type, SSH_KEYTYPE_RSA);
        } else {
            EXPECT_NE(libssh.name, type) << reason;
            EXPECT_EQ(reason, mismatch(libssh.name, type));
        }
    }
}

// A host key file and a key a client offers are judged as their public
// lines are: the same facts, the same refusals.
TEST(SshKeys, HostKeysAndOfferedKeysAreJudgedAsTheirLines)
{
    const std::vector<KeygenKey> keys = keygenKeys();
    if (keys.empty()) GTEST_SKIP() << "ssh-keygen made no key";
    for (const KeygenKey& key : keys) {
        SCOPED_TRACE(key.name);
        SshKeyText::Facts lineFacts;
        std::string lineReason;
        const bool taken = SshKeyText::readPublicKey(key.line, lineFacts, lineReason);

        if (!key.privateFile.empty()) {
            SshKeys::Facts hostFacts;
            std::string reason;
            EXPECT_EQ(SshKeys::readHostKey(key.privateFile, hostFacts, reason), taken);
            EXPECT_EQ(reason, lineReason);
            if (taken) {
                EXPECT_EQ(hostFacts.type, lineFacts.type);
                EXPECT_EQ(hostFacts.fingerprint, lineFacts.fingerprint);
            }
        }

        const std::string type = key.line.substr(0, key.line.find(' '));
        ssh_key imported = nullptr;
        ASSERT_EQ(ssh_pki_import_pubkey_base64(base64Of(key.line).c_str(), ssh_key_type_from_name(type.c_str()), &imported),
                  SSH_OK);
        Key offered(imported);
        bool usable = false;
        const SshKeys::Facts offeredFacts = SshKeys::factsOf(offered.get(), usable);
        EXPECT_EQ(usable, taken);
        EXPECT_EQ(offeredFacts.type, type);
        EXPECT_EQ(offeredFacts.fingerprint, lineFacts.fingerprint);
    }
}

// The host keys the server makes read back, and ssh-keygen knows each by
// the fingerprint the server shows of it.
TEST(SshKeys, AMadeHostKeyIsKnownToSshKeygenByTheFingerprintShown)
{
    const KeygenFolder folder;
    ASSERT_FALSE(folder.folder().empty());
    for (const char* type : {SshKeys::HOST_ED25519, SshKeys::HOST_ECDSA, SshKeys::HOST_RSA}) {
        SCOPED_TRACE(type);
        const std::string file = folder.folder() + "/host_" + type;
        std::string reason;
        ASSERT_TRUE(SshKeys::makeHostKey(file, type, reason)) << reason;
        EXPECT_FALSE(SshKeys::makeHostKey(file, type, reason));
        SshKeys::Facts facts;
        ASSERT_TRUE(SshKeys::readHostKey(file, facts, reason)) << reason;
        const std::string shown = keygenFingerprint(file);
        if (shown.empty()) GTEST_SKIP() << "no ssh-keygen";
        EXPECT_EQ(facts.fingerprint, shown);
    }
}

// Every cipher name a client or the IANA registry knows is known to the
// table exactly where libssh takes it for a listener, and a list is taken
// where libssh takes it: names libssh does not know are left out, a list
// of none is refused, no prefix (+, -, ^) changes the defaults.
TEST(SshKeys, TheCipherNamesSftpSettingsCheckAreTheNamesLibsshTakes)
{
    std::vector<std::string> names = {
        "3des-cbc", "3des-ctr", "aes128-cbc", "aes192-cbc", "aes256-cbc", "aes128-ctr", "aes192-ctr", "aes256-ctr",
        "aes128-gcm@openssh.com", "aes256-gcm@openssh.com", "AEAD_AES_128_GCM", "AEAD_AES_256_GCM",
        "chacha20-poly1305@openssh.com", "arcfour", "arcfour128", "arcfour256", "blowfish-cbc", "blowfish-ctr",
        "cast128-cbc", "cast128-ctr", "des-cbc", "idea-cbc", "idea-ctr", "none", "rijndael-cbc@lysator.liu.se",
        "serpent128-cbc", "serpent256-ctr", "twofish-cbc", "twofish256-ctr", "aes128-gcm", "AES128-CTR", "aes*", ""};
    for (const char* name : SshCipherNames::names()) names.push_back(name);
    for (const std::string& name : names) {
        SCOPED_TRACE("[" + name + "]");
        if (!name.empty()) {
            EXPECT_EQ(SshCipherNames::isKnown(name), SshListener::knowsCiphers(name));
        }
    }
    std::string all;
    for (const char* name : SshCipherNames::names()) all += (all.empty() ? "" : ",") + std::string(name);
    for (const std::string& list :
         {std::string(), all, std::string("aes128-ctr,twofish-cbc"), std::string("twofish-cbc,aes256-ctr"),
          std::string("twofish-cbc,none"), std::string("aes128-ctr, aes256-ctr"), std::string(" aes256-ctr"),
          std::string("aes128-ctr,"), std::string(","), std::string("+aes128-cbc"), std::string("-aes128-ctr"),
          std::string("^aes128-cbc"), std::string("-aes128-ctr,aes256-ctr")}) {
        SCOPED_TRACE("[" + list + "]");
        EXPECT_EQ(SshCipherNames::takesList(list), SshListener::knowsCiphers(list));
    }
}

}  // namespace
}  // namespace orva3::sftp
