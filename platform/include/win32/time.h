#pragma once
// Time calls of our Win32 stand-in.
//
// SYSTEMTIME and FILETIME are in <win32/types.h>. A FILETIME counts
// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC, as on Win32.
// Local time is the process's time zone (TZ / /etc/localtime, as localtime_r
// reads it). The local/UTC file-time conversions apply the offset in force at
// the moment of the call, whatever date they convert: the library relies on a
// file time turned local and back giving the same UTC time again.
// GetTickCount/GetTickCount64 read a monotonic clock, so time-outs never jump
// with the wall clock.
#include <win32/types.h>

// The current date and time, local and UTC; wDayOfWeek is 0 Sunday to 6 Saturday.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);

// Calendar fields to a file time. Fails (FALSE, ERROR_INVALID_PARAMETER) when a
// field is out of its range (year 1601-30827, month 1-12, a day the month has,
// hour < 24, minute < 60, second < 60, millisecond < 1000); wDayOfWeek is not read.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);

// A file time to calendar fields, the day of the week computed. Fails (FALSE,
// ERROR_INVALID_PARAMETER) for a file time of 2^63 or more.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// Between UTC and local file times with the current offset from UTC. Fails
// (FALSE, ERROR_INVALID_PARAMETER) when the result would leave 0 to 2^63 - 1.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// -1 when the first is earlier, 0 when equal, 1 when later.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// Milliseconds of a monotonic clock; the 32-bit form wraps after about 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
