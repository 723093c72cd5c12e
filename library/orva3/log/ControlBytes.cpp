#include "orva3/log/ControlBytes.h"

namespace orva3::log {

void ControlBytes::appendEscaped(std::string& out, std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte != 0x7F) continue;
        out.append(text.data() + start, at - start);
        const char escaped[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
        out.append(escaped, sizeof escaped);
        start = at + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

}  // namespace orva3::log
