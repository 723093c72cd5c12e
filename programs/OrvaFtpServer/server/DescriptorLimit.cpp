#include "DescriptorLimit.h"

#include <sys/resource.h>

namespace DescriptorLimit {

void raiseToHard()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // Nothing here waits on descriptors with select(): none is too high.
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace DescriptorLimit
