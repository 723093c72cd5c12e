#pragma once
// A path as the windows show it and take it from a person: the Linux form
// ("/home/user/ftp"), while the system keeps and stores paths in the
// Windows form of its own drive ("C:\home\user\ftp", where C: is the Linux
// root). Fields convert at their edge: toShown when a stored path is put
// into a field or a text, fromShown when a typed one is read back. Texts
// are Shift_JIS; 0x5C may be the trail byte of a character ("表" is 95 5C)
// and is never taken for a separator.
#include <string>

namespace orva3 {

class ShownPath {
public:
    ShownPath() = delete;

    // "C:\a\b" -> "/a/b", "C:\" -> "/"; a relative path gets "/" for its
    // separators; a path on another drive, or a network path, as it is.
    static std::string toShown(const std::string& stored);
    // "/a/b" -> "C:\a\b"; any other path (one that has its drive, a
    // relative one, one that begins with "\") only gets "\" for its
    // separators; "" stays "".
    static std::string fromShown(const std::string& shown);
};

}  // namespace orva3
