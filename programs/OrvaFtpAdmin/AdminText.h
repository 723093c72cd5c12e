#pragma once
// The admin command's edge between the terminal and the records: arguments
// and standard input come as UTF-8 and the records hold Shift_JIS; paths
// come in their Linux form and the records hold the Win32 form ("C:\...").
// Every refusal is an AdminError, told on standard error with exit status 2
// (bad input) or 1 (the installation or its files).
#include <stdexcept>
#include <string>

class AdminError : public std::runtime_error {
public:
    AdminError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    const int status;
};

constexpr int STATUS_USAGE = 2;
constexpr int STATUS_FAILED = 1;

// Bad input: exit status 2.
[[noreturn]] void refuseInput(const std::string& message);
// The installation or a file: exit status 1.
[[noreturn]] void refuseFailure(const std::string& message);

// UTF-8 text as Shift_JIS; refused (what names it) when it has no such form
// or holds a control character.
std::string toRecordText(const std::string& utf8, const char* what);
// Shift_JIS from the records as UTF-8 (bytes without a form escaped).
std::string toTerminal(const std::string& sjis);
// A Linux path (absolute, or taken from the working folder) in the records'
// Win32 form.
std::string toRecordPath(const std::string& linuxPath, const char* what);
// A folder of an account, in the records' form: inside the FTP root, so
// never with a drive or a step up. "${user}" stands for the account's name.
std::string toFolder(const std::string& utf8, const char* what);
// A Win32 path from the records in its Linux form ("" when it has none).
std::string toLinux(const std::string& recordPath);

// A whole decimal number within [low, high].
int toNumber(const std::string& text, int low, int high, const char* what);
// A whole number within [low, high] beyond 32 bits; with suffixes a K, M or
// G after the digits multiplies by 1024, 1024^2 or 1024^3.
long long toSize(const std::string& text, long long low, long long high, const char* what, bool suffixes);
// on/off (also yes/no, true/false, 1/0).
bool toSwitch(const std::string& text, const char* what);
