// SshKeyText: the public key lines an account keeps, taken or refused with
// the reason an administrator is shown, each known by the fingerprint
// OpenSSH's ssh-keygen shows of it.
#include "orva3/sshkey/SshKeyText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "orva3/sshkey/tests/SshKeyLines.h"

namespace orva3::sshkey {
namespace {

using namespace sshkeytest;

void skipWithoutKeygen()
{
    if (keygenKey("ed25519") == nullptr) GTEST_SKIP() << "ssh-keygen made no key";
}

// Ed25519, ECDSA on the three curves and RSA of 2048 and 3072 bits are
// taken with ssh-keygen's fingerprint; RSA of 1024 bits, DSA and a
// certificate are refused, each with its reason.
TEST(SshKeyText, KeysSshKeygenMakesAreTakenWithItsFingerprintOrRefusedWithAReason)
{
    skipWithoutKeygen();
    int taken = 0;
    for (const KeygenKey& key : keygenKeys()) {
        SCOPED_TRACE(key.name + ": " + key.line);
        SshKeyText::Facts facts;
        std::string reason;
        const bool read = SshKeyText::readPublicKey(key.line, facts, reason);
        EXPECT_EQ(read, key.reason.empty()) << reason;
        if (!read) {
            EXPECT_EQ(reason, key.reason);
            continue;
        }
        ++taken;
        ASSERT_FALSE(key.fingerprint.empty());
        EXPECT_EQ(facts.fingerprint, key.fingerprint);
        EXPECT_EQ(facts.type, key.line.substr(0, key.line.find(' ')));
        EXPECT_EQ(facts.comment, "made for " + key.name);
        EXPECT_EQ(facts.line, key.line);
    }
    EXPECT_EQ(taken, 6);
}

// What OpenSSH never writes is refused: the line's type must be the blob's
// own, the blob no more than the key and in OpenSSH's form; aliases libssh
// knows are no type of a kept line; security keys are not taken.
TEST(SshKeyText, LinesInFormsOpenSshNeverWritesAreRefusedWithTheirReasons)
{
    skipWithoutKeygen();
    for (const MadeLine& made : madeLines()) {
        SCOPED_TRACE(made.name + ": " + made.line);
        SshKeyText::Facts facts;
        std::string reason;
        EXPECT_FALSE(SshKeyText::readPublicKey(made.line, facts, reason));
        EXPECT_EQ(reason, made.reason);
        EXPECT_TRUE(facts.fingerprint.empty());
    }
}

// A private key pasted in place of its public half says so, as a line and
// as the first line of a text.
TEST(SshKeyText, APrivateKeyIsRefusedAsOne)
{
    skipWithoutKeygen();
    std::ifstream file(keygenKey("ed25519")->privateFile);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_NE(text.str().find("PRIVATE KEY"), std::string::npos);

    SshKeyText::Facts facts;
    std::string reason;
    EXPECT_FALSE(SshKeyText::readPublicKey(text.str(), facts, reason));
    EXPECT_EQ(reason, PRIVATE);
    std::vector<SshKeyText::Facts> keys;
    EXPECT_FALSE(SshKeyText::readPublicKeys(text.str(), keys, reason));
    EXPECT_EQ(reason, std::string("line 1: ") + PRIVATE);
}

// A text is read line by line (LF or CRLF), blank lines and "#" comments
// skipped; the first line that does not read is named by its number.
TEST(SshKeyText, ATextIsReadLineByLineAndARefusalNamesItsLine)
{
    skipWithoutKeygen();
    const std::string ed = keygenKey("ed25519")->line;
    const std::string p256 = keygenKey("ecdsa-256")->line;
    std::vector<SshKeyText::Facts> keys;
    std::string reason;
    ASSERT_TRUE(SshKeyText::readPublicKeys("# laptop\r\n\r\n  " + ed + "\r\n \t\n" + p256, keys, reason)) << reason;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].line, ed);
    EXPECT_EQ(keys[1].line, p256);
    EXPECT_TRUE(SshKeyText::readPublicKeys("", keys, reason));
    EXPECT_TRUE(keys.empty());

    EXPECT_FALSE(SshKeyText::readPublicKeys(ed + "\n# next\n" + keygenKey("rsa-1024")->line + "\n" + p256, keys, reason));
    EXPECT_EQ(reason, std::string("line 3: ") + SHORT_RSA);
}

// The comment names the key for people and is kept in printable ASCII, one
// blank between the kept line's words whatever stood between them.
TEST(SshKeyText, TheCommentIsKeptInPrintableAscii)
{
    skipWithoutKeygen();
    const std::string line = keygenKey("ed25519")->line;
    const std::string type = line.substr(0, line.find(' '));
    const std::string base64 = base64Of(line);
    SshKeyText::Facts facts;
    std::string reason;
    ASSERT_TRUE(SshKeyText::readPublicKey(type + " \t" + base64 + "  caf\xC3\xA9 \x01x \r\n", facts, reason)) << reason;
    EXPECT_EQ(facts.comment, "caf__ _x");
    EXPECT_EQ(facts.line, type + " " + base64 + " caf__ _x");

    ASSERT_TRUE(SshKeyText::readPublicKey(type + " " + base64, facts, reason)) << reason;
    EXPECT_EQ(facts.comment, "");
    EXPECT_EQ(facts.line, type + " " + base64);
    EXPECT_EQ(facts.fingerprint, keygenKey("ed25519")->fingerprint);
}

}  // namespace
}  // namespace orva3::sshkey
