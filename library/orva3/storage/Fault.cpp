/*
 * Gives each fault a fixed text; these are string literals, so a caller may keep the pointer and
 * never frees it.
 */
#include "orva3/storage/Fault.h"

namespace orva3::storage {

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::NONE: return "none";
    case Fault::NOT_FOUND: return "not found";
    case Fault::DENIED: return "denied";
    case Fault::EXISTS: return "exists";
    case Fault::NOT_A_FOLDER: return "not a folder";
    case Fault::IS_A_FOLDER: return "is a folder";
    case Fault::NOT_EMPTY: return "not empty";
    case Fault::IN_USE: return "in use";
    case Fault::FULL: return "full";
    case Fault::LIMIT: return "limit";
    case Fault::UNAVAILABLE: return "unavailable";
    case Fault::BAD_NAME: return "bad name";
    case Fault::INVALID: return "invalid";
    case Fault::UNSUPPORTED: return "unsupported";
    case Fault::FAILED: return "failed";
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer.
    return "failed";
}

}  // namespace orva3::storage
