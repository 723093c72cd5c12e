#include "QrCode.h"

#include <qrencode.h>

namespace QrCode {

std::vector<std::string> modules(const std::string& text)
{
    // Version 0: the smallest that holds the text; level M, what
    // authenticator apps read off a screen without trouble.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (code == nullptr) return {};
    std::vector<std::string> rows;
    for (int y = 0; y < code->width; ++y) {
        std::string row;
        // Bit 0 of each byte is the module's colour; the other bits say
        // what part of the symbol it is.
        for (int x = 0; x < code->width; ++x) row += (code->data[y * code->width + x] & 1) != 0 ? '1' : '0';
        rows.push_back(row);
    }
    QRcode_free(code);
    return rows;
}

}  // namespace QrCode
