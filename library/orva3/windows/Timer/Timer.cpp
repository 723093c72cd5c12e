/*
 * Keeps the window and id of one SetTimer timer, with a zero timerId meaning that none runs. Both
 * start and the destructor go through stop.
 */
#include "orva3/windows/Timer/Timer.h"

#include "orva3/windows/DestructorTrace.h"

namespace orva3::windows {

Timer::Timer() : window(nullptr), timerId(0) {}

Timer::~Timer() {
    traceDestructor(TRACE_DESTRUCTOR_BEGIN, "Windows/Timer/Timer", "Timer::~Timer", 30);
    stop();
    traceDestructor(TRACE_DESTRUCTOR_END, "Windows/Timer/Timer", "Timer::~Timer", 34);
}

void Timer::start(HWND target, UINT_PTR id, UINT milliseconds) {
    stop();
    const UINT_PTR answered = SetTimer(target, id, milliseconds, nullptr);
    if (answered) {
        window = target;
        timerId = answered;
    }
}

BOOL Timer::stop() {
    if (!timerId) return 0;
    const BOOL killed = KillTimer(window, timerId);
    // When KillTimer fails the pair is kept, so isRunning stays true and a later stop can try
    // again.
    if (killed) {
        window = nullptr;
        timerId = 0;
    }
    return killed;
}

bool Timer::isRunning() const { return timerId != 0; }

}  // namespace orva3::windows
