#pragma once
// The edge between a client's URL and the storage's paths, for WebDAV: a
// request's path (as it came on the wire, still percent-encoded) below the
// DAV prefix made into the storage's form (UTF-8, "/" between names, from
// the home's root), and back into an href.
//
// What is refused here, so that it never reaches the storage: a malformed
// escape, an escaped "/" or "\" (a name holding a separator would be read
// as two by the storage), a literal "\" (the storage's second separator),
// a control byte (NUL included) and bytes that are not UTF-8. Steps of
// ".." stay in the path: the storage resolves them and never climbs above
// its root (Storage.h), so nothing here is a check that a later use could
// miss.
#include <string>
#include <string_view>

namespace orva3::webdav::DavPath {

// The path below prefix ("/dav"): "/dav" and "/dav/" are the root "/",
// "/dav/a%20b/c" is "/a b/c". False for a URL outside the prefix or one
// refused (see above).
bool fromUrl(std::string_view url, std::string_view prefix, std::string& path);

// Percent-decoding alone, with the refusals above; false when refused.
bool decode(std::string_view encoded, std::string& decoded);

// The href of a storage path below prefix: every byte outside RFC 3986's
// unreserved set and "/" escaped; a folder's ends with "/".
std::string toHref(std::string_view prefix, const std::string& path, bool folder);
// The same, added to the end of out (a listing writes thousands).
void appendHref(std::string& out, std::string_view prefix, std::string_view path, bool folder);

// A Destination header (RFC 4918 10.3: an absolute URI, or an absolute
// path) as a storage path: its authority, when it names one, must be
// host (the request's Host header, compared without case) and its scheme
// http or https; its path must lie below prefix. False otherwise.
bool fromDestination(std::string_view destination, std::string_view host, std::string_view prefix,
                     std::string& path);

// The folder holding a path ("/a/b" -> "/a", "/a" -> "/"), and its last
// name ("/a/b/" -> "b").
std::string parentOf(const std::string& path);
std::string lastName(const std::string& path);

}  // namespace orva3::webdav::DavPath
