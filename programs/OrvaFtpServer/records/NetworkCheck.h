#pragma once
// The ranges of the network settings, which network.xml's table
// (NetworkSettings.h) holds them to: ports 1-65535, speed limits 0 (none)
// to 4194303 KiB/s (4 GiB/s less one KiB, so that bytes a second still fit
// a signed 32-bit count), and a passive address that is empty or an IPv4
// literal (PASV can name no other).
#include <string>

namespace NetworkCheck {

constexpr int PORT_MIN = 1;
constexpr int PORT_MAX = 65535;
constexpr int LIMIT_MAX = 4194303;

constexpr bool isPort(long long value)
{
    return value >= PORT_MIN && value <= PORT_MAX;
}

constexpr bool isLimit(long long value)
{
    return value >= 0 && value <= LIMIT_MAX;
}

// Empty, or four decimal numbers 0-255 joined by dots.
bool isPassiveAddress(const std::string& text);

}  // namespace NetworkCheck
