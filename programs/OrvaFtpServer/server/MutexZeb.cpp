/*
 * Detects a second running instance through one named Win32 mutex, with a null handle meaning that
 * none is held.
 */
#include "MutexZeb.h"

#include <win32/handle.h>
#include <win32/sync.h>

const std::string mutexNamePrefix = "__MUTEX_ORVA_ZEB";

MutexZeb::MutexZeb(const std::string& name) : handle(nullptr), alreadyExists(false)
{
    create(name);
}

MutexZeb::~MutexZeb()
{
    release();
}

void MutexZeb::create(const std::string& name)
{
    if (handle != nullptr) release();
    const std::string fullName = mutexNamePrefix + ":" + name;
    handle = CreateMutexA(nullptr, TRUE, fullName.c_str());
    // A failed create gives false here, the same answer as a first instance.
    alreadyExists = handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

int MutexZeb::release()
{
    if (handle == nullptr) return 0;
    // Fails without effect in a second instance, which never owned it.
    ReleaseMutex(handle);
    CloseHandle(handle);
    // A later release, such as the destructor's, then returns 0 instead of closing twice.
    handle = nullptr;
    return 1;
}

bool MutexZeb::isAlreadyExists() const
{
    // Unchanged by release().
    return alreadyExists;
}

HANDLE MutexZeb::getHandle() const
{
    return handle;
}
