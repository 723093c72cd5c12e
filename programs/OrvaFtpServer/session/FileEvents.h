#pragma once
// The events of requests on a session's files, as every protocol that
// speaks UTF-8 paths (SFTP, WebDAV) makes them: the request, the path as
// the client named it, where it leads below the home and where the storage
// keeps it (the transfer log's and the hooks' disk path; EventPaths, as
// FTP's).
//
// Threads: the session's own (its storage's).
#include <string>

#include "orva3/session/Event.h"
#include "orva3/storage/Storage.h"

namespace FileEvents {

// The event of a request on a path (and a rename's target) below the
// home; storage null (before a login): the names alone.
orva3::session::Event of(orva3::session::EventKind kind, const std::string& request, const std::string& path,
                         const std::string& target, orva3::storage::Storage* storage);

}  // namespace FileEvents
