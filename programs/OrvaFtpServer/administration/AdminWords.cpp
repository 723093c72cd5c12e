/*
 * Converts an administrator's UTF-8 words and Linux paths into the Shift_JIS text and Win32 paths
 * of the records, and back. parseValue picks the converter by the row's type and showValue goes
 * the other way; the converters under them can also be called alone. Those towards the records
 * refuse by throwing, so a value they return has passed their checks, while those towards the
 * reader fall back to escaped or empty text instead. No state is kept between calls, but a
 * relative path depends on the process's working folder at the moment of the call.
 */
#include "AdminWords.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <win32/codepage.h>
#include <win32/path.h>

#include "../records/SettingChecks.h"

namespace AdminWords {

namespace {

// Being noreturn lets toSwitch end in a refusal without a return statement after it.
[[noreturn]] void refuse(const std::string& message, const std::string& field)
{
    refuseAdmin(AdminRefusal::INPUT, message, field);
}

}  // namespace

std::string toRecordText(const std::string& utf8, const char* what, const std::string& field)
{
    // Checked byte by byte before the conversion: the bytes of a multi-byte UTF-8 character are
    // all 0x80 or above, so only real control characters are met. Tab and line feed are refused
    // too.
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) refuse(std::string(what) + " holds a control character", field);
    }
    std::string sjis;
    if (!win32::cp932::fromUtf8Reversible(utf8, sjis))
        refuse(std::string(what) + " holds a character that Shift_JIS has not: " + utf8, field);
    return sjis;
}

std::string toShown(const std::string& sjis)
{
    std::string utf8;
    if (win32::cp932::toUtf8(sjis, utf8)) return utf8;
    // The conversion takes or leaves the text as a whole, so one bad byte sends all of it here:
    // ASCII stays as it is and every other byte is written in hex, 0x83 as \x83.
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

std::string toRecordPath(const std::string& linuxPath, const char* what, const std::string& field, bool relative)
{
    // Refused before the first character is looked at; joined to the working folder, an empty word
    // would name that folder itself.
    if (linuxPath.empty()) refuse(std::string(what) + " is empty", field);
    std::string absolute = linuxPath;
    if (absolute[0] != '/') {
        if (!relative) refuse(std::string(what) + " must be an absolute path: " + linuxPath, field);
        // In the working folder /srv the word a/b becomes /srv/a/b. A folder that cannot be read
        // is no mistake in the word, hence FAILED and no field.
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) refuseAdmin(AdminRefusal::FAILED, "the working folder cannot be read");
        absolute = std::string(here) + "/" + linuxPath;
    }
    std::string recordPath;
    if (!win32::fromLinuxPath(absolute, recordPath))
        refuse(std::string(what) + " has no form the server can use: " + linuxPath, field);
    return recordPath;
}

std::string toFolder(const std::string& utf8, const char* what, const std::string& field)
{
    const std::string folder = toRecordText(utf8, what, field);
    // A plain byte search is enough in Shift_JIS, where the second byte of a character is 0x40 or
    // above and so is never a colon (0x3A).
    if (folder.find(':') != std::string::npos)
        refuse(std::string(what) + " is relative to the FTP root (no drive): " + utf8, field);
    if (!SettingChecks::isBelowRoot(folder)) refuse(std::string(what) + " may not leave the FTP root: " + utf8, field);
    return folder;
}

std::string toLinux(const std::string& recordPath)
{
    std::string linuxPath;
    if (!win32::toLinuxPath(recordPath, linuxPath)) return "";
    return linuxPath;
}

int toNumber(const std::string& text, int low, int high, const char* what, const std::string& field)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    // Only digits pass, so a sign or a space is refused whatever low is. The limit of ten digits
    // keeps the number within a 64-bit long, and leading zeros count towards it.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        refuse(std::string(what) + " must be a number from " + range + ": " + text, field);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) refuse(std::string(what) + " must be from " + range + ": " + text, field);
    return static_cast<int>(value);
}

long long toSize(const std::string& text, long long low, long long high, const char* what, bool suffixes,
                 const std::string& field)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high) + (suffixes ? " (K, M, G)" : "");
    std::string digits = text;
    long long unit = 1;
    const std::string units = "KMG";
    // Clearing bit 0x20 makes the last letter a capital, so k and K are the same. The loop
    // multiplies once for K, twice for M and three times for G: 2M gives 2 * 1024 * 1024 =
    // 2097152.
    if (suffixes && !digits.empty() && units.find(static_cast<char>(digits.back() & ~0x20)) != std::string::npos) {
        for (std::size_t i = 0; i <= units.find(static_cast<char>(digits.back() & ~0x20)); ++i) unit *= 1024;
        digits.pop_back();
    }
    // Fifteen digits always fit in a long long, so stoll below cannot throw; a suffix with no
    // digits before it is refused here as well.
    if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos)
        refuse(std::string(what) + " must be a number from " + range + ": " + text, field);
    const long long number = std::stoll(digits);
    // Compared before the multiplication, which must not overflow.
    if (number > high / unit || number * unit < low)
        refuse(std::string(what) + " must be from " + range + ": " + text, field);
    return number * unit;
}

bool toSwitch(const std::string& text, const char* what, const std::string& field)
{
    if (text == "on" || text == "yes" || text == "true" || text == "1") return true;
    if (text == "off" || text == "no" || text == "false" || text == "0") return false;
    refuse(std::string(what) + " must be on or off: " + text, field);
}

SettingValue parseValue(const SettingRow& row, const std::string& word, const std::string& field, bool relativePaths)
{
    SettingValue value;
    switch (row.type) {
    case SettingType::SWITCH:
        value.number = toSwitch(word, row.adminName, field) ? 1 : 0;
        return value;
    case SettingType::NUMBER:
        // toNumber serves rows whose bounds both fit an int and that take no suffix; other rows go
        // through toSize. Both hold the word to the row's bounds, which is why this case returns
        // without the check at the end.
        value.number = row.minimum >= INT_MIN && row.maximum <= INT_MAX && !row.suffixes
                           ? toNumber(word, static_cast<int>(row.minimum), static_cast<int>(row.maximum),
                                      row.adminName, field)
                           : toSize(word, row.minimum, row.maximum, row.adminName, row.suffixes, field);
        return value;
    case SettingType::PATH:
        // "" is no path of the working folder where the row takes "" itself.
        value.text = word.empty() && row.check != nullptr && row.check("")
                         ? std::string()
                         : toRecordPath(word, row.adminName, field, relativePaths);
        break;
    case SettingType::FOLDER:
        value.text = toFolder(word, row.adminName, field);
        break;
    case SettingType::LIST:
        value.text = SettingRows::joinList(toRecordText(word, row.adminName, field));
        break;
    default:
        value.text = toRecordText(word, row.adminName, field);
    }
    // Reached by the text-like types only, with the value already in the records' form; the
    // refusal is given the word as it was typed.
    if (!SettingRows::accepts(row, value)) refuse(SettingRows::adminRefusal(row, word), field);
    return value;
}

std::string absoluteWord(const SettingRow& row, const std::string& word)
{
    // An empty word is left empty instead of becoming the working folder, so that parseValue can
    // still decide whether the row takes it.
    if (row.type != SettingType::PATH || word.empty() || word[0] == '/') return word;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) refuseAdmin(AdminRefusal::FAILED, "the working folder cannot be read");
    return std::string(here) + "/" + word;
}

std::string showValue(const SettingRow& row, const SettingValue& value)
{
    switch (row.type) {
    case SettingType::SWITCH:
        return value.number != 0 ? "on" : "off";
    case SettingType::NUMBER:
        return std::to_string(value.number);
    case SettingType::PATH:
        return toLinux(value.text);
    case SettingType::LIST:
        // The row's check function is what tells a list of paths from any other list.
        if (row.check == SettingChecks::isAbsolutePath) {
            // A list of paths (the SFTP host keys) shows each in its Linux
            // form, as a path setting does.
            std::string shown;
            // An item without a Linux form is shown as its text, so that it does not vanish from
            // the list; a single path without one shows as empty.
            for (const std::string& item : SettingRows::splitList(value.text)) {
                std::string linuxPath;
                shown += (shown.empty() ? "" : ", ") + (win32::toLinuxPath(item, linuxPath) ? linuxPath : toShown(item));
            }
            return shown;
        }
        return toShown(value.text);
    default:
        return toShown(value.text);
    }
}

}  // namespace AdminWords
