#pragma once
// The QR code of a text (an otpauth:// address) as libqrencode makes it:
// its module matrix, a row of '1' (dark) and '0' (light) per line, which
// the pages draw as SVG themselves (the console's, the web client's
// account page: they put no markup of ours in) and the admin command on
// a terminal.
//
// Threads: any thread (libqrencode's encoder keeps no state between calls).
#include <string>
#include <vector>

namespace QrCode {

// Empty when the text does not fit a QR code or libqrencode fails.
std::vector<std::string> modules(const std::string& text);

}  // namespace QrCode
