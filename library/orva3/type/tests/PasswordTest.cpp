/*
 * Checks how a password is turned into a stored Base64 text and back, and how the key file behind
 * this is loaded. Encoding enciphers a digest of the object's origin, the time and the password
 * under one of 201 keys; decoding checks the digest and the length before it gives back the
 * password and the time. The key table is shared by all objects, so the fixture loads the shipped
 * key file before each test and restores it afterwards. Some tests build stored forms by hand, so
 * that the layout is checked apart from the encoder. Bad input and a bad key file must end in
 * empty results, not exceptions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orva3/UtilityDateTime.h"
#include "orva3/convert/CipherAes.h"
#include "orva3/convert/CodecBase64.h"
#include "orva3/convert/HashSha1.h"
#include "orva3/type/DateTime.h"
#include "orva3/type/Password.h"

using orva3::UtilityDateTime;
using orva3::type::DateTime;
using orva3::type::Password;

namespace {

const char* const KEY_VARIABLE = "ORVA_KEY_FILE";
// ORVA_SOURCE_DIR must be defined by the build as a string literal, so the path does not depend on
// the working directory.
const std::string SHIPPED_KEY_FILE = std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/OrvaPasswordKey.txt";

// Reads the origin straight from the key file, independently of the class under test. Returns an
// empty string if the file cannot be opened or has no origin line.
std::string shippedOrigin()
{
    std::ifstream in(SHIPPED_KEY_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("origin ", 0) == 0) {
            // Skips the 7 characters of "origin " and keeps the hex digits.
            std::string hex = line.substr(7);
            std::string text;
            // Takes two digits per byte, so "41" becomes 'A'. An odd last character is left out,
            // which also drops the carriage return of a CRLF line after an even number of digits.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            return text;
        }
    }
    return std::string();
}

// A stored form built from the documented layout, not through the class:
// r, then the AES-256 cipher of the inner text under key r mod 201, every
// byte shifted by r, all in Base64.
std::string buildStored(int r, const std::string& inner)
{
    const std::map<int, std::string> table = Password::getKeyTable();
    unsigned char key[32] = {};
    // There are 201 keys but r goes up to 254, so larger values wrap: r = 206 uses key 5. at()
    // throws if the key table is not loaded.
    const std::string& text = table.at(r % 201);
    // Copies at most 32 bytes; a shorter key text would leave zeros at the end of the array.
    std::memcpy(key, text.data(), text.size() < 32 ? text.size() : 32);
    // The first byte is r itself, unshifted, because a reader needs it to choose the key and undo
    // the shift.
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(r)};
    for (unsigned char b : orva3::convert::CipherAes::encrypt(inner, key)) {
        // The sum wraps within a byte: 250 with r = 9 gives 259, stored as 3.
        bytes.push_back(static_cast<unsigned char>((b + r) % 256));
    }
    return orva3::convert::CodecBase64::encode(bytes);
}

std::string digestOf(const std::string& origin)
{
    return orva3::convert::HashSha1::toHexString(origin);
}

// Uses two objects so that only the stored text passes between them; anything the encoder
// remembers cannot help the decoder.
std::string roundTrip(const std::string& plain)
{
    Password encoder;
    encoder.encode(plain);
    Password decoder;
    decoder.setStored(encoder.getStored());
    return decoder.decode();
}

// Fixture that keeps the key table, which is static state, the same at the start of each test. A
// test that switches the key file needs no cleanup of its own.
class PasswordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // ctest names the shipped key file; run by hand, take it too.
        setenv(KEY_VARIABLE, SHIPPED_KEY_FILE.c_str(), 0);
    }

    // A fatal check here skips the test body, so a missing key file is reported once and not as a
    // row of decoding failures.
    void SetUp() override { ASSERT_TRUE(Password::initialize()); }

    // Points the key file elsewhere for one test and back afterwards.
    void useKeyFile(const std::string& path)
    {
        // The variable must be set before initialize(), which picks up the path from it. The
        // result is dropped because some tests switch to a bad file on purpose; they call
        // initialize() again to check it.
        setenv(KEY_VARIABLE, path.c_str(), 1);
        Password::initialize();
    }

    void TearDown() override
    {
        // Overwrites whatever a test left, including an unset variable, and then reloads, so that
        // the next test does not see the changed keys.
        setenv(KEY_VARIABLE, SHIPPED_KEY_FILE.c_str(), 1);
        Password::setKeyFile("");
        Password::initialize();
    }

    std::string writeFile(const std::string& name, const std::string& content)
    {
        // TempDir() already ends with a path separator.
        std::string path = ::testing::TempDir() + name;
        // Binary mode keeps line ends exactly as given. The temporary stream is closed at the end
        // of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

}  // namespace

TEST_F(PasswordTest, FreshObjectDecodesToEmptyWithClearedDateTime)
{
    Password password;
    EXPECT_EQ(password.getStored(), "");
    EXPECT_EQ(password.decode(), "");
    const DateTime& time = password.getDateTime();
    EXPECT_EQ(time.getYear(), 0);
    EXPECT_EQ(time.getMonth(), 0);
    EXPECT_EQ(time.getMillisecond(), 0);
}

TEST_F(PasswordTest, EncodedTextsComeBack)
{
    EXPECT_EQ(roundTrip(""), "");
    const std::string digest(64, 'a');
    EXPECT_EQ(roundTrip(digest), digest);
    EXPECT_EQ(roundTrip("\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68"), "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68");

    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failing length can be reproduced.
    std::mt19937 random(7);
    // Starts at 1 because a zero byte would cut the decoded text short.
    std::uniform_int_distribution<int> byte(1, 255);
    // The digest and time take 63 bytes before the text, so these lengths give 64 to 163 bytes.
    // That covers both full and partly filled 16-byte cipher blocks: lengths 1 and 17 fill theirs
    // exactly.
    for (int length = 1; length <= 100; ++length) {
        std::string plain;
        for (int i = 0; i < length; ++i) {
            plain.push_back(static_cast<char>(byte(random)));
        }
        EXPECT_EQ(roundTrip(plain), plain) << length;
    }
}

TEST_F(PasswordTest, ZeroByteCutsTheText)
{
    // The explicit length 7 keeps the zero byte and what follows it; without it the string would
    // already end at "abc".
    EXPECT_EQ(roundTrip(std::string("abc\0def", 7)), "abc");
}

TEST_F(PasswordTest, StoredLengths)
{
    Password password;
    password.encode(std::string(64, '0'));
    // 40 digest characters, 23 for the time and 64 of text make 127 bytes, padded to 128 by the
    // cipher. With the leading r that is 129 bytes, or 43 groups of three, so Base64 gives 172
    // characters and needs no '='.
    EXPECT_EQ(password.getStored().size(), 172u);
    EXPECT_EQ(password.getStored().find('='), std::string::npos);
    password.encode("");
    EXPECT_EQ(password.getStored().size(), 88u);
}

TEST_F(PasswordTest, TwoEncodingsDifferAndBothDecode)
{
    Password first;
    first.encode("secret");
    // Wait for the next millisecond: the time of encoding is enciphered too.
    const DateTime started = UtilityDateTime::now();
    while (UtilityDateTime::diffMilliseconds(started, UtilityDateTime::now()) < 1) {
    }
    Password second;
    second.encode("secret");
    // Different r values already differ in the first byte. If both draws give the same r, the key
    // and shift are equal too, and only the differing time keeps the two forms apart.
    EXPECT_NE(first.getStored(), second.getStored());
    EXPECT_EQ(first.decode(), "secret");
    EXPECT_EQ(second.decode(), "secret");
}

TEST_F(PasswordTest, DecodeFindsTheTimeOfEncoding)
{
    // The readings on either side bound the time that encode() puts into the form, so no fixed
    // delay is assumed.
    const DateTime before = UtilityDateTime::now();
    Password password;
    password.encode("x");
    const DateTime after = UtilityDateTime::now();
    ASSERT_EQ(password.decode(), "x");
    const DateTime& found = password.getDateTime();
    EXPECT_GE(UtilityDateTime::diffMilliseconds(before, found), 0);
    EXPECT_GE(UtilityDateTime::diffMilliseconds(found, after), 0);
    // The enciphered time is text without a day of week, so decoding has nothing to restore it
    // from.
    EXPECT_EQ(found.getDayOfWeek(), 0);
}

TEST_F(PasswordTest, StoredFormNeedsTheSameOrigin)
{
    Password maker;
    maker.encode("pw");

    Password other;
    // Only the stored text is handed over. It decodes because both fresh objects carry the same
    // origin.
    other.setStored(maker.getStored());
    EXPECT_EQ(other.decode(), "pw");

    Password copy(other);
    EXPECT_EQ(copy.decode(), "pw");

    // Clearing empties the origin as well: its digest no longer matches.
    Password cleared;
    // clear() must come first, since it would also wipe a stored form set before it.
    cleared.clear();
    cleared.setStored(maker.getStored());
    // setStored() takes the form without judging it; the refusal comes only in decode().
    EXPECT_EQ(cleared.getStored(), maker.getStored());
    EXPECT_EQ(cleared.decode(), "");

    // A cleared object marks its own forms with the empty origin; a fresh one
    // refuses them, and assignment of a fresh object brings the origin back.
    cleared.encode("pw");
    EXPECT_EQ(cleared.decode(), "pw");
    other.setStored(cleared.getStored());
    EXPECT_EQ(other.decode(), "");
    // The copy takes the origin along with the stored form, otherwise it could not read it.
    Password copyOfCleared = cleared;
    EXPECT_EQ(copyOfCleared.decode(), "pw");
    cleared = Password();
    cleared.setStored(maker.getStored());
    EXPECT_EQ(cleared.decode(), "pw");
}

TEST_F(PasswordTest, ClearKeepsTheDateTime)
{
    Password password;
    password.encode("x");
    // Decoding fills in the date, so it has to run before the year is noted.
    ASSERT_EQ(password.decode(), "x");
    const int year = password.getDateTime().getYear();
    password.clear();
    EXPECT_EQ(password.getStored(), "");
    EXPECT_EQ(password.getDateTime().getYear(), year);
}

TEST_F(PasswordTest, RandomByteNeverReaches255)
{
    // The upper bound of randInt() is exclusive. If 255 were one of 256 equally likely results,
    // 2000 draws would miss it only about once in 2500 runs.
    for (int i = 0; i < 2000; ++i) {
        int r = Password::randInt(0, 255);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 254);
    }
    for (int i = 0; i < 200; ++i) {
        Password password;
        password.encode("x");
        std::vector<unsigned char> bytes = orva3::convert::CodecBase64::decode(password.getStored());
        ASSERT_FALSE(bytes.empty());
        // The first decoded byte is the r that encode() drew, so this checks the range where it is
        // used.
        ASSERT_NE(bytes[0], 255);
    }
}

TEST_F(PasswordTest, KeyTableHas201PrintableKeysInKeyOrder)
{
    const std::map<int, std::string> table = Password::getKeyTable();
    ASSERT_EQ(table.size(), 201u);
    int expectedKey = 0;
    // A map is walked in ascending key order, so counting along proves that the keys run from 0 to
    // 200 without a gap.
    for (const auto& [key, text] : table) {
        EXPECT_EQ(key, expectedKey++);
        ASSERT_EQ(text.size(), 32u);
        for (char c : text) {
            // Where char is signed, bytes from 0x80 up are negative and fail this check; where it
            // is unsigned, they fail the next one.
            EXPECT_GE(c, 0x20);
            EXPECT_LE(c, 0x7E);
        }
    }
    EXPECT_NE(table.at(0), table.at(200));
}

TEST_F(PasswordTest, FormsBuiltFromTheLayoutDecode)
{
    // 40 digest characters and 23 for the time: the password starts at offset 63.
    const std::string head = digestOf(shippedOrigin()) + "2024/02/29 23:59:58.123";
    // r and r + 201 share a key but not the shift.
    for (int r : {0, 5, 200, 201, 206, 254}) {
        Password password;
        // The chosen r values cover no shift (0), the last key (200), the wrap back to key 0
        // (201), key 5 under two shifts (5 and 206) and the largest r, 254, with key 53.
        password.setStored(buildStored(r, head + "plain"));
        EXPECT_EQ(password.decode(), "plain") << r;
        EXPECT_EQ(password.getDateTime().getYear(), 2024);
        EXPECT_EQ(password.getDateTime().getDay(), 29);
        EXPECT_EQ(password.getDateTime().getMillisecond(), 123);
    }
}

TEST_F(PasswordTest, ShortStoredFormIsRefusedUntouched)
{
    Password password;
    password.encode("x");
    ASSERT_EQ(password.decode(), "x");
    // Noted after a successful decode, so the checks below can show that a refused form leaves the
    // earlier time in place.
    const int millisecond = password.getDateTime().getMillisecond();
    const int second = password.getDateTime().getSecond();
    // 62 Base64 characters hold at most 46 bytes, too few for r and the 64 cipher bytes that the
    // digest and time alone take up.
    password.setStored(password.getStored().substr(0, 62));
    EXPECT_EQ(password.decode(), "");
    EXPECT_EQ(password.getDateTime().getMillisecond(), millisecond);
    EXPECT_EQ(password.getDateTime().getSecond(), second);
}

TEST_F(PasswordTest, DamagedStoredFormsAnswerEmptyAndNeverThrow)
{
    Password real;
    real.encode(std::string(64, 'f'));
    // ECB enciphers each block alone: a change inside the first blocks
    // spoils the origin mark.
    std::string flipped = real.getStored();
    // Always changes the character, whatever it was. Character 10 carries bits of bytes 7 and 8,
    // which lie in the first cipher block behind r, and that block holds the start of the digest.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';

    Password cleared;
    cleared.clear();
    const std::string emptyOriginDigest = digestOf("");

    // The entries fail at successive stages: Base64, deciphering, the digest, and the length after
    // it. The one with the right mark and a bare date has 40 + 10 = 50 bytes, enough for the
    // digest but short of 63.
    const std::string damaged[] = {
        std::string(63, '='),                                       // decodes to no byte
        std::string(70, '!'),                                       // not Base64 at all
        std::string(64, 'A'),                                       // zeros
        real.getStored().substr(0, 64),                             // cut short
        flipped,                                                    // mark spoilt
        buildStored(3, "short"),                                    // deciphers to < 40 bytes
        buildStored(9, digestOf(shippedOrigin()) + "2024/01/01"),   // right mark, < 63 bytes
        buildStored(9, digestOf("other origin") + "2024/01/01 00:00:00.000x"),
    };
    for (const std::string& stored : damaged) {
        Password password;
        password.setStored(stored);
        // A start value other than the expected one, so the check passes only if decode() really
        // returned an empty text.
        std::string result = "unset";
        EXPECT_NO_THROW(result = password.decode()) << stored;
        EXPECT_EQ(result, "") << stored;
    }
    // The same holds for an object with the empty origin.
    cleared.setStored(buildStored(9, emptyOriginDigest + "2024"));
    EXPECT_NO_THROW(EXPECT_EQ(cleared.decode(), ""));
}

TEST_F(PasswordTest, MissingOrDamagedKeyFileFailsSafely)
{
    Password made;
    made.encode("pw");
    // Made while the shipped keys are loaded, as later no form can be encoded under the bad files.
    const std::string goodForm = made.getStored();

    std::string validKeys;
    for (int i = 0; i < 201; ++i) {
        // Each key is 64 hex digits, 32 bytes of 0x44, which is printable. With its newline a line
        // has 65 characters, so substr(65) below drops exactly one key and leaves 200.
        validKeys += std::string(64, '4') + "\n";
    }
    const std::string origin = "origin " + std::string(36, '4') + "\n";
    // Each file breaks one rule: presence, the origin line, the key count (one too few, one too
    // many), valid hex digits and printable key bytes. Replacing the first two characters spoils
    // just the first byte of the first key.
    const std::pair<std::string, std::string> files[] = {
        {"orva_missing_key_file.txt", ""},
        {"orva_key_no_origin.txt", validKeys},
        {"orva_key_200_keys.txt", origin + validKeys.substr(65)},
        {"orva_key_202_keys.txt", origin + validKeys + std::string(64, '4') + "\n"},
        {"orva_key_bad_hex.txt", origin + "zz" + validKeys.substr(2)},
        {"orva_key_not_printable.txt", origin + "00" + validKeys.substr(2)},
    };
    for (const auto& [name, content] : files) {
        std::string path = ::testing::TempDir() + name;
        if (content.empty()) {
            // Empty content stands for a file that must not exist, so one left by an earlier run
            // is removed.
            std::remove(path.c_str());
        } else {
            path = writeFile(name, content);
        }
        useKeyFile(path);
        EXPECT_FALSE(Password::initialize()) << name;
        // A failed load also drops the keys loaded before; the class does not carry on with the
        // old table.
        EXPECT_TRUE(Password::getKeyTable().empty()) << name;

        Password password;
        password.encode("pw");
        // Without keys encode() leaves the stored form empty, so a caller can tell failure from
        // success by getStored().
        EXPECT_EQ(password.getStored(), "") << name;
        password.setStored(goodForm);
        EXPECT_EQ(password.decode(), "") << name;
    }

    // A well-formed file with other values loads, and refuses our forms.
    useKeyFile(writeFile("orva_key_other.txt", "# other\r\n" + origin + validKeys));
    // The comment line and its CRLF ending are accepted alongside plain newlines.
    EXPECT_TRUE(Password::initialize());
    Password password;
    password.setStored(goodForm);
    EXPECT_EQ(password.decode(), "");
    password.encode("pw");
    EXPECT_EQ(password.decode(), "pw");
}

TEST_F(PasswordTest, KeyFileNamedByTheProgramWhenTheVariableIsUnset)
{
    // The variable must go first, or the path set by the program would not be what is tested.
    unsetenv(KEY_VARIABLE);
    Password::setKeyFile("");
    EXPECT_FALSE(Password::initialize());

    // The program names it in its own (Win32) form.
    std::string win32Path = "C:" + SHIPPED_KEY_FILE;
    // Turns each slash into a backslash, so /a/b becomes C:\a\b. The class has to map this back to
    // the host's own path.
    for (char& c : win32Path) {
        if (c == '/') {
            c = '\\';
        }
    }
    Password::setKeyFile(win32Path);
    // No initialize() call comes before this: asking for the table loads the file on demand.
    EXPECT_EQ(Password::getKeyTable().size(), 201u);
    Password password;
    password.encode("pw");
    EXPECT_EQ(password.decode(), "pw");
}

TEST_F(PasswordTest, FirstUseFromManyThreadsLoadsOnce)
{
    // Forget the loaded keys: the threads below race to read the file.
    Password::setKeyFile("");
    // One int per thread. Separate elements may be written at the same time without a lock, which
    // would not hold for the packed bits of a vector<bool>.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the vector is
        // captured by reference and must outlive the threads.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 20; ++i) {
                const std::string plain = "user" + std::to_string(t) + "-" + std::to_string(i);
                if (roundTrip(plain) != plain) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining comes before the counts are read, so the threads' writes are finished and
        // visible here.
        thread.join();
    }
    for (std::size_t t = 0; t < failures.size(); ++t) {
        EXPECT_EQ(failures[t], 0) << t;
    }
}

TEST_F(PasswordTest, TextFormIsTheRoots)
{
    Password password;
    EXPECT_EQ(password.getClassName(), "orva3::type::Password");
    // The text names the class and method only; neither the stored form nor the password shows up
    // in it.
    EXPECT_EQ(password.toString("", "", "", ""), "orva3::type::Password::toString()");
}

TEST_F(PasswordTest, MadeKeyFilesReadAndDifferFromEachOtherAndTheShippedOne)
{
    const std::string first = Password::makeKeyFileText();
    const std::string second = Password::makeKeyFileText();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);

    useKeyFile(writeFile("made_key_1.txt", first));
    ASSERT_EQ(Password::getKeyTable().size(), 201u);
    // A copy of the table, kept for comparison because the next switch of the key file replaces
    // the shared one.
    const std::map<int, std::string> firstTable = Password::getKeyTable();
    Password password;
    password.encode("pw");
    EXPECT_EQ(password.decode(), "pw");

    // A form made under one key file reads under no other.
    useKeyFile(SHIPPED_KEY_FILE);
    EXPECT_NE(firstTable, Password::getKeyTable());
    Password other;
    // The object holds just the stored text while the keys are static, so the same object can be
    // tried again after the next switch.
    other.setStored(password.getStored());
    EXPECT_EQ(other.decode(), "");
    useKeyFile(writeFile("made_key_2.txt", second));
    EXPECT_EQ(other.decode(), "");
}
