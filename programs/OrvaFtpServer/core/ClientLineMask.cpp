/*
 * Decides which values of a log record give way to a mask while one received line is being
 * handled. Setting the line classifies it once, as a password line, a line masked whole or
 * neither, and keeps the texts to look for; each later call to show compares a value with them.
 * The classification holds until the next line is set, so the line must be set before its first
 * record is written.
 */
#include "ClientLineMask.h"

#include "orva3/UtilityString.h"

const char* const ClientLineMask::MASK = "****";

namespace {

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool ClientLineMask::beginsWithPass(const std::string& text, std::size_t& wordEnd)
{
    std::size_t start = 0;
    while (start < text.size() && !isAsciiLetter(static_cast<unsigned char>(text[start]))) ++start;
    // start is at most the size here, so the unsigned subtraction cannot wrap; text without
    // letters leaves 0 and ends here.
    if (text.size() - start < 4) return false;
    wordEnd = start + 4;
    return orva3::UtilityString::toUpper(text.substr(start, 4)) == "PASS";
}

std::string ClientLineMask::maskPasswordLine(const std::string& text)
{
    std::size_t end = 0;
    // "PASS:pw" gives end 4 and becomes "PASS ****"; a bare "PASS" has nothing to hide and stays.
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

void ClientLineMask::setAwaitingPassword(bool awaiting)
{
    awaitingPassword = awaiting;
}

void ClientLineMask::setLine(const std::string& lineCommand, const std::string& lineArgument)
{
    // The parser cuts at the first blank, so the line began with the
    // command word, a blank and the argument.
    std::size_t end = 0;
    passwordLine = beginsWithPass(lineCommand + " " + lineArgument, end);
    // The flag is read only here, so a login outcome that clears it later does not unmask the line
    // in hand.
    wholeLine = !passwordLine && awaitingPassword && !isWellFormed(lineCommand, lineArgument);
    command = wholeLine ? lineCommand : std::string();
    argument = passwordLine || wholeLine ? orva3::UtilityString::toUpper(lineArgument) : std::string();
}

std::string ClientLineMask::show(const std::string& value) const
{
    // Only the line being handled carries what the client sent: a file
    // named "PASS x" in a RETR line is no password.
    if (wholeLine) {
        if (value.empty()) return value;
        const std::string upper = orva3::UtilityString::toUpper(value);
        if (value == command || upper == argument || upper == orva3::UtilityString::toUpper(command) + " " + argument)
            return MASK;
        return value;
    }
    if (!passwordLine) return value;
    const std::string masked = maskPasswordLine(value);
    if (masked != value) return masked;
    // The argument logged alone lacks the word PASS, so it is matched by itself; the empty check
    // keeps empty values from turning into the mask after a bare PASS.
    if (!argument.empty() && orva3::UtilityString::toUpper(value) == argument) return MASK;
    return value;
}
