// Inputs past 4 GiB in one call: the lengths must not be cut to 32 bits.
// The bytes are one small zero-filled memory file mapped over and over, so
// that nothing of that size is allocated (a kernel may give every page of a
// plain anonymous mapping memory of its own when it is read, and two such
// tests side by side were seen killed for want of memory); the expected
// digests were worked out once with Python's hashlib.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "orva3/convert/HashSha1.h"
#include "orva3/convert/HashSha256.h"

using orva3::convert::HashSha1;
using orva3::convert::HashSha1Context;
using orva3::convert::HashSha256;

namespace {

// 4 GiB and three bytes: a 32-bit length would read as 3.
constexpr std::uint64_t LONG_LENGTH = (std::uint64_t{1} << 32) + 3;
// The memory file's size: each mapping of it is one piece of the input.
constexpr std::uint64_t PIECE = std::uint64_t{4} << 20;
constexpr std::uint64_t MAPPED = (LONG_LENGTH + PIECE - 1) / PIECE * PIECE;

// LONG_LENGTH zero bytes, readable, backed by one PIECE of memory; null
// when the address space or the memory file is not to be had.
const unsigned char* mapZeros() {
    void* reserved = mmap(nullptr, MAPPED, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    auto* base = static_cast<unsigned char*>(reserved);
    const int file = memfd_create("zeros", MFD_CLOEXEC);
    bool mapped = file >= 0 && ftruncate(file, static_cast<off_t>(PIECE)) == 0;
    for (std::uint64_t at = 0; mapped && at < MAPPED; at += PIECE)
        mapped = mmap(base + at, PIECE, PROT_READ, MAP_SHARED | MAP_FIXED, file, 0) != MAP_FAILED;
    if (file >= 0) close(file);
    if (!mapped) {
        munmap(base, MAPPED);
        return nullptr;
    }
    return base;
}

std::string hex(const unsigned char* bytes, int count) {
    std::string out;
    char pair[3];
    for (int i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

class HashLongInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef ORVA_LONG_INPUTS_IN_ORDINARY_BUILD
        return;
#endif
        zeros = mapZeros();
    }
    static void TearDownTestSuite() {
        if (zeros != nullptr) munmap(const_cast<unsigned char*>(zeros), MAPPED);
        zeros = nullptr;
    }
    void SetUp() override {
#ifdef ORVA_LONG_INPUTS_IN_ORDINARY_BUILD
        // Minutes of hashing zero pages under the sanitizers, which find
        // nothing here that the short inputs do not show: the ordinary build
        // runs these in the same CI run.
        GTEST_SKIP() << "run by the ordinary build";
#endif
        if (zeros == nullptr) GTEST_SKIP() << "no address space or memory file for a 4 GiB mapping";
    }

    static const unsigned char* zeros;
};

const unsigned char* HashLongInput::zeros = nullptr;

}  // namespace

TEST_F(HashLongInput, Sha256CountsEveryByteOfOneCall) {
    HashSha256 hash;
    hash.update(zeros, LONG_LENGTH);
    unsigned char digest[32];
    hash.finish(digest);
    EXPECT_EQ(hex(digest, 32), "930fa067940ff8d9f427e3a116b7598503c70ce7380d66ff65f8de33d558f7f3");
}

TEST_F(HashLongInput, Sha1CountsEveryByteOfOneCall) {
    HashSha1Context context;
    HashSha1::init(context);
    HashSha1::update(context, zeros, LONG_LENGTH);
    unsigned char digest[20];
    HashSha1::finish(context, digest);
    EXPECT_EQ(hex(digest, 20), "c2a34e434ebc0e21d10d44c2c778b2dc631c16db");
}
