#pragma once
// The QR code of a text (an otpauth:// address) as libqrencode makes it:
// its module matrix, a row of '1' (dark) and '0' (light) per line, which
// the page draws as SVG itself (the page puts no markup of ours in).
//
// Threads: any thread (libqrencode's encoder keeps no state between calls).
#include <string>
#include <vector>

namespace ConsoleQrCode {

// Empty when the text does not fit a QR code or libqrencode fails.
std::vector<std::string> modules(const std::string& text);

}  // namespace ConsoleQrCode
