#pragma once
// Base64 with the standard alphabet and '=' padding, no line breaks. The
// stored form of every password is the Base64 text of its cipher bytes.
#include <string>
#include <vector>

namespace orva3::convert {

class CodecBase64 {
public:
    // The 64 digits followed by the pad character at position 64.
    static const char ALPHABET[66];

    // Four characters for every three bytes begun, the last group padded.
    static std::string encode(const std::vector<unsigned char>& bytes);

    // Group by group; a group ending in "==" yields one byte, in "=" two.
    // Text that is not well-formed (length not a multiple of four, a character
    // outside the alphabet, '=' before the end of a group) decodes the whole
    // groups before the fault and stops there: nothing past the text is read.
    static std::vector<unsigned char> decode(const std::string& text);

    // Position of c in the alphabet (0 to 64), -1 when it is not in it.
    static int indexOf(char c);
};

}  // namespace orva3::convert
