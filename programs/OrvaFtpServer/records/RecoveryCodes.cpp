/*
 * Makes recovery codes from OpenSSL's random bytes and checks a given one against stored digests.
 * make and spend both go through digest, which first reduces a code to its bare letters with
 * plainOf, so a code shown with a dash and one typed without it give the same digest. joined and
 * split carry the digests to and from one line of text. The caller owns the lists, and make and
 * spend change them in place.
 */
#include "RecoveryCodes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

#include "orva3/convert/HashSha256.h"

namespace RecoveryCodes {

namespace {

const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::size_t ALPHABET_SIZE = 32;  // divides 256: no letter likelier
constexpr std::size_t LENGTH = 10;
constexpr std::size_t DIGEST_LENGTH = 64;

// The code's letters alone, in lower case.
std::string plainOf(const std::string& code)
{
    std::string plain;
    for (const char c : code)
        if (c != '-' && c != ' ') plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return plain;
}

bool isDigest(const std::string& text)
{
    return text.size() == DIGEST_LENGTH && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool make(std::vector<std::string>& codes, std::vector<std::string>& digests)
{
    codes.clear();
    digests.clear();
    unsigned char bytes[COUNT * LENGTH];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    for (std::size_t each = 0; each < COUNT; ++each) {
        std::string code;
        // Each letter takes one byte: 200 % 32 is 8, the letter i.
        for (std::size_t letter = 0; letter < LENGTH; ++letter)
            code += ALPHABET[bytes[each * LENGTH + letter] % ALPHABET_SIZE];
        digests.push_back(digest(code));
        codes.push_back(code.substr(0, LENGTH / 2) + "-" + code.substr(LENGTH / 2));
        OPENSSL_cleanse(code.data(), code.size());
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return true;
}

std::string digest(const std::string& code)
{
    std::string plain = plainOf(code);
    const std::string made = orva3::convert::HashSha256().toHexString(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    return made;
}

bool looksLikeCode(const std::string& text)
{
    const std::string plain = plainOf(text);
    return plain.size() == LENGTH && plain.find_first_not_of(ALPHABET) == std::string::npos;
}

bool spend(std::vector<std::string>& digests, const std::string& code)
{
    const std::string given = digest(code);
    // CRYPTO_memcmp needs equal lengths, so sizes are compared first. The loop returns right after
    // erase, which invalidates the iterator.
    for (auto each = digests.begin(); each != digests.end(); ++each)
        if (each->size() == given.size() && CRYPTO_memcmp(each->data(), given.data(), given.size()) == 0) {
            digests.erase(each);
            return true;
        }
    return false;
}

std::string joined(const std::vector<std::string>& digests)
{
    std::string text;
    for (std::size_t each = 0; each < digests.size(); ++each) text += (each == 0 ? "" : ",") + digests[each];
    return text;
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> digests;
    for (std::size_t start = 0; start < text.size();) {
        // With no further comma the end of the text stands in: "ab,cd" gives commas at 2 and 5,
        // and start = 6 ends the loop. Empty pieces are dropped.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) digests.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return digests;
}

bool isList(const std::string& text)
{
    for (const std::string& each : split(text))
        if (!isDigest(each)) return false;
    // split drops the empty piece after a last comma, so that comma has to be looked for here.
    return text.empty() || text.back() != ',';
}

}  // namespace RecoveryCodes
