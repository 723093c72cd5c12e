#pragma once
// The judge a storage asks, in the step that uses a place, whether a path's
// use may go on there: the place is where the path resolved to ("/" and the
// names below the root, every link followed), so a rule of a folder guards
// what lies in it whichever way a path reached it, and the place judged is
// the one then used (never judged by one resolution and used by another).
// A session's policy stands behind it (SessionFiles).
#include <string>

namespace orva3::storage {

class PlaceGuard {
public:
    enum class Use {
        READ,    // a file's bytes read
        LIST,    // a folder's entries (or one entry's) read
        WRITE,   // a file written or made, its status set
        CHANGE,  // an entry made, removed or moved in its folder
        ENTER,   // a folder made the current one
    };

    virtual ~PlaceGuard() = default;
    virtual bool admits(const std::string& place, Use use) const = 0;
};

}  // namespace orva3::storage
