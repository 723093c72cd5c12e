/*
 * Calls the begin and end functions last given to set, and skips one that is null.
 */
#include "ServingHooks.h"

namespace ServingHooks {

namespace {
Begin beginHook = nullptr;
End endHook = nullptr;
}  // namespace

void set(Begin begin, End end)
{
    beginHook = begin;
    endHook = end;
}

void begin(const std::string& mode)
{
    if (beginHook != nullptr) beginHook(mode);
}

void end()
{
    if (endHook != nullptr) endHook();
}

}  // namespace ServingHooks
