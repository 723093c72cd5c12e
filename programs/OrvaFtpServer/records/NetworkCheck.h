#pragma once
// The ranges every network setting must keep, shared by the settings page,
// orva-ftpd-admin and the reading of network.xml: ports 1-65535, speed
// limits 0 (none) to 4194303 KiB/s (4 GiB/s less one KiB, so that bytes a
// second still fit a signed 32-bit count), and a passive address that is
// empty or an IPv4 literal (PASV can name no other).
#include <string>

#include "DataNetwork.h"

namespace NetworkCheck {

constexpr int PORT_MIN = 1;
constexpr int PORT_MAX = 65535;
constexpr int LIMIT_MAX = 4194303;

bool isPort(int value);
bool isLimit(int value);
// Empty, or four decimal numbers 0-255 joined by dots.
bool isPassiveAddress(const std::string& text);

// A value out of its range (a file edited by hand) goes back to its default,
// and so does a passive range whose first port lies above its last: the
// server never names port 0 or an address a client cannot use.
void keepUsable(DataNetwork& settings);

}  // namespace NetworkCheck
