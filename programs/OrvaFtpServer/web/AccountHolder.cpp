/*
 * Keeps one process-wide router behind a mutex; set replaces it, and answer calls a copy of it.
 */
#include "AccountHolder.h"

#include <mutex>

namespace AccountHolderApi {

namespace {

std::mutex lock;
Router kept;

}  // namespace

void set(Router router)
{
    std::lock_guard<std::mutex> guard(lock);
    kept = std::move(router);
}

Answer answer(const std::string& method, const std::string& path, const std::string& body,
              const AccountHolder& holder)
{
    Router routing;
    {
        // Held for the copy only, so a slow route does not make other sessions wait.
        std::lock_guard<std::mutex> guard(lock);
        routing = kept;
    }
    if (!routing) return {503, R"({"error":"unavailable"})"};
    return routing(method, path, body, holder);
}

}  // namespace AccountHolderApi
