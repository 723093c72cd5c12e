#pragma once
// The process's environment variables. Names and values are Shift_JIS here
// and UTF-8 in the Linux environment; they are converted at this edge.
#include <win32/types.h>

#define ERROR_ENVVAR_NOT_FOUND 203

// Copies the variable's value into lpBuffer and answers its length without
// the terminator. When nSize is too small, answers the size needed with the
// terminator and leaves the buffer as it was. 0 with ERROR_ENVVAR_NOT_FOUND
// for a variable that is not set, with ERROR_NO_UNICODE_TRANSLATION for a
// name or value without a Shift_JIS form; 0 with ERROR_SUCCESS for a
// variable set to the empty text.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
