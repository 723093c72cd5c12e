#include "orva3/UtilityString.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include <win32/names.h>

#include "orva3/define/DefineString.h"
#include "orva3/type/Pair.h"
#include "orva3/type/PairList.h"

namespace orva3 {

namespace {

using define::DefineString;
using View = std::string_view;
using Kinds = std::vector<signed char>;

constexpr int kNotFound = -1;

bool isLead(char byte)
{
    return UtilityString::isLeadByte(static_cast<unsigned char>(byte));
}

// Kind of a byte given the kind of the byte before it, for the classification
// that stops at the first NUL: from that NUL on every byte stands alone (-1).
// The first byte of a text is classified with previous = KIND_SINGLE.
int kindAfter(int previous, char byte)
{
    if (previous == UtilityString::KIND_OUTSIDE || byte == '\0') {
        return UtilityString::KIND_OUTSIDE;
    }
    if (previous == UtilityString::KIND_LEAD) {
        return UtilityString::KIND_TRAIL;
    }
    return isLead(byte) ? UtilityString::KIND_LEAD : UtilityString::KIND_SINGLE;
}

Kinds classifyToNul(View text)
{
    Kinds kinds(text.size());
    int kind = UtilityString::KIND_SINGLE;
    for (std::size_t i = 0; i < text.size(); ++i) {
        kind = kindAfter(kind, text[i]);
        kinds[i] = static_cast<signed char>(kind);
    }
    return kinds;
}

// Does searched stand at position p of text, whose byte p has the kind given?
// The bytes of text behind p are classified on the way. A double-byte
// character only ever matches the same double-byte character. A lone lead
// byte at the end of either text matches nothing: comparing it would need a
// byte that is not there.
bool matchHere(View text, std::size_t& p, int kind, View searched, const Kinds& searchedKinds)
{
    const std::size_t n = text.size();
    const std::size_t m = searched.size();
    std::size_t q = p;
    std::size_t j = 0;
    while (j < m && q < n) {
        if (text[q] != searched[j]) {
            return false;
        }
        if (kind == UtilityString::KIND_LEAD) {
            if (searchedKinds[j] != UtilityString::KIND_LEAD) {
                return false;
            }
            if (q + 1 >= n || j + 1 >= m || text[q + 1] != searched[j + 1]) {
                return false;
            }
        } else if (kind == UtilityString::KIND_TRAIL) {
            if (searchedKinds[j] != UtilityString::KIND_TRAIL || text[q - 1] != searched[j - 1]) {
                return false;
            }
        }
        ++q;
        ++j;
        if (q < n) {
            kind = kindAfter(kind, text[q]);
        }
    }
    if (j < m) {
        return false;
    }
    p = q;
    return true;
}

// First occurrence in text, classified from its own first byte.
int findIn(View text, View searched)
{
    if (searched.empty()) {
        return kNotFound;
    }
    const Kinds searchedKinds = classifyToNul(searched);
    int kind = UtilityString::KIND_SINGLE;
    for (std::size_t i = 0; i < text.size(); ++i) {
        kind = kindAfter(kind, text[i]);
        if (text[i] != searched[0]) {
            continue;
        }
        std::size_t p = i;
        if (matchHere(text, p, kind, searched, searchedKinds)) {
            return static_cast<int>(i);
        }
    }
    return kNotFound;
}

int findAnyIn(View text, const std::vector<std::string>& separators, int* length)
{
    // Compared as unsigned, so "not found" loses to every index.
    unsigned best = static_cast<unsigned>(kNotFound);
    for (const std::string& separator : separators) {
        const int p = findIn(text, separator);
        if (p != kNotFound && static_cast<unsigned>(p) < best) {
            best = static_cast<unsigned>(p);
            if (length != nullptr) {
                *length = static_cast<int>(separator.size());
            }
        }
    }
    return static_cast<int>(best);
}

int findUnquotedIn(View text, View separator, View opening, View closing)
{
    if (opening.empty() || separator.empty()) {
        return kNotFound;
    }
    if (closing.empty()) {
        closing = opening;
    }
    std::size_t offset = 0;
    View rest = text;
    for (;;) {
        const int s = findIn(rest, separator);
        if (s == kNotFound) {
            return kNotFound;
        }
        const int q = findIn(rest, opening);
        if (q == kNotFound || s <= q) {
            return static_cast<int>(offset + static_cast<std::size_t>(s));
        }
        rest.remove_prefix(static_cast<std::size_t>(q) + opening.size());
        const int c = findIn(rest, closing);
        if (c == kNotFound) {
            return kNotFound;
        }
        rest.remove_prefix(static_cast<std::size_t>(c) + closing.size());
        offset += static_cast<std::size_t>(q) + opening.size() + static_cast<std::size_t>(c) +
                  closing.size();
    }
}

// The length of the first blank of the list that stands at position i of
// text (whose byte i has the kind given), or 0 when none does.
std::size_t blankAt(View text, std::size_t i, int kind, const std::vector<std::string>& blanks,
                    const std::vector<Kinds>& blankKinds)
{
    for (std::size_t b = 0; b < blanks.size(); ++b) {
        std::size_t p = i;
        if (matchHere(text, p, kind, blanks[b], blankKinds[b])) {
            return blanks[b].size();
        }
    }
    return 0;
}

std::string trimLeft(View text, const std::vector<std::string>& blanks,
                     const std::vector<Kinds>& blankKinds)
{
    const Kinds kinds = classifyToNul(text);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = blankAt(text, i, kinds[i], blanks, blankKinds);
        if (length == 0) {
            break;
        }
        i += length;
    }
    return std::string(text.substr(i));
}

std::string trimRight(View text, const std::vector<std::string>& blanks,
                      const std::vector<Kinds>& blankKinds)
{
    const Kinds kinds = classifyToNul(text);
    std::size_t kept = text.size();  // bytes kept so far
    while (kept > 0) {
        // Only a blank that starts where the last kept character starts is
        // removed, and it is matched inside the kept bytes alone; so a blank
        // of several characters is never removed at this end.
        const std::size_t last = kept - 1;
        const std::size_t start =
            kinds[last] == UtilityString::KIND_TRAIL && last > 0 ? last - 1 : last;
        const std::size_t length =
            blankAt(text.substr(0, kept), start, kinds[start], blanks, blankKinds);
        if (length == 0) {
            break;
        }
        kept -= length;
    }
    return std::string(text.substr(0, kept));
}

std::string trimAll(View text, const std::vector<std::string>& blanks,
                    const std::vector<Kinds>& blankKinds)
{
    const Kinds kinds = classifyToNul(text);
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = blankAt(text, i, kinds[i], blanks, blankKinds);
        if (length > 0) {
            i += length;
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

std::string mapCase(const std::string& text, char from, char to)
{
    std::string result = text;
    // Plain ASCII (no zero byte) holds no double-byte character: every byte
    // maps by itself, without asking the thread's encoding byte by byte.
    bool plain = true;
    for (char byte : result) {
        if (byte == '\0' || static_cast<unsigned char>(byte) >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (char& byte : result) {
            if (byte >= from && byte <= static_cast<char>(from + 25)) byte = static_cast<char>(byte - from + to);
        }
        return result;
    }
    int kind = UtilityString::KIND_SINGLE;
    for (char& byte : result) {
        kind = kindAfter(kind, byte);
        if (kind == UtilityString::KIND_SINGLE && byte >= from && byte <= static_cast<char>(from + 25)) {
            byte = static_cast<char>(byte - from + to);
        }
    }
    return result;
}

}  // namespace

bool UtilityString::isLeadByte(unsigned char byte)
{
    // A thread working on UTF-8 names (a UTF-8 session's commands) has no
    // double-byte characters: no byte of a UTF-8 character is an ASCII one.
    if (win32::threadNameEncoding() == win32::NameEncoding::Utf8) {
        return false;
    }
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

int UtilityString::getByteKind(const std::string& text, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= text.size()) {
        return KIND_OUTSIDE;
    }
    int kind = KIND_SINGLE;
    for (int d = 0; d <= index; ++d) {
        if (kind == KIND_LEAD) {
            kind = KIND_TRAIL;
        } else {
            kind = isLead(text[static_cast<std::size_t>(d)]) ? KIND_LEAD : KIND_SINGLE;
        }
    }
    return kind;
}

std::string UtilityString::trim(const std::string& text, int mode)
{
    // Most texts have nothing to trim: neither end is a blank (nor, at the
    // right, the lead byte of a last character, which no blank is either).
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (mode == DefineString::TRIM_BOTH && !text.empty() && !blank(text.front()) && !blank(text.back())) {
        return text;
    }
    const std::vector<std::string> blanks = {DefineString::STRING_SPACE, DefineString::STRING_TAB,
                                             DefineString::STRING_CR, DefineString::STRING_LF};
    return trimWith(text, mode, blanks);
}

std::string UtilityString::trimWith(const std::string& text, int mode,
                                    const std::vector<std::string>& blanks)
{
    // An empty blank would match everywhere without moving on.
    std::vector<std::string> usable;
    std::vector<Kinds> usableKinds;
    for (const std::string& blank : blanks) {
        if (!blank.empty()) {
            usable.push_back(blank);
            usableKinds.push_back(classifyToNul(blank));
        }
    }
    switch (mode) {
    case DefineString::TRIM_LEFT:
        return trimLeft(text, usable, usableKinds);
    case DefineString::TRIM_RIGHT:
        return trimRight(text, usable, usableKinds);
    case DefineString::TRIM_BOTH:
        return trimRight(trimLeft(text, usable, usableKinds), usable, usableKinds);
    case DefineString::TRIM_ALL:
        return trimAll(text, usable, usableKinds);
    default:
        return std::string();
    }
}

std::string UtilityString::toUpper(const std::string& text)
{
    return mapCase(text, 'a', 'A');
}

std::string UtilityString::toLower(const std::string& text)
{
    return mapCase(text, 'A', 'a');
}

bool UtilityString::matchAt(const std::string& text, int& position, const std::string& searched)
{
    if (searched.empty()) {
        return true;
    }
    if (position < 0 || static_cast<std::size_t>(position) >= text.size()) {
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(position);
    int kind = KIND_SINGLE;
    for (std::size_t i = 0; i <= at; ++i) {
        kind = kindAfter(kind, text[i]);
    }
    std::size_t p = at;
    if (!matchHere(text, p, kind, searched, classifyToNul(searched))) {
        return false;
    }
    position = static_cast<int>(p);
    return true;
}

int UtilityString::find(const std::string& text, const std::string& searched)
{
    return findIn(text, searched);
}

int UtilityString::findLast(const std::string& text, const std::string& searched)
{
    if (searched.empty() || text.empty()) {
        return kNotFound;
    }
    const Kinds kinds = classifyToNul(text);
    const Kinds searchedKinds = classifyToNul(searched);
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] != searched[0]) {
            continue;
        }
        std::size_t p = i;
        if (matchHere(text, p, kinds[i], searched, searchedKinds)) {
            return static_cast<int>(i);
        }
    }
    return kNotFound;
}

std::string UtilityString::replaceAll(const std::string& text, const std::string& searched,
                                      const std::string& replacement)
{
    std::string result;
    View rest = text;
    for (;;) {
        // Each search classifies the rest afresh; after a match the rest
        // always starts on a character.
        const int i = findIn(rest, searched);
        if (i == kNotFound) {
            break;
        }
        result.append(rest.substr(0, static_cast<std::size_t>(i)));
        result += replacement;
        rest.remove_prefix(static_cast<std::size_t>(i) + searched.size());
    }
    result.append(rest);
    return result;
}

bool UtilityString::matchWildcard(const std::string& name, const std::string& pattern)
{
    // Both end at their first NUL; reading at or past the end gives NUL.
    const char* nameBytes = name.c_str();
    const char* patternBytes = pattern.c_str();
    const std::size_t nameLength = std::strlen(nameBytes);
    const std::size_t patternLength = std::strlen(patternBytes);
    auto nameAt = [&](std::size_t i) { return i < nameLength ? nameBytes[i] : '\0'; };
    auto patternAt = [&](std::size_t i) { return i < patternLength ? patternBytes[i] : '\0'; };

    std::size_t pi = 0;
    std::size_t ni = 0;
    bool result = false;
    while (patternAt(pi) != '\0') {
        const char c = patternAt(pi);
        if (c == '?') {
            // No test: '?' also passes over the end of the name.
            ++pi;
            ++ni;
        } else if (c == '*') {
            ++pi;
            if (patternAt(pi) == '\0') {
                result = true;
                break;
            }
            // Tail rule: with no further '*', the rest of the pattern must
            // be the name's ending, compared literally.
            bool starAhead = false;
            for (std::size_t k = pi; k < patternLength; ++k) {
                if (patternBytes[k] == '#') {
                    if (k + 1 >= patternLength) {
                        break;
                    }
                    ++k;
                } else if (patternBytes[k] == '*') {
                    starAhead = true;
                    break;
                }
            }
            const std::size_t restLength = patternLength - pi;
            if (!starAhead && nameLength >= restLength &&
                std::memcmp(patternBytes + pi, nameBytes + (nameLength - restLength), restLength) == 0) {
                result = true;
            }
            while (ni < nameLength && nameAt(ni) != patternAt(pi)) {
                ++ni;
            }
        } else if (c == '#') {
            ++pi;
            const char escaped = patternAt(pi);
            if (escaped == '?' || escaped == '*') {
                if (nameAt(ni) != escaped) {
                    return result;
                }
                ++pi;
                ++ni;
            } else {
                if (nameAt(ni) != '#') {
                    return result;
                }
                ++ni;
            }
        } else {
            if (nameAt(ni) != c) {
                return result;
            }
            ++pi;
            ++ni;
        }
    }
    if (ni == nameLength && pi == patternLength) {
        result = true;
    }
    return result;
}

std::vector<std::string> UtilityString::split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    const std::string working = text + separator;
    View rest = working;
    for (;;) {
        const int p = findIn(rest, separator);
        if (p == kNotFound) {
            break;
        }
        pieces.emplace_back(rest.substr(0, static_cast<std::size_t>(p)));
        rest.remove_prefix(static_cast<std::size_t>(p) + separator.size());
    }
    return pieces;
}

int UtilityString::findAny(const std::string& text, const std::vector<std::string>& separators,
                           int* length)
{
    return findAnyIn(text, separators, length);
}

std::vector<std::string> UtilityString::splitAny(const std::string& text,
                                                 const std::vector<std::string>& separators)
{
    if (separators.empty()) {
        // Nothing to split at.
        return {text};
    }
    std::vector<std::string> pieces;
    const std::string working = text + separators.front();
    View rest = working;
    for (;;) {
        int length = 0;
        const int p = findAnyIn(rest, separators, &length);
        if (p == kNotFound) {
            break;
        }
        pieces.emplace_back(rest.substr(0, static_cast<std::size_t>(p)));
        rest.remove_prefix(static_cast<std::size_t>(p) + static_cast<std::size_t>(length));
    }
    return pieces;
}

int UtilityString::findUnquoted(const std::string& text, const std::string& separator,
                                const std::string& opening, const std::string& closing)
{
    return findUnquotedIn(text, separator, opening, closing);
}

std::vector<std::string> UtilityString::splitQuoted(const std::string& text,
                                                    const std::string& separator,
                                                    const std::string& opening,
                                                    const std::string& closing)
{
    const View close = closing.empty() ? View(opening) : View(closing);
    std::vector<std::string> pieces;
    const std::string working = text + separator;
    View rest = working;
    for (;;) {
        const int found = findUnquotedIn(rest, separator, opening, close);
        if (found == kNotFound) {
            break;
        }
        const std::size_t p = static_cast<std::size_t>(found);
        if (!opening.empty() && rest.substr(0, opening.size()) == View(opening)) {
            // A quoted piece loses its markers. When the separator stands
            // at the very start as well, there is nothing between them.
            const std::size_t markers = opening.size() + close.size();
            pieces.emplace_back(p >= markers ? rest.substr(opening.size(), p - markers) : View());
        } else {
            pieces.emplace_back(rest.substr(0, p));
        }
        rest.remove_prefix(p + separator.size());
    }
    return pieces;
}

bool UtilityString::splitArguments(const std::string& text, std::vector<std::string>& arguments,
                                   std::vector<std::string>& options)
{
    arguments.clear();
    options.clear();
    for (std::string& piece : splitQuoted(text, " ", "\"", "")) {
        if (piece.empty()) {
            continue;
        }
        if (piece[0] == '-') {
            options.push_back(std::move(piece));
        } else {
            arguments.push_back(std::move(piece));
        }
    }
    return true;
}

std::string UtilityString::squeeze(const std::string& text, char byte)
{
    return squeezeAny(text, std::vector<char>{byte});
}

std::string UtilityString::squeezeAny(const std::string& text, const std::vector<char>& bytes)
{
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const char byte = text[i];
        result += byte;
        bool inSet = false;
        for (char member : bytes) {
            if (member == byte) {
                inSet = true;
                break;
            }
        }
        ++i;
        if (inSet) {
            while (i < text.size() && text[i] == byte) {
                ++i;
            }
        }
    }
    return result;
}

std::string UtilityString::fillPlaceholders(const std::string& text, type::PairList pairs,
                                            const std::string& marker, bool appendRest)
{
    // Pieces at odd indexes stand between two markers: they are keys. An
    // empty piece means two markers side by side, which stand for one.
    const std::vector<std::string> pieces = split(text, marker);
    std::string result;
    bool pending = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty()) {
            if (i > 0) {
                if (pending) {
                    result += marker;
                }
                pending = !pending;
            }
            continue;
        }
        if (pending) {
            result += marker;
            pending = false;
        }
        if (i % 2 == 1) {
            result += pairs.getValue(piece);
            pairs.remove(piece);
        } else {
            result += piece;
        }
    }
    if (appendRest) {
        for (int i = 0; i < pairs.size(); ++i) {
            const type::Pair pair = pairs.get(i);
            if (i > 0) {
                result += ",";
            }
            result += " ";
            result += pair.getKey();
            result += "=[";
            result += pair.getValue();
            result += "]";
        }
    }
    return result;
}

}  // namespace orva3
