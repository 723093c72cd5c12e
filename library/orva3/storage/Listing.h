#pragma once
// One listing of a storage (Storage::list), read entry by entry as the
// storage reads them, so that a large folder is never held whole: LIST and
// MLSD send each part as it is made, SFTP's READDIR takes some at a time.
//
// Threads: one thread at a time. What it holds open is closed when it is
// destroyed.
#include "orva3/storage/Entry.h"

namespace orva3::storage {

class Listing {
public:
    virtual ~Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // The next entry into entry (its fields all set as the listing's facts
    // ask); false at the end.
    virtual bool next(Entry& entry) = 0;

protected:
    Listing() = default;
};

}  // namespace orva3::storage
