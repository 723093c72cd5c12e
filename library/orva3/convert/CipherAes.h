#pragma once
// The AES block cipher of FIPS-197 (128, 192 and 256-bit keys) and, around
// it, ECB over byte vectors with a zero-filled last block and never an extra
// one. encrypt/decrypt fix AES-256; decrypt reads the text up to the first
// zero byte. The ECB layer computes the standard key lengths and round
// counts with OpenSSL (constant time); the block layer below is the
// standard's own description, kept for other round counts. No state: every
// operation may run on any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace orva3::convert {

class CipherAes {
public:
    // Block layer. A state is 16 bytes, byte 4c + r being row r, column c.
    static std::uint32_t rotWord(std::uint32_t word);
    static std::uint32_t subWord(std::uint32_t word);
    // Reads 4 * nk key bytes; fills 4 * (nr + 1) schedule words, word i
    // holding schedule bytes 4i..4i+3 in memory order.
    static void expandKey(const unsigned char* key, std::uint32_t* schedule, int nk, int nr);
    static int byteAt(const unsigned char* state, int index);
    static int gfMultiply(int byte, int factor);
    static void subBytes(unsigned char* state);
    static void invSubBytes(unsigned char* state);
    static void shiftRows(unsigned char* state, unsigned char* scratch);
    static void invShiftRows(unsigned char* state, unsigned char* scratch);
    static void mixColumns(unsigned char* state);
    static void invMixColumns(unsigned char* state);
    static void addRoundKey(unsigned char* state, int round, const std::uint32_t* schedule);
    static int encryptBlock(unsigned char* state, const std::uint32_t* schedule, unsigned char* scratch, int nr);
    static int decryptBlock(unsigned char* state, const std::uint32_t* schedule, unsigned char* scratch, int nr);

    // Byte-vector and text layer; nr = nk + roundOffset, at most 14.
    static std::vector<unsigned char> encryptEcb(std::vector<unsigned char> bytes, const unsigned char* key, int nk, int roundOffset);
    static std::vector<unsigned char> decryptEcb(std::vector<unsigned char> bytes, const unsigned char* key, int nk, int roundOffset);
    static std::vector<unsigned char> encryptText(std::string text, const unsigned char* key, int nk, int roundOffset);
    static std::string decryptToText(std::vector<unsigned char> bytes, const unsigned char* key, int nk, int roundOffset);

    // AES-256 with a 32-byte key.
    static std::vector<unsigned char> encrypt(std::string text, const unsigned char* key);
    static std::string decrypt(std::vector<unsigned char> bytes, const unsigned char* key);
};

}  // namespace orva3::convert
