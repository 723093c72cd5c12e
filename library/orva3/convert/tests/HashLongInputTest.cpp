// Inputs past 4 GiB in one call: the lengths must not be cut to 32 bits.
// The bytes are zero pages mapped read-only, so nothing of that size is
// allocated; the expected digests were worked out once with Python's hashlib.
#include <gtest/gtest.h>
#include <sys/mman.h>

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
        void* mapped = mmap(nullptr, LONG_LENGTH, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        zeros = mapped == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(mapped);
    }
    static void TearDownTestSuite() {
        if (zeros != nullptr) munmap(const_cast<unsigned char*>(zeros), LONG_LENGTH);
        zeros = nullptr;
    }
    void SetUp() override {
#ifdef ORVA_LONG_INPUTS_IN_ORDINARY_BUILD
        // Minutes of hashing zero pages under the sanitizers, which find
        // nothing here that the short inputs do not show: the ordinary build
        // runs these in the same CI run.
        GTEST_SKIP() << "run by the ordinary build";
#endif
        if (zeros == nullptr) GTEST_SKIP() << "no address space for a 4 GiB mapping";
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
