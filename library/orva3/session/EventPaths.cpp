#include "orva3/session/EventPaths.h"

namespace orva3::session::EventPaths {

void place(Event& event, storage::Storage& storage, const std::string& path, const std::string* target)
{
    // placeOf first: a local storage names the disk path from the place it
    // has just found, without another walk of the path.
    event.path = storage.placeOf(path);
    event.diskPath = diskPathOf(&storage, storage.location(path));
    if (target != nullptr) event.target = storage.placeOf(*target);
}

std::string diskPathOf(storage::Storage* storage, const std::string& location)
{
    if (storage == nullptr || location.empty()) return {};
    return storage->diskPath(location);
}

}  // namespace orva3::session::EventPaths
