#include "orva3/file/SharedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <tuple>

namespace orva3::file {

namespace {

// A folder by identity, and the mount it was reached through: the same
// inode seen through two mounts may be writable through one only.
struct FolderKey {
    unsigned long long device;
    unsigned long long inode;
    unsigned long long mount;
    bool operator<(const FolderKey& other) const
    {
        return std::tie(device, inode, mount) < std::tie(other.device, other.inode, other.mount);
    }
};

// The folders held now. Made once and never destroyed: a holder may let go
// of its folder while the process's statics are being torn down.
struct Registry {
    std::mutex lock;
    std::map<FolderKey, std::weak_ptr<const SharedFolder>> held;
};

Registry& registry()
{
    static Registry* const made = new Registry();
    return *made;
}

// The key of an open folder; false when the kernel cannot name its mount,
// in which case the descriptor is not shared (a folder of another mount
// must never be handed out for it).
bool keyOf(int descriptor, FolderKey& key)
{
    struct statx status {};
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_MNT_ID, &status) != 0) {
        return false;
    }
    if ((status.stx_mask & STATX_INO) == 0 || (status.stx_mask & STATX_MNT_ID) == 0) return false;
    key.device = (static_cast<unsigned long long>(status.stx_dev_major) << 32) | status.stx_dev_minor;
    key.inode = status.stx_ino;
    key.mount = status.stx_mnt_id;
    return true;
}

}  // namespace

std::shared_ptr<const SharedFolder> SharedFolder::adopt(int opened)
{
    if (opened < 0) return nullptr;
    FolderKey key{};
    if (!keyOf(opened, key)) {
        return std::shared_ptr<const SharedFolder>(new SharedFolder(opened), [](const SharedFolder* folder) {
            ::close(folder->get());
            delete folder;
        });
    }
    Registry& folders = registry();
    std::lock_guard<std::mutex> guard(folders.lock);
    auto found = folders.held.find(key);
    if (found != folders.held.end()) {
        if (std::shared_ptr<const SharedFolder> kept = found->second.lock()) {
            ::close(opened);
            return kept;
        }
    }
    std::shared_ptr<const SharedFolder> made(new SharedFolder(opened), [key](const SharedFolder* folder) {
        Registry& all = registry();
        {
            std::lock_guard<std::mutex> last(all.lock);
            // A holder may have opened the folder again after the count
            // reached zero and put its own in this place: that one stays.
            auto entry = all.held.find(key);
            if (entry != all.held.end() && entry->second.expired()) all.held.erase(entry);
        }
        ::close(folder->get());
        delete folder;
    });
    folders.held[key] = made;
    return made;
}

}  // namespace orva3::file
