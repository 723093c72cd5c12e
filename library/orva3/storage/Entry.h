#pragma once
// One entry of a storage: what a listing, a stat and MLSD's facts show of a
// file or folder. Names are UTF-8 (see Storage.h); the facts of a link are
// those of what it leads to inside the storage's root, and link says that
// it is one.
#include <cstdint>
#include <string>

namespace orva3::storage {

struct Entry {
    // What the server's process may do with an entry (allowed), as the
    // storage answers it: read it (a folder: list it), write it (a folder:
    // add and remove names in it), enter it (a folder).
    static constexpr int MAY_READ = 1;
    static constexpr int MAY_WRITE = 2;
    static constexpr int MAY_ENTER = 4;
    // File-time ticks (100 ns since 1601) of the Unix epoch.
    static constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;
    static constexpr std::int64_t TICKS_PER_SECOND = 10000000LL;

    // The entry's own name; a folder's own entry in its listing is ".", its
    // parent's "..".
    std::string name;
    bool folder = false;
    bool link = false;
    // Written and deleted by nobody, whatever the folder allows.
    bool readOnly = false;
    std::int64_t size = 0;
    // The last write, UTC, in file-time ticks.
    std::int64_t modified = 0;
    // The permission bits behind its rights (st_mode's lower twelve bits);
    // 0 when the storage has none to tell.
    unsigned int mode = 0;
    // With Facts::RIGHTS (see Storage::stat and Storage::list): the MAY_*
    // bits for the entry, -1 when the session may not reach it at all; the
    // bits of the folder that holds it (renaming and removing it are
    // changes of that folder); and whether it is the storage's root, which
    // is never removed or renamed.
    int allowed = -1;
    int holderAllowed = 0;
    bool root = false;
    // What tells this version of a file from every other the storage held
    // under the name (its entity tag, without quotes): a rewrite changes it
    // whatever its length and however soon after. Empty for a folder, and
    // where the storage tells none (Facts::NAMES).
    std::string entityTag;

    // The last write as Unix seconds (SFTP's mtime).
    std::int64_t modifiedUnixSeconds() const { return (modified - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND; }
};

}  // namespace orva3::storage
