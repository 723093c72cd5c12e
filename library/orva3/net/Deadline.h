#pragma once
// A time limit for the waits of one read or send on the caller's thread:
// set once, then asked how much of it is left before each wait.
#include <win32/time.h>

namespace orva3::net {

class Deadline {
public:
    // milliseconds from now; negative: no limit.
    void start(int milliseconds) {
        limited = milliseconds >= 0;
        end = GetTickCount64() + static_cast<ULONGLONG>(limited ? milliseconds : 0);
    }
    // Milliseconds left (0 once passed); -1 without a limit.
    int left() const {
        if (!limited) return -1;
        const ULONGLONG now = GetTickCount64();
        return now >= end ? 0 : static_cast<int>(end - now);
    }
    bool hasPassed() const { return limited && GetTickCount64() >= end; }

private:
    bool limited = false;
    ULONGLONG end = 0;
};

}  // namespace orva3::net
