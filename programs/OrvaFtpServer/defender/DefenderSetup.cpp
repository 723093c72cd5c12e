/*
 * Gives the global defender its policy and picks its ban store: the shared list while one is set,
 * else the data folder's file. Both functions hold one lock, so a reload and a change of store
 * never interleave.
 */
#include "DefenderSetup.h"

#include <memory>
#include <mutex>

#include "BanFile.h"
#include "Defender.h"
#include "SharedBanList.h"

namespace DefenderSetup {

namespace {

std::mutex setupLock;
std::shared_ptr<BanFile> file;
std::shared_ptr<SharedBanList> shared;

}  // namespace

void apply(const std::string& dataDir, const DataDefender& settings)
{
    std::lock_guard<std::mutex> guard(setupLock);
    const DefenderPolicy policy = DefenderPolicy::of(settings);
    Defender& defender = Defender::global();
    defender.configure(policy);
    if (file == nullptr || file->path() != BanFile(dataDir).path()) {
        file = std::make_shared<BanFile>(dataDir, policy.banMemorySeconds);
        // With a shared list in use the new file only stands ready for share(nullptr), and the
        // bans are reloaded below.
        if (shared == nullptr) {
            defender.useStore(file);
            return;
        }
    }
    file->setMemory(policy.banMemorySeconds);
    defender.reloadBans();
}

void share(std::shared_ptr<SharedBanList> list)
{
    std::lock_guard<std::mutex> guard(setupLock);
    shared = std::move(list);
    if (shared != nullptr)
        Defender::global().useStore(shared);
    else if (file != nullptr)
        Defender::global().useStore(file);
}

}  // namespace DefenderSetup
