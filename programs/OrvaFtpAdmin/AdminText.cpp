#include "AdminText.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <win32/codepage.h>

#include "../OrvaFtpServer/records/SettingChecks.h"
#include <win32/path.h>

void refuseInput(const std::string& message)
{
    throw AdminError(STATUS_USAGE, message);
}

void refuseFailure(const std::string& message)
{
    throw AdminError(STATUS_FAILED, message);
}

std::string toRecordText(const std::string& utf8, const char* what)
{
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) refuseInput(std::string(what) + " holds a control character");
    }
    std::string sjis;
    if (!win32::cp932::fromUtf8Reversible(utf8, sjis))
        refuseInput(std::string(what) + " holds a character that Shift_JIS has not: " + utf8);
    return sjis;
}

std::string toTerminal(const std::string& sjis)
{
    std::string utf8;
    if (win32::cp932::toUtf8(sjis, utf8)) return utf8;
    std::string shown;
    for (unsigned char c : sjis) {
        if (c < 0x80) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

std::string toRecordPath(const std::string& linuxPath, const char* what)
{
    if (linuxPath.empty()) refuseInput(std::string(what) + " is empty");
    std::string absolute = linuxPath;
    if (absolute[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) refuseFailure("the working folder cannot be read");
        absolute = std::string(here) + "/" + linuxPath;
    }
    std::string recordPath;
    if (!win32::fromLinuxPath(absolute, recordPath))
        refuseInput(std::string(what) + " has no form the server can use: " + linuxPath);
    return recordPath;
}

std::string toFolder(const std::string& utf8, const char* what)
{
    const std::string folder = toRecordText(utf8, what);
    if (folder.find(':') != std::string::npos)
        refuseInput(std::string(what) + " is relative to the FTP root (no drive): " + utf8);
    if (!SettingChecks::isBelowRoot(folder)) refuseInput(std::string(what) + " may not leave the FTP root: " + utf8);
    return folder;
}

std::string toLinux(const std::string& recordPath)
{
    std::string linuxPath;
    if (!win32::toLinuxPath(recordPath, linuxPath)) return "";
    return linuxPath;
}

int toNumber(const std::string& text, int low, int high, const char* what)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        refuseInput(std::string(what) + " must be a number from " + range + ": " + text);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) refuseInput(std::string(what) + " must be from " + range + ": " + text);
    return static_cast<int>(value);
}

long long toSize(const std::string& text, long long low, long long high, const char* what, bool suffixes)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high) + (suffixes ? " (K, M, G)" : "");
    std::string digits = text;
    long long unit = 1;
    const std::string units = "KMG";
    if (suffixes && !digits.empty() && units.find(static_cast<char>(digits.back() & ~0x20)) != std::string::npos) {
        for (std::size_t i = 0; i <= units.find(static_cast<char>(digits.back() & ~0x20)); ++i) unit *= 1024;
        digits.pop_back();
    }
    if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos)
        refuseInput(std::string(what) + " must be a number from " + range + ": " + text);
    const long long number = std::stoll(digits);
    // Compared before the multiplication, which must not overflow.
    if (number > high / unit || number * unit < low)
        refuseInput(std::string(what) + " must be from " + range + ": " + text);
    return number * unit;
}

bool toSwitch(const std::string& text, const char* what)
{
    if (text == "on" || text == "yes" || text == "true" || text == "1") return true;
    if (text == "off" || text == "no" || text == "false" || text == "0") return false;
    refuseInput(std::string(what) + " must be on or off: " + text);
}
