#include "ClientLineMask.h"

#include <win32/codepage.h>

#include "orva3/UtilityString.h"

const char* const ClientLineMask::MASK = "****";
const char* const ClientLineMask::NAME_MASK = "******";

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
// The C1 control sequence introducer, ESC [ in one character.
constexpr unsigned CSI = 0x9B;

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Past a control sequence's parameter and intermediate bytes and its final
// byte (0x40-0x7E), from at.
std::size_t afterControlSequence(const std::string& text, std::size_t at)
{
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at++]);
        if (byte >= 0x40 && byte <= 0x7E) break;
    }
    return at;
}

// Where the terminal escape sequence beginning at start (an ESC) ends: a
// control sequence (ESC [), an operating-system command (ESC ], up to BEL
// or ESC \), or ESC and one more byte.
std::size_t afterEscape(const std::string& text, std::size_t start)
{
    std::size_t at = start + 1;
    if (at >= text.size()) return at;
    const char kind = text[at++];
    if (kind == '[') return afterControlSequence(text, at);
    if (kind == ']') {
        while (at < text.size()) {
            const unsigned char byte = static_cast<unsigned char>(text[at++]);
            if (byte == BEL) break;
            if (byte == ESC && at < text.size() && text[at] == '\\') return at + 1;
        }
    }
    return at;
}

// The records' form of a byte or character that has none ("\xFF",
// "\u+FEFF") at start: where it ends, 0 when there is none; codePoint
// receives the character (or the byte).
std::size_t afterShownEscape(const std::string& text, std::size_t start, unsigned& codePoint)
{
    std::size_t at = start + 1;
    std::size_t digits = 0;
    if (at < text.size() && text[at] == 'x') {
        ++at;
        while (digits < 2 && at < text.size() && isHexDigit(text[at])) ++at, ++digits;
        if (digits != 2) return 0;
    } else if (at + 1 < text.size() && text[at] == 'u' && text[at + 1] == '+') {
        at += 2;
        // Four digits, more only for a character past U+FFFF, whose first
        // digit is never 0 ("\u+009B" then "0m" is CSI and its parameter).
        const std::size_t most = at < text.size() && text[at] == '0' ? 4 : 6;
        while (digits < most && at < text.size() && isHexDigit(text[at])) ++at, ++digits;
        if (digits < 4) return 0;
    } else {
        return 0;
    }
    codePoint = static_cast<unsigned>(std::stoul(text.substr(at - digits, digits), nullptr, 16));
    return at;
}

// Where the line's first ASCII letter stands once whatever comes before it
// is skipped: single bytes, terminal escape sequences whole (ESC [ ... m,
// and the one-character control sequence introducer U+009B with its
// parameters), and the records' escapes of what has no form.
std::size_t firstLetter(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (isAsciiLetter(byte)) break;
        if (byte == ESC) {
            at = afterEscape(text, at);
            continue;
        }
        unsigned codePoint = 0;
        const std::size_t escaped = byte == '\\' ? afterShownEscape(text, at, codePoint) : 0;
        if (escaped == 0) {
            ++at;
        } else {
            at = codePoint == CSI ? afterControlSequence(text, escaped) : escaped;
        }
    }
    return at;
}

}  // namespace

bool ClientLineMask::beginsWithPass(const std::string& text, std::size_t& wordEnd)
{
    const std::size_t start = firstLetter(text);
    if (start >= text.size() || text.size() - start < 4) return false;
    wordEnd = start + 4;
    return orva3::UtilityString::toUpper(text.substr(start, 4)) == "PASS";
}

std::string ClientLineMask::maskPasswordLine(const std::string& text)
{
    std::size_t end = 0;
    if (!beginsWithPass(text, end) || end == text.size()) return text;
    return text.substr(0, end) + " " + MASK;
}

bool ClientLineMask::isWellFormed(const std::string& command, const std::string& argument)
{
    if (command.size() < 3 || command.size() > 4) return false;
    for (char c : command)
        if (!isAsciiLetter(static_cast<unsigned char>(c))) return false;
    for (char c : argument) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string ClientLineMask::maskName(const std::string& name)
{
    std::size_t end = 0;
    for (int characters = 0; characters < 2 && end < name.size(); ++characters) {
        const bool pair = win32::cp932::isLeadByte(static_cast<unsigned char>(name[end])) && end + 1 < name.size();
        end += pair ? 2 : 1;
    }
    return name.substr(0, end) + NAME_MASK;
}

void ClientLineMask::setLoginPending(bool pending)
{
    loginPending = pending;
}

void ClientLineMask::setRefusedName(const std::string& shownName, const std::string& systemName)
{
    refusedShown = shownName;
    refusedSystem = systemName;
    refusedMasked = shownName.empty() ? std::string() : maskName(shownName);
}

void ClientLineMask::setLine(const std::string& lineCommand, const std::string& lineArgument, bool known,
                             const std::string& sent)
{
    // The parser cuts at the first blank, so the line began with the
    // command word, a blank and the argument. Its shown form escapes what
    // stands before PASS; the bytes as sent may show it where the shown
    // form joined a byte before it with its P into one character.
    std::size_t end = 0;
    passwordLine = beginsWithPass(lineCommand + " " + lineArgument, end) || beginsWithPass(sent, end);
    wholeLine = !passwordLine && loginPending && !(known && isWellFormed(lineCommand, lineArgument));
    command = passwordLine || wholeLine ? orva3::UtilityString::toUpper(lineCommand) : std::string();
    argument = passwordLine || wholeLine ? orva3::UtilityString::toUpper(lineArgument) : std::string();
}

std::string ClientLineMask::show(const std::string& value) const
{
    if (!refusedShown.empty() && !value.empty() && (value == refusedShown || value == refusedSystem))
        return refusedMasked;
    // Only the line being handled carries what the client sent: a file
    // named "PASS x" in a RETR line is no password.
    if (wholeLine) {
        if (value.empty()) return value;
        // The session passes the command word on in upper case too.
        const std::string upper = orva3::UtilityString::toUpper(value);
        if (upper == command || upper == argument || upper == command + " " + argument) return MASK;
        return value;
    }
    if (!passwordLine) return value;
    const std::string masked = maskPasswordLine(value);
    if (masked != value) return masked;
    const std::string upper = orva3::UtilityString::toUpper(value);
    if (!argument.empty() && upper == argument) return MASK;
    // The command word or the whole line, where its shown form hides PASS.
    std::size_t end = 0;
    if (!value.empty() && (upper == command || upper == command + " " + argument) && !beginsWithPass(value, end))
        return MASK;
    return value;
}
