#pragma once
// One window timer without a callback: WM_TIMER goes to the window. Stop it
// (or destroy the object) before the window is destroyed.
#include <win32/user.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Timer : public orva3::Object {
public:
    Timer();
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(HWND window, UINT_PTR timerId, UINT milliseconds);
    // KillTimer's result; 0 when no timer runs.
    BOOL stop();
    bool isRunning() const;

private:
    HWND window;
    UINT_PTR timerId;
};

}  // namespace orva3::windows
