/*
 * Copies the request and the client's own paths into an event, then hands it to EventPaths with
 * the storage.
 */
#include "FileEvents.h"

#include "orva3/session/EventPaths.h"

namespace FileEvents {

orva3::session::Event of(orva3::session::EventKind kind, const std::string& request, const std::string& path,
                         const std::string& target, orva3::storage::Storage* storage)
{
    orva3::session::Event event;
    event.kind = kind;
    event.request = request;
    event.named = path;
    event.namedTarget = target;
    // An empty target goes to place as null, not as an empty path.
    if (storage != nullptr)
        orva3::session::EventPaths::place(event, *storage, path, target.empty() ? nullptr : &target);
    return event;
}

}  // namespace FileEvents
