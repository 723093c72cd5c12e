#include "DefenderSetup.h"

#include <memory>

#include "BanFile.h"
#include "Defender.h"

namespace DefenderSetup {

void apply(const std::string& dataDir, const DataDefender& settings)
{
    static std::shared_ptr<BanFile> file;
    const DefenderPolicy policy = DefenderPolicy::of(settings);
    Defender& defender = Defender::global();
    defender.configure(policy);
    if (file == nullptr || file->path() != BanFile(dataDir).path()) {
        file = std::make_shared<BanFile>(dataDir, policy.banMemorySeconds);
        defender.useStore(file);
        return;
    }
    file->setMemory(policy.banMemorySeconds);
    defender.reloadBans();
}

}  // namespace DefenderSetup
