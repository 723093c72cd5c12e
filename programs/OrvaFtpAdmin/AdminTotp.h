#pragma once
// An account's second factor enrolled at the command line: its otpauth://
// address, shown once, and its QR code drawn on a terminal.
#include <string>

// name: the account's name as typed (UTF-8); key: TotpKey's base32.
void showEnrolment(const std::string& name, const std::string& key);
