/*
 * Appends a text with its control bytes escaped, copying the runs between them whole.
 */
#include "orva3/log/ControlBytes.h"

namespace orva3::log {

void ControlBytes::appendFrom(std::string& out, std::string_view text, std::size_t at)
{
    static const char digits[] = "0123456789ABCDEF";
    std::size_t start = 0;
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        out.append(text.data() + start, at - start);
        // ESC, 0x1B, becomes \x1B: 1 from the high four bits, B from the low.
        const char escaped[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
        out.append(escaped, sizeof escaped);
        start = at + 1;
        // Counted from start; with no control byte left this is text.size(), which ends the loop.
        at = start + firstControl(text.substr(start));
    }
    out.append(text.data() + start, text.size() - start);
}

}  // namespace orva3::log
