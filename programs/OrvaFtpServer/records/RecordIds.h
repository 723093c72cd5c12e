#pragma once
// Hands out the ids of the server's record lists (accounts, failure rules,
// session snapshots): one above both the list's maxId and the highest id
// present. Ids stop at the largest int: an id file edited by hand can bring
// that value, and going past it would wrap into a negative id or one that is
// already taken, so the add is refused instead.
#include <limits>

class RecordIds {
public:
    RecordIds() = delete;

    // The id after max(maxId, highest, 0) in next: true; false when that is
    // already the largest int (next untouched).
    static bool next(int maxId, int highest, int& next)
    {
        int top = maxId > highest ? maxId : highest;
        if (top < 0) top = 0;
        if (top == std::numeric_limits<int>::max()) return false;
        next = top + 1;
        return true;
    }
};
