/*
 * Hands out one count per pair of account and mount, made on first request and kept for the
 * process's life.
 */
#include "MountUsages.h"

#include <map>
#include <mutex>
#include <utility>

namespace MountUsages {

std::shared_ptr<orva3::session::AccountUsage> of(const std::string& account, const std::string& mount)
{
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<orva3::session::AccountUsage>> kept;
    std::lock_guard<std::mutex> guard(lock);
    // A new pair inserts a null pointer here, filled below under the same lock.
    std::shared_ptr<orva3::session::AccountUsage>& usage = kept[{account, mount}];
    if (usage == nullptr) usage = std::make_shared<orva3::session::AccountUsage>();
    return usage;
}

}  // namespace MountUsages
