#pragma once
// The single-instance mutex: "__MUTEX_ORVA_ZEB:" + the English program title.
// The first process that creates it owns it until the object goes; a later
// process opens the same mutex and learns that it already existed.
#include <string>

#include <win32/types.h>

extern const std::string mutexNamePrefix;  // "__MUTEX_ORVA_ZEB"

class MutexZeb {
public:
    // create(name).
    explicit MutexZeb(const std::string& name);
    // release().
    ~MutexZeb();
    MutexZeb(const MutexZeb&) = delete;
    MutexZeb& operator=(const MutexZeb&) = delete;

    // Releases a held mutex, then creates or opens prefix + ":" + name,
    // asking for ownership. Remembers whether it already existed.
    void create(const std::string& name);
    // 1 when a mutex was held (released and closed), 0 otherwise.
    int release();
    // The mutex existed before the last create: another instance runs.
    bool isAlreadyExists() const;

    HANDLE getHandle() const;

private:
    HANDLE handle;
    // Taken right after CreateMutexA: the thread's last error does not last.
    bool alreadyExists;
};
