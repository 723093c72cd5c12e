#include "DataLock.h"

std::recursive_mutex& DataLock::get()
{
    // Built on first use, so a static record may lock while static
    // initialisation is still running.
    static std::recursive_mutex mutex;
    return mutex;
}
