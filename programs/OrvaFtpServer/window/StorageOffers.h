#pragma once
// What the account dialog's storage box offers: the local disk, then each
// object store the server holds (its file met at the start or a reload, or
// made since), as "object:NAME/", the prefix left to be typed after it.
#include <string>
#include <vector>

namespace StorageOffers {

std::vector<std::string> all();

}  // namespace StorageOffers
