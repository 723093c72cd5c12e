#include "FileEvents.h"

#include <win32/names.h>
#include <win32/path.h>

namespace FileEvents {

namespace {

const std::string OBJECT_SCHEME = "s3://";

}  // namespace

orva3::session::Event of(orva3::session::EventKind kind, const std::string& request, const std::string& path,
                         const std::string& target, orva3::storage::Storage* storage)
{
    orva3::session::Event event;
    event.kind = kind;
    event.request = request;
    event.named = path;
    event.namedTarget = target;
    if (storage == nullptr) return event;
    event.path = storage->placeOf(path);
    event.diskPath = linuxPathOf(storage->location(path));
    if (!target.empty()) event.target = storage->placeOf(target);
    return event;
}

std::string linuxPathOf(const std::string& location)
{
    if (location.empty()) return {};
    // An object's location ("s3://bucket/key") names its place as it is.
    if (location.compare(0, OBJECT_SCHEME.size(), OBJECT_SCHEME) == 0) return location;
    win32::ScopedNameEncoding diskNames(win32::NameEncoding::Utf8);
    std::string linux;
    return win32::toLinuxPath(location, linux) ? linux : std::string();
}

}  // namespace FileEvents
