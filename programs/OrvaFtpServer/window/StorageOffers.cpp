#include "StorageOffers.h"

#include "../records/ObjectStoreSettings.h"

namespace StorageOffers {

std::vector<std::string> all()
{
    std::vector<std::string> offered = {"local"};
    std::string name;
    for (const SettingsFile* file : ObjectStoreSettings::files())
        if (ObjectStoreSettings::isStoreFile(*file, &name)) offered.push_back("object:" + name + "/");
    return offered;
}

}  // namespace StorageOffers
