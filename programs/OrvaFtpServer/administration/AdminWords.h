#pragma once
// The words of an administrator (a command line's arguments, the admin
// API's JSON, the web console's fields) as the records take them, and back:
// they come as UTF-8 and the records hold Shift_JIS; paths come in their
// Linux form and the records hold the Win32 form ("C:\..."). Every refusal
// is an AdminError of kind INPUT whose message says what the word is
// ("the download limit must be from 0 to 1048576: 2000000") and whose
// field is the one given (as the API and the console name it).
#include <string>

#include "../records/RecordField.h"
#include "AdminError.h"

namespace AdminWords {

// UTF-8 text as Shift_JIS; refused when it has no such form or holds a
// control character.
std::string toRecordText(const std::string& utf8, const char* what, const std::string& field = {});
// Shift_JIS from the records as UTF-8 (bytes without a form escaped).
std::string toShown(const std::string& sjis);
// A Linux path in the records' Win32 form: an absolute one, or one taken
// from the working folder where relative ones are allowed.
std::string toRecordPath(const std::string& linuxPath, const char* what, const std::string& field = {},
                         bool relative = true);
// A folder of an account, in the records' form: inside the FTP root, so
// never with a drive or a step up. "${user}" stands for the account's name.
std::string toFolder(const std::string& utf8, const char* what, const std::string& field = {});
// A Win32 path from the records in its Linux form ("" when it has none).
std::string toLinux(const std::string& recordPath);

// A whole decimal number within [low, high].
int toNumber(const std::string& text, int low, int high, const char* what, const std::string& field = {});
// A whole number within [low, high] beyond 32 bits; with suffixes a K, M or
// G after the digits multiplies by 1024, 1024^2 or 1024^3.
long long toSize(const std::string& text, long long low, long long high, const char* what, bool suffixes,
                 const std::string& field = {});
// on/off (also yes/no, true/false, 1/0).
bool toSwitch(const std::string& text, const char* what, const std::string& field = {});

// A row's value from a word, by its type (on/off, a number with its
// bounds, a Linux path, a folder below the FTP root, a choice, a list, a
// text), held to the row's check, with the row's messages.
SettingValue parseValue(const SettingRow& row, const std::string& word, const std::string& field = {},
                        bool relativePaths = true);
// A word of a path row as an absolute path: a relative one taken from the
// working folder (for a server that takes absolute paths only); any other
// word as it is.
std::string absoluteWord(const SettingRow& row, const std::string& word);
// A value as the command line writes it.
std::string showValue(const SettingRow& row, const SettingValue& value);

}  // namespace AdminWords
