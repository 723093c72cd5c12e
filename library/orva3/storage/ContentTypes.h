#pragma once
// The media type a file's name says it holds, for a storage that keeps one
// with each file (an object store answers it to every reader that fetches
// the object straight from it, a browser included). Only the name's last
// extension is read, its letters' case ignored; a name this table does not
// know is application/octet-stream, which claims nothing about its bytes.
#include <string>
#include <string_view>

namespace orva3::storage {

class ContentTypes {
public:
    static const char* const UNKNOWN;
    // The type of a file's name or key (its last segment's extension).
    static std::string ofName(std::string_view name);
};

}  // namespace orva3::storage
