#include "orva3/convert/CodecBase64.h"

namespace orva3::convert {

const char CodecBase64::ALPHABET[66] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

namespace {
constexpr int PAD = 64;
}

std::string CodecBase64::encode(const std::vector<unsigned char>& bytes) {
    const std::size_t n = bytes.size();
    std::string text;
    text.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        text += ALPHABET[b0 >> 2];
        text += ALPHABET[((b0 & 3) << 4) | (b1 >> 4)];
        text += ALPHABET[((b1 & 15) << 2) | (b2 >> 6)];
        text += ALPHABET[b2 & 63];
    }
    if (n - i == 1) {
        const unsigned b0 = bytes[i];
        text += ALPHABET[b0 >> 2];
        text += ALPHABET[(b0 & 3) << 4];
        text += ALPHABET[PAD];
        text += ALPHABET[PAD];
    } else if (n - i == 2) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1];
        text += ALPHABET[b0 >> 2];
        text += ALPHABET[((b0 & 3) << 4) | (b1 >> 4)];
        text += ALPHABET[(b1 & 15) << 2];
        text += ALPHABET[PAD];
    }
    return text;
}

std::vector<unsigned char> CodecBase64::decode(const std::string& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    // Only whole groups of four: a short last group is never read past the
    // end of the text. Stored passwords are checked by their marker later, so
    // a damaged text just decodes to fewer bytes.
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
        int values[4] = {0, 0, 0, 0};
        int count = 3;
        for (int k = 0; k < 4; ++k) {
            const int index = indexOf(text[at + k]);
            if (index < 0) return bytes;  // outside the alphabet
            if (index == PAD) {
                // Padding only in the last two places, and nothing after it.
                if (k < 2) return bytes;
                --count;
            } else if (count < 3) {
                return bytes;  // a digit after '='
            } else {
                values[k] = index;
            }
        }
        bytes.push_back(static_cast<unsigned char>((values[0] << 2) | (values[1] >> 4)));
        if (count >= 2) bytes.push_back(static_cast<unsigned char>(((values[1] & 15) << 4) | (values[2] >> 2)));
        if (count == 3) bytes.push_back(static_cast<unsigned char>(((values[2] & 3) << 6) | values[3]));
    }
    return bytes;
}

int CodecBase64::indexOf(char c) {
    for (int i = 0; i < 65; ++i) {
        if (ALPHABET[i] == c) return i;
    }
    return -1;
}

}  // namespace orva3::convert
