#pragma once
// Adds a value to every byte modulo 256, or subtracts it. Stateless.
#include <cstdint>
#include <vector>

namespace orva3::convert {

class CipherByteShift {
public:
    // Only the low eight bits of the result count.
    static int shiftByte(int byte, std::int32_t value);
    static std::vector<unsigned char> shift(std::vector<unsigned char> bytes, std::int32_t value);
    static std::vector<unsigned char> unshift(std::vector<unsigned char> bytes, std::int32_t value);
};

}  // namespace orva3::convert
