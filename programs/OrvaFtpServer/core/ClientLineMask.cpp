#include "ClientLineMask.h"

#include "orva3/UtilityString.h"

const char* const ClientLineMask::MASK = "****";

bool ClientLineMask::beginsWithPass(const std::string& text, std::size_t& wordStart, std::size_t& wordEnd)
{
    wordStart = text.find_first_not_of(" \t");
    if (wordStart == std::string::npos) return false;
    wordEnd = text.find_first_of(" \t\r\n", wordStart);
    if (wordEnd == std::string::npos) wordEnd = text.size();
    return orva3::UtilityString::toUpper(text.substr(wordStart, wordEnd - wordStart)) == "PASS";
}

std::string ClientLineMask::maskPasswordLine(const std::string& text)
{
    std::size_t start = 0;
    std::size_t end = 0;
    if (!beginsWithPass(text, start, end) || end == text.size()) return text;
    return text.substr(start, end - start) + " " + MASK;
}

void ClientLineMask::setLine(const std::string& command, const std::string& lineArgument)
{
    // The parser cuts at the first blank, so the line began with the
    // command word, a blank and the argument.
    std::size_t start = 0;
    std::size_t end = 0;
    passwordLine = beginsWithPass(command + " " + lineArgument, start, end);
    argument = passwordLine ? orva3::UtilityString::toUpper(lineArgument) : std::string();
}

std::string ClientLineMask::show(const std::string& value) const
{
    // Only the line being handled carries what the client sent: a file
    // named "PASS x" in a RETR line is no password.
    if (!passwordLine) return value;
    const std::string masked = maskPasswordLine(value);
    if (masked != value) return masked;
    if (!argument.empty() && orva3::UtilityString::toUpper(value) == argument) return MASK;
    return value;
}
