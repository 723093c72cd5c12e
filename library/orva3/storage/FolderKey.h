#pragma once
// A folder as its storage knows it, whatever path leads to it: the key the
// quota knows an account's home by (AccountUsage::setHome), and what a rename
// compares with the folders that hold its two ends (Storage::holdingFolders),
// so that a file moved into another account's home counts there. The storage
// makes it (Storage::rootKey, holdingFolders); to everyone above the storage
// it is opaque: two keys are the same folder or not, and its text is for
// records only. The local disk's is the folder's device and inode.
#include <string>
#include <utility>

namespace orva3::storage {

class FolderKey {
public:
    // No folder known.
    FolderKey() = default;
    explicit FolderKey(std::string text) : text_(std::move(text)) {}

    bool empty() const { return text_.empty(); }
    // The key as its storage wrote it.
    const std::string& text() const { return text_; }
    // The same folder (two empty keys are equal: ask empty() first where
    // "unknown" must match nothing).
    bool operator==(const FolderKey& other) const = default;

private:
    std::string text_;
};

}  // namespace orva3::storage
