// The current time (wall clock, local and UTC) and the tick counts (monotonic).
#include <win32/time.h>

#include <cstdint>
#include <ctime>

namespace {

void fill(const std::tm& fields, long nanoseconds, LPSYSTEMTIME out) {
    out->wYear = static_cast<WORD>(fields.tm_year + 1900);
    out->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    out->wDay = static_cast<WORD>(fields.tm_mday);
    out->wHour = static_cast<WORD>(fields.tm_hour);
    out->wMinute = static_cast<WORD>(fields.tm_min);
    // A leap second (60) would not convert back to a file time on Win32.
    out->wSecond = static_cast<WORD>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

void now(LPSYSTEMTIME out, bool local) {
    if (out == nullptr) {
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm fields{};
    if (local) {
        tzset();  // pick up a changed time zone, as Win32 does
        localtime_r(&ts.tv_sec, &fields);
    } else {
        gmtime_r(&ts.tv_sec, &fields);
    }
    fill(fields, ts.tv_nsec, out);
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME lpSystemTime) { now(lpSystemTime, true); }

void GetSystemTime(LPSYSTEMTIME lpSystemTime) { now(lpSystemTime, false); }

ULONGLONG GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
