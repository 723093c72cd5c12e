#pragma once
// SHA-256 (FIPS 180). One object serves one digest: construct it, call
// toHexString once. Logins and the account pages hash passwords with it.
// Not shared between threads.
#include <cstdint>
#include <string>

#include "orva3/Object.h"

namespace orva3::convert {

class HashSha256 : public Object {
public:
    HashSha256();
    ~HashSha256() override;

    // Feeds bytes, any length (the bit count is kept in 64 bits); pieces fed
    // one after another digest as the joined bytes.
    void update(const unsigned char* data, std::uint64_t length);
    // Pads, compresses and writes the 32 digest bytes. The object is spent:
    // feeding or finishing it again gives no meaningful digest.
    void finish(unsigned char* digest);
    // 64 lower-case hex digits of the digest of the text's bytes.
    std::string toHexString(const std::string& text);

protected:
    // One compression of the (already expanded) block words into the state.
    void transform();

private:
    void expand();

    std::uint32_t state_[8];
    std::uint32_t words_[64];
    std::uint32_t position_;  // byte position in the block begun, 0 to 63
    std::uint32_t bitsLow_;
    std::uint32_t bitsHigh_;
};

}  // namespace orva3::convert
