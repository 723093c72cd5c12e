#pragma once
// A new password: asked twice on the terminal with the echo off, or read as
// one line of standard input (for scripts). Never an argument: a command
// line is seen by every user of the machine.
#include <string>

// The password as typed (UTF-8); refused when empty, when the two entries
// differ, or when no terminal is there to ask on.
std::string readNewPassword(bool fromStandardInput);
