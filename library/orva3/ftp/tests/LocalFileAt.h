#pragma once
// A file named by its Win32 path, reached through a local storage rooted at
// its folder, as a session reaches its files: for the data threads' tests.
#include <memory>
#include <string>

#include "orva3/storage/LocalStorage.h"

namespace loopback {

struct LocalFileAt {
    // No storage for a path without a folder.
    explicit LocalFileAt(const std::string& path) {
        const std::string::size_type cut = path.rfind('\\');
        if (cut == std::string::npos) return;
        storage = std::make_unique<orva3::storage::LocalStorage>(path.substr(0, cut));
        name = path.substr(cut + 1);
    }
    std::unique_ptr<orva3::storage::LocalStorage> storage;
    std::string name;
};

}  // namespace loopback
