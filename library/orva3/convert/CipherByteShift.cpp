#include "orva3/convert/CipherByteShift.h"

#include <utility>

namespace orva3::convert {

int CipherByteShift::shiftByte(int byte, std::int32_t value) {
    // Unsigned arithmetic: any value, INT_MIN and INT_MAX included, wraps
    // instead of overflowing; the low eight bits are what callers keep.
    std::uint32_t sum = static_cast<std::uint32_t>(byte) + static_cast<std::uint32_t>(value);
    if (sum >= 255) sum -= 256;
    return static_cast<int>(sum);
}

std::vector<unsigned char> CipherByteShift::shift(std::vector<unsigned char> bytes, std::int32_t value) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(shiftByte(b, value) & 0xFF);
    return bytes;
}

std::vector<unsigned char> CipherByteShift::unshift(std::vector<unsigned char> bytes, std::int32_t value) {
    // Negated without overflow; INT_MIN stays INT_MIN, which is 0 modulo 256.
    const auto negated = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
    return shift(std::move(bytes), negated);
}

}  // namespace orva3::convert
