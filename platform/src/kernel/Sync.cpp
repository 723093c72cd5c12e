// Waiting, sleeping and critical sections.
#include <win32/sync.h>

#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto object = win32::findHandle(hHandle, win32::handleKind(hHandle));
    auto* waitable = dynamic_cast<win32::WaitableObject*>(object.get());
    if (waitable == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return waitable->wait(dwMilliseconds);
}

namespace {
thread_local bool preciseTimers = false;
}  // namespace

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (!preciseTimers) {
        // A pause of 1 ms is 1 ms, as with Win32's 1 ms timer period, not 1 ms
        // plus the kernel's default 50 us of timer slack: a thread that
        // paces its work by short pauses (a transfer's blocks) keeps its rate.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        preciseTimers = true;
    }
    for (;;) {
        timespec span{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
        timespec left{};
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &span, &left) == EINTR) span = left;
        if (dwMilliseconds != INFINITE) return;
    }
}

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lpCriticalSection->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(&lpCriticalSection->mutex);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    return pthread_mutex_trylock(&lpCriticalSection->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_unlock(&lpCriticalSection->mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_destroy(&lpCriticalSection->mutex);
}
