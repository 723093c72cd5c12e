/*
 * Fixes the order of a load, while derived classes supply each step.
 */
#include "orva3/access/Access.h"

namespace orva3::access {

Access::Access() {}

Access::~Access() {}

int Access::load(data::DataFile* record)
{
    int result = open(record);
    if (result != 1) {
        return result;
    }
    result = read(record);
    if (result != 1) {
        return result;
    }
    // The answer of close is dropped: load still returns read's 1 when closing fails.
    close(record);
    return result;
}

}  // namespace orva3::access
