#pragma once
// Static operations on Shift_JIS (code page 932) texts held in std::string.
//
// Every search, trim and case operation reads a text from its first byte on
// and treats a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it as one
// character, so nothing ever starts, ends or acts inside a double-byte
// character ("\" can be the second byte of one). The wildcard matcher and
// squeeze alone work byte by byte. On a thread whose names are UTF-8
// (win32/names.h: a UTF-8 session's commands) there is no lead byte, and
// every byte stands alone: the same code then serves UTF-8 texts.
//
// No state of its own: any thread may call any operation at any time.
#include <string>
#include <vector>

namespace orva3::type {
class PairList;
}

namespace orva3 {

class UtilityString {
public:
    UtilityString() = delete;

    // Byte kinds answered by getByteKind.
    static constexpr int KIND_OUTSIDE = -1;
    static constexpr int KIND_SINGLE = 0;
    static constexpr int KIND_LEAD = 1;
    static constexpr int KIND_TRAIL = 2;

    static bool isLeadByte(unsigned char byte);
    // Kind of the byte at the index, classifying the text from its start;
    // -1 outside the text.
    static int getByteKind(const std::string& text, int index);

    // Removes blank, tab, CR and LF as the DefineString::TRIM_* mode says;
    // any other mode gives the empty text.
    static std::string trim(const std::string& text, int mode);
    static std::string trimWith(const std::string& text, int mode,
                                const std::vector<std::string>& blanks);

    // ASCII letters only; double-byte characters and bytes from the first
    // NUL on are left as they are.
    static std::string toUpper(const std::string& text);
    static std::string toLower(const std::string& text);

    // True when searched stands at position on character boundaries; then
    // position has moved past it. An empty searched text always matches.
    static bool matchAt(const std::string& text, int& position, const std::string& searched);
    // Index of the first / last occurrence, -1 when none (or searched is empty).
    static int find(const std::string& text, const std::string& searched);
    static int findLast(const std::string& text, const std::string& searched);
    // Every occurrence, left to right without overlap.
    static std::string replaceAll(const std::string& text, const std::string& searched,
                                  const std::string& replacement);

    // Directory-scan wildcard: '?' one byte, '*' a run, '#' before '?' or '*'
    // makes it literal. Byte by byte, case-sensitive.
    static bool matchWildcard(const std::string& name, const std::string& pattern);

    // Pieces between every occurrence of separator; empty pieces stay.
    static std::vector<std::string> split(const std::string& text, const std::string& separator);
    // Earliest occurrence of any separator (the first listed wins a tie), -1
    // when none; length (may be null) receives the found separator's length.
    static int findAny(const std::string& text, const std::vector<std::string>& separators,
                       int* length);
    static std::vector<std::string> splitAny(const std::string& text,
                                             const std::vector<std::string>& separators);
    // First separator outside the quoted parts; an empty closing marker
    // stands for the opening one. -1 when none or a quote is not closed.
    static int findUnquoted(const std::string& text, const std::string& separator,
                            const std::string& opening, const std::string& closing);
    static std::vector<std::string> splitQuoted(const std::string& text,
                                                const std::string& separator,
                                                const std::string& opening,
                                                const std::string& closing);
    // Splits a command argument at blanks (double quotes group): pieces that
    // start with "-" go to options, the rest to arguments. Always true.
    static bool splitArguments(const std::string& text, std::vector<std::string>& arguments,
                               std::vector<std::string>& options);
    // Each run of one repeated byte of the set becomes one byte.
    static std::string squeeze(const std::string& text, char byte);
    static std::string squeezeAny(const std::string& text, const std::vector<char>& bytes);
    // Replaces each marker-enclosed key by its value from pairs (a doubled
    // marker gives one marker); with appendRest the unused pairs follow as
    // " key=[value], key=[value]".
    static std::string fillPlaceholders(const std::string& text, type::PairList pairs,
                                        const std::string& marker, bool appendRest);
};

}  // namespace orva3
