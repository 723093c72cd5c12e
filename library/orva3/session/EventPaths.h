#pragma once
// The one maker of an event's paths, for every protocol alike: where a
// request's path leads below the home (path, and a rename's target) and
// where the session's storage keeps it (diskPath, the transfer log's and
// the hooks' disk path). The storage answers both: a local home gives the
// file's Linux path, an object-store home the object's location
// ("s3://bucket/prefix/key"), so that an event names the same place
// whichever protocol did the act.
//
// Threads: the session's own (its storage's).
#include <string>

#include "orva3/session/Event.h"
#include "orva3/storage/Storage.h"

namespace orva3::session::EventPaths {

// path, diskPath and (a rename) target of an event on a path below the
// home, as the storage names them (storage paths: UTF-8, relative to its
// current folder or from its root); no target leaves target alone.
void place(Event& event, storage::Storage& storage, const std::string& path,
           const std::string* target = nullptr);

// A location the storage gave (its location(), or an open file's) as an
// event's diskPath; "" for none, or no storage.
std::string diskPathOf(storage::Storage* storage, const std::string& location);

}  // namespace orva3::session::EventPaths
