#pragma once
// A client's path as a key of an object store (see
// orva3/objectstore/ObjectStorage.h), confined beneath the
// account's prefix: the only way a name a client gives becomes a key. The
// path is read as Storage.h reads paths ("/" or "\" between names, from the
// root when it begins with one, else from the current folder; "." stays,
// ".." steps up but never above the root); empty names collapse, so a key
// never holds an empty segment, and a name with a NUL byte, or a path that
// climbs above the root, names nothing. The prefix is only ever put in
// front of what is left: no client text can reach another prefix.
#include <string>

namespace orva3::storage::ObjectKeys {

// The names below the root a path leads to, "a/b/c" ("" for the root
// itself), from the current folder (such a text, "" for the root); false
// for a path that climbs out or holds a NUL byte. folder: whether the path
// ends in a separator (it then names a folder only).
bool below(const std::string& current, const std::string& path, std::string& relative, bool& folder);

// The key of a relative text below the prefix ("" or ending in "/"):
// prefix + relative, and a folder's with its "/" (the folder's marker, and
// the prefix of what it holds).
std::string fileKey(const std::string& prefix, const std::string& relative);
std::string folderKey(const std::string& prefix, const std::string& relative);

// An account's prefix as the settings give it ("partners/acme", "/x/",
// ""), normalised: its names joined by "/" with one "/" at the end, "" for
// the bucket's top; false for one that holds "..", "." or a NUL byte.
bool normalPrefix(const std::string& given, std::string& prefix);

// The last name of a relative text ("c" of "a/b/c"), and the text of its
// folder ("a/b"; "" for a name at the root).
std::string lastName(const std::string& relative);
std::string parentOf(const std::string& relative);

}  // namespace orva3::storage::ObjectKeys
