#include "orva3/windows/Thread/Thread.h"

namespace orva3::windows {

Thread::Thread() : handle(nullptr), threadId(0), ended(false), resumePending(false) {}

Thread::~Thread() { close(); }

DWORD Thread::start(DWORD creationFlags, DWORD stackSize, LPSECURITY_ATTRIBUTES attributes) {
    close();
    ended.store(false);
    DWORD newId = 0;
    handle = CreateThread(attributes, stackSize, &Thread::threadRoutine, this, creationFlags, &newId);
    if (handle != nullptr) {
        threadId = newId;
        resumePending = (creationFlags & CREATE_SUSPENDED) != 0;
    }
    return threadId;
}

DWORD Thread::resume() {
    if (handle == nullptr) return 0;
    DWORD previous = ResumeThread(handle);
    if (previous == 1) resumePending = false;
    return previous;
}

DWORD Thread::wait(DWORD timeout) {
    if (handle == nullptr) return 0;
    return WaitForSingleObject(handle, timeout);
}

DWORD Thread::getExitCode() {
    if (handle == nullptr) return 0;
    if (ended.load()) {
        // run() has returned; the thread is at most finishing its exit.
        WaitForSingleObject(handle, INFINITE);
    }
    DWORD code = 0;
    if (!GetExitCodeThread(handle, &code)) return 0;
    return code;
}

bool Thread::isEnded() const { return handle != nullptr && ended.load(); }

int Thread::terminate(DWORD) {
    if (handle == nullptr) return 0;
    // Never killed: the owner has unblocked run(), so its end is near.
    if (!resumePending) WaitForSingleObject(handle, INFINITE);
    return 1;
}

int Thread::close() {
    if (handle == nullptr) return 1;
    // A thread never resumed has not run and never will: closing the handle
    // ends it without running run().
    if (!resumePending) WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    handle = nullptr;
    resumePending = false;
    return 1;
}

DWORD Thread::getThreadId() const { return threadId; }

DWORD WINAPI Thread::threadRoutine(LPVOID object) {
    Thread* self = static_cast<Thread*>(object);
    DWORD result = static_cast<DWORD>(self->run());
    // The last touch of the object: after this the owner may let it go.
    self->ended.store(true);
    return result;
}

}  // namespace orva3::windows
