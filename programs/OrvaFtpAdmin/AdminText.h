#pragma once
// The admin command's edge between the terminal and the records
// (AdminWords.h of the administration library): arguments and standard
// input come as UTF-8 and the records hold Shift_JIS; paths come in their
// Linux form and the records hold the Win32 form ("C:\..."). Every refusal
// is an AdminError (AdminError.h), told on standard error with exit status
// 2 (bad input) or 1 (the installation or its files).
#include <string>

#include "../OrvaFtpServer/administration/AdminError.h"
#include "../OrvaFtpServer/administration/AdminWords.h"

constexpr int STATUS_USAGE = 2;
constexpr int STATUS_FAILED = 1;

// Bad input: exit status 2.
[[noreturn]] void refuseInput(const std::string& message);
// The installation or a file: exit status 1.
[[noreturn]] void refuseFailure(const std::string& message);
// An operation's outcome: nothing, or its refusal thrown on to main.
void require(const AdminOutcome& outcome);

using AdminWords::toLinux;
using AdminWords::toNumber;
using AdminWords::toRecordPath;
using AdminWords::toRecordText;
using AdminWords::toSize;
using AdminWords::toSwitch;
// Shift_JIS from the records as UTF-8 (bytes without a form escaped).
inline std::string toTerminal(const std::string& sjis)
{
    return AdminWords::toShown(sjis);
}
