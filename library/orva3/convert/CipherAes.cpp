/*
 * Encrypts and decrypts byte vectors and text with AES, each 16-byte block on its own. The text
 * calls convert to bytes and go through encryptEcb or decryptEcb into one shared template, which
 * chooses the path. Standard pairs of key length and round count go to OpenSSL; other pairs that
 * fit the schedule buffer run expandKey once and then the block code here for each block. Failures
 * and refused sizes come back as an empty vector, which a caller cannot tell from the result for
 * empty input.
 */
#include "orva3/convert/CipherAes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <utility>

namespace orva3::convert {

namespace {

// Indexed by the byte to be replaced. Both subBytes and subWord look up here, so a changed entry
// alters the key schedule as well as the encrypted state.
const unsigned char SBOX[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// Undoes SBOX entry by entry: SBOX[0x00] is 0x63 and INV_SBOX[0x63] is 0x00. The two tables must
// stay inverse to each other, or decryptBlock no longer reverses encryptBlock.
const unsigned char INV_SBOX[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d,
};

// Rcon[1] to Rcon[10]; index 0 unused.
const unsigned char RCON[11] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
constexpr int RCON_LAST = 10;

// Rcon[j] is x^(j-1) in GF(2^8). The table holds the ten that the standard
// key lengths and round counts use; a schedule with more rounds than its key
// length has in the standard (Nk 4 with 11-14 rounds, Nk 5 with 13-14) goes
// on doubling past the table's end instead of reading past it.
unsigned char roundConstant(int j) {
    if (j <= RCON_LAST) return RCON[j];
    int value = RCON[RCON_LAST];
    // For j = 11 one doubling takes 0x36 to 0x6c. gfMultiply keeps its product within eight bits,
    // so the cast below loses nothing.
    for (int k = RCON_LAST; k < j; ++k) value = CipherAes::gfMultiply(value, 2);
    return static_cast<unsigned char>(value);
}

// The ECB layer's schedule buffer: 4 * (14 + 1) words, AES-256's.
constexpr int MAX_ROUNDS = 14;
constexpr int SCHEDULE_WORDS = 4 * (MAX_ROUNDS + 1);

// Schedule words hold their four bytes in memory order, so words and bytes
// convert by copying, whatever the machine's byte order.
inline std::uint32_t wordOf(const unsigned char* bytes) {
    std::uint32_t word;
    // Copying also works for key bytes at any alignment, which reading through a cast pointer
    // would not.
    std::memcpy(&word, bytes, 4);
    return word;
}

inline void bytesOf(std::uint32_t word, unsigned char* bytes) { std::memcpy(bytes, &word, 4); }

// Nk and Nr that the fixed-size schedule buffer can hold; anything else
// would write past it.
bool roundsFit(int nk, int nr) { return nk >= 4 && nk <= 8 && nr >= 1 && nr <= MAX_ROUNDS; }

// The standard key lengths with their standard round counts: OpenSSL's
// AES, constant-time (AES-NI or bit-sliced), never a table look-up whose
// timing leaks the key through the cache.
const EVP_CIPHER* standardCipher(int nk, int roundOffset) {
    // An offset of 6 gives 10, 12 and 14 rounds for Nk 4, 6 and 8. Nk 5 and 7 end at the null
    // below and so use the block code.
    if (roundOffset != 6) return nullptr;
    if (nk == 4) return EVP_aes_128_ecb();
    if (nk == 6) return EVP_aes_192_ecb();
    if (nk == 8) return EVP_aes_256_ecb();
    return nullptr;
}

// Lets unique_ptr release the context on both the failure and the success return of evpEcb.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// ECB without padding over the zero-filled blocks; empty on failure.
std::vector<unsigned char> evpEcb(const EVP_CIPHER* cipher, bool encrypt, const std::vector<unsigned char>& bytes,
                                  const unsigned char* key) {
    std::vector<unsigned char> in = bytes;
    // Rounds up to whole blocks: 17 bytes become (17 + 15) / 16 * 16 = 32, while 16 stay 16.
    in.resize((bytes.size() + 15) / 16 * 16, 0);
    // One spare block, since an EVP update may in general write up to a block more than it was
    // given.
    std::vector<unsigned char> out(in.size() + 16);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int last = 0;
    // The chain stops at the first call that fails, and its order matters: padding is turned off
    // after the cipher is set and before any data goes in. With padding left on, encryption would
    // add a block and decryption would look for padding bytes that the data does not carry.
    const bool done = context && EVP_CipherInit_ex(context.get(), cipher, nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
                      EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                      EVP_CipherUpdate(context.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) == 1 &&
                      EVP_CipherFinal_ex(context.get(), out.data() + written, &last) == 1;
    // When encrypting, this copy holds the plain text, so it is wiped before its memory is
    // released. A plain memset here could be optimised away.
    OPENSSL_cleanse(in.data(), in.size());
    if (!done) {
        // A decryption that fails partway may already have written plain text here.
        OPENSSL_cleanse(out.data(), out.size());
        return std::vector<unsigned char>();
    }
    // With whole blocks in and padding off, the final call adds nothing, so this cuts off the
    // spare block.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// Block is encryptBlock or decryptBlock, fixed at compile time, so both directions share the size
// checks, the splitting and the zero filling. The result is whole blocks: 20 bytes in give 32 out.
template <int (*Block)(unsigned char*, const std::uint32_t*, unsigned char*, int)>
std::vector<unsigned char> ecb(const std::vector<unsigned char>& bytes, const unsigned char* key, int nk, int roundOffset) {
    std::vector<unsigned char> out;
    const int nr = nk + roundOffset;
    // Empty input returns before the key is read. The sum is what is checked, not the offset: Nk 8
    // with offset 7 gives 15 rounds and an empty result, while Nk 4 with offset 7 gives 11 and
    // goes on.
    if (bytes.empty() || !roundsFit(nk, nr)) return out;
    if (const EVP_CIPHER* cipher = standardCipher(nk, roundOffset))
        return evpEcb(cipher, Block == &CipherAes::encryptBlock, bytes, key);
    // Round counts outside the standard exist only in this layer's own
    // block code.
    std::uint32_t schedule[SCHEDULE_WORDS];
    // One expansion serves all blocks of the call, and decryption reads the same schedule from its
    // end.
    CipherAes::expandKey(key, schedule, nk, nr);
    unsigned char block[16];
    unsigned char scratch[16];
    out.reserve((bytes.size() + 15) / 16 * 16);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        // Clearing the block first supplies the filling: with 20 bytes, the second pass copies 4
        // and leaves 12 zeros.
        std::memset(block, 0, sizeof block);
        const std::size_t count = bytes.size() - offset < 16 ? bytes.size() - offset : 16;
        std::memcpy(block, bytes.data() + offset, count);
        Block(block, schedule, scratch, nr);
        out.insert(out.end(), block, block + 16);
    }
    return out;
}

}  // namespace

// Moves each byte one place towards the front in memory order and the first to the end: 01 02 03
// 04 becomes 02 03 04 01. A shift of the whole word would turn the wrong way on one of the two
// byte orders.
std::uint32_t CipherAes::rotWord(std::uint32_t word) {
    unsigned char b[4];
    bytesOf(word, b);
    const unsigned char rotated[4] = {b[1], b[2], b[3], b[0]};
    return wordOf(rotated);
}

std::uint32_t CipherAes::subWord(std::uint32_t word) {
    unsigned char b[4];
    bytesOf(word, b);
    for (unsigned char& x : b) x = SBOX[x];
    return wordOf(b);
}

// Works strictly forward, because each new word needs the one before it and the one nk places
// back. The first nk words are the key itself: nk 4 with 10 rounds gives 44 words, 4 of them
// copied and 40 derived.
void CipherAes::expandKey(const unsigned char* key, std::uint32_t* schedule, int nk, int nr) {
    for (int i = 0; i < nk; ++i) schedule[i] = wordOf(key + 4 * i);
    const int total = 4 * (nr + 1);
    for (int i = nk; i < total; ++i) {
        std::uint32_t temp = schedule[i - 1];
        // True for the first word of each group of nk: with nk 4, i = 8 takes roundConstant(2).
        // The constant goes into the byte that is first in memory.
        if (i % nk == 0) {
            const unsigned char rcon[4] = {roundConstant(i / nk), 0, 0, 0};
            temp = subWord(rotWord(temp)) ^ wordOf(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Longer keys get this extra substitution inside each group, without rotation or
            // constant: with nk 8, at i = 12, 20, 28 and so on.
            temp = subWord(temp);
        }
        schedule[i] = schedule[i - nk] ^ temp;
    }
}

int CipherAes::byteAt(const unsigned char* state, int index) { return state[index]; }

// Multiplies in GF(2^8), taking the low four bits of factor from the highest down: double the
// product, reduce it, then XOR in byte if the bit is set. Higher bits of factor are ignored, so
// the small constant belongs there and the state byte in the first argument. For 0x80 times 3, bit
// 2 gives 0x80; bit 1 doubles that to 0x100, reduces it to 0x1b and XORs in 0x80, giving 0x9b.
int CipherAes::gfMultiply(int byte, int factor) {
    int product = 0;
    for (int bit = 8; bit >= 1; bit >>= 1) {
        product <<= 1;
        // 0x1B is what x^8 leaves under the AES polynomial; the mask drops the carried bit itself.
        if (product & 0x100) product = (product ^ 0x1B) & 0xFF;
        if (factor & bit) product ^= byte;
    }
    return product;
}

void CipherAes::subBytes(unsigned char* state) {
    for (int i = 0; i < 16; ++i) state[i] = SBOX[state[i]];
}

void CipherAes::invSubBytes(unsigned char* state) {
    for (int i = 0; i < 16; ++i) state[i] = INV_SBOX[state[i]];
}

// Row r moves r columns to the left and row 0 stays. The copy is needed because old values would
// be overwritten before they are read. For row 1, column 3, the source column is (3 + 1) % 4 = 0,
// so state[13] comes from scratch[1].
void CipherAes::shiftRows(unsigned char* state, unsigned char* scratch) {
    std::memcpy(scratch, state, 16);
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) state[4 * c + r] = scratch[4 * ((c + r) % 4) + r];
    }
}

// The same indices with source and target exchanged: state[1] gets its value back from
// scratch[13].
void CipherAes::invShiftRows(unsigned char* state, unsigned char* scratch) {
    std::memcpy(scratch, state, 16);
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) state[4 * ((c + r) % 4) + r] = scratch[4 * c + r];
    }
}

void CipherAes::mixColumns(unsigned char* state) {
    for (int c = 0; c < 4; ++c) {
        unsigned char* col = state + 4 * c;
        // All four bytes are read before the first is written, since each result depends on the
        // whole column.
        const int s0 = byteAt(col, 0), s1 = byteAt(col, 1), s2 = byteAt(col, 2), s3 = byteAt(col, 3);
        col[0] = static_cast<unsigned char>(gfMultiply(s0, 2) ^ gfMultiply(s1, 3) ^ s2 ^ s3);
        col[1] = static_cast<unsigned char>(s0 ^ gfMultiply(s1, 2) ^ gfMultiply(s2, 3) ^ s3);
        col[2] = static_cast<unsigned char>(s0 ^ s1 ^ gfMultiply(s2, 2) ^ gfMultiply(s3, 3));
        col[3] = static_cast<unsigned char>(gfMultiply(s0, 3) ^ s1 ^ s2 ^ gfMultiply(s3, 2));
    }
}

// Multiplies by the inverse matrix of mixColumns. Its coefficients reach 0x0e, which is why
// gfMultiply has to look at four bits of its factor.
void CipherAes::invMixColumns(unsigned char* state) {
    for (int c = 0; c < 4; ++c) {
        unsigned char* col = state + 4 * c;
        const int s0 = byteAt(col, 0), s1 = byteAt(col, 1), s2 = byteAt(col, 2), s3 = byteAt(col, 3);
        col[0] = static_cast<unsigned char>(gfMultiply(s0, 0x0e) ^ gfMultiply(s1, 0x0b) ^ gfMultiply(s2, 0x0d) ^
                                            gfMultiply(s3, 0x09));
        col[1] = static_cast<unsigned char>(gfMultiply(s0, 0x09) ^ gfMultiply(s1, 0x0e) ^ gfMultiply(s2, 0x0b) ^
                                            gfMultiply(s3, 0x0d));
        col[2] = static_cast<unsigned char>(gfMultiply(s0, 0x0d) ^ gfMultiply(s1, 0x09) ^ gfMultiply(s2, 0x0e) ^
                                            gfMultiply(s3, 0x0b));
        col[3] = static_cast<unsigned char>(gfMultiply(s0, 0x0b) ^ gfMultiply(s1, 0x0d) ^ gfMultiply(s2, 0x09) ^
                                            gfMultiply(s3, 0x0e));
    }
}

// XOR undoes itself, so both directions use this unchanged and differ only in the order of rounds.
// Round 1 takes schedule words 4 to 7, one for each column.
void CipherAes::addRoundKey(unsigned char* state, int round, const std::uint32_t* schedule) {
    for (int c = 0; c < 4; ++c) {
        unsigned char key[4];
        bytesOf(schedule[4 * round + c], key);
        for (int r = 0; r < 4; ++r) state[4 * c + r] ^= key[r];
    }
}

// Works in place on 16 bytes, with 16 more in scratch. The schedule must have been expanded for
// the same nr: nr + 1 round keys are used, one before the first round and one at the end of each
// round.
int CipherAes::encryptBlock(unsigned char* state, const std::uint32_t* schedule, unsigned char* scratch, int nr) {
    addRoundKey(state, 0, schedule);
    for (int round = 1; round < nr; ++round) {
        subBytes(state);
        shiftRows(state, scratch);
        mixColumns(state);
        addRoundKey(state, round, schedule);
    }
    // The last round leaves out mixColumns, and decryptBlock counts on that when it begins without
    // invMixColumns.
    subBytes(state);
    shiftRows(state, scratch);
    addRoundKey(state, nr, schedule);
    return nr;
}

// Takes the steps of encryptBlock from last to first, so a change to the order there has to be
// mirrored here.
int CipherAes::decryptBlock(unsigned char* state, const std::uint32_t* schedule, unsigned char* scratch, int nr) {
    addRoundKey(state, nr, schedule);
    for (int round = nr - 1; round >= 1; --round) {
        invShiftRows(state, scratch);
        invSubBytes(state);
        // Encryption mixes the columns and then adds the key, so the key comes off before the
        // mixing is undone. Swapping the two would call for a differently prepared schedule.
        addRoundKey(state, round, schedule);
        invMixColumns(state);
    }
    invShiftRows(state, scratch);
    invSubBytes(state);
    addRoundKey(state, 0, schedule);
    return nr;
}

std::vector<unsigned char> CipherAes::encryptEcb(std::vector<unsigned char> bytes, const unsigned char* key, int nk,
                                                 int roundOffset) {
    return ecb<&CipherAes::encryptBlock>(bytes, key, nk, roundOffset);
}

std::vector<unsigned char> CipherAes::decryptEcb(std::vector<unsigned char> bytes, const unsigned char* key, int nk,
                                                 int roundOffset) {
    return ecb<&CipherAes::decryptBlock>(bytes, key, nk, roundOffset);
}

std::vector<unsigned char> CipherAes::encryptText(std::string text, const unsigned char* key, int nk, int roundOffset) {
    return encryptEcb(std::vector<unsigned char>(text.begin(), text.end()), key, nk, roundOffset);
}

std::string CipherAes::decryptToText(std::vector<unsigned char> bytes, const unsigned char* key, int nk,
                                     int roundOffset) {
    const std::vector<unsigned char> plain = decryptEcb(std::move(bytes), key, nk, roundOffset);
    std::string text;
    for (unsigned char b : plain) {
        // Drops the zero filling, and also cuts text that contains a zero byte of its own. Text
        // that fills its last block exactly has no filling, and the loop simply runs to the end.
        if (b == 0) break;
        text += static_cast<char>(b);
    }
    return text;
}

std::vector<unsigned char> CipherAes::encrypt(std::string text, const unsigned char* key) {
    // Nk 8 with offset 6 makes 14 rounds, so non-empty text takes the OpenSSL path.
    return encryptText(std::move(text), key, 8, 6);
}

std::string CipherAes::decrypt(std::vector<unsigned char> bytes, const unsigned char* key) {
    return decryptToText(std::move(bytes), key, 8, 6);
}

}  // namespace orva3::convert
