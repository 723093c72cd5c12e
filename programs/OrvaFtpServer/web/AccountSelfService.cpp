/*
 * Keeps the process's one edit operation behind a mutex; edit runs a copy of it unlocked and
 * returns its text unchanged.
 */
#include "AccountSelfService.h"

#include <mutex>

namespace AccountSelfService {

namespace {

std::mutex lock;
Edit kept;

}  // namespace

void set(Edit edit)
{
    std::lock_guard<std::mutex> guard(lock);
    kept = std::move(edit);
}

std::string edit(const std::string& account, const std::string& option, const std::string& word,
                 const std::string& caller)
{
    Edit doing;
    {
        std::lock_guard<std::mutex> guard(lock);
        doing = kept;
    }
    // Calling an empty std::function would throw std::bad_function_call.
    if (!doing) return "the server cannot change accounts from the web";
    return doing(account, option, word, caller);
}

}  // namespace AccountSelfService
