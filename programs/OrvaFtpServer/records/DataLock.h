#pragma once
// The one lock of the server's shared records: the settings record
// (DataConfig), the account list (DataAccountList) and the failure-rule list
// (DataFailureList). Session threads read them while an edit made inside
// the server (the admin API's, the settings window's Apply), a reload or a
// store's follower replaces them.
//
// Every operation of those three classes (copy and assignment included)
// takes this lock for its own length, so no reader ever copies a text that
// another thread is assigning. The lock is recursive: a caller that needs
// several calls to see one state (find an account, check its password,
// count the failure) holds a DataLock::Guard around them.
//
// Never hold it while waiting for another thread or a window.
#include <mutex>
#include <utility>

class DataLock {
public:
    DataLock() = delete;

    static std::recursive_mutex& get();

    using Guard = std::lock_guard<std::recursive_mutex>;
};

// The body of a shared record's setter (its argument named value, moved in)
// and getter, each under the lock.
#define LOCKED_SET(field) \
    DataLock::Guard guard(DataLock::get()); \
    field = std::move(value)
#define LOCKED_GET(field) \
    DataLock::Guard guard(DataLock::get()); \
    return field
