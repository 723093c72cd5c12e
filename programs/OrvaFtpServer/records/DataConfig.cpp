/*
 * Turns a time-out's seconds into milliseconds without overflowing an int.
 */
#include "DataConfig.h"

#include <climits>
#include <cstdint>

int DataConfig::toMilliseconds(int seconds)
{
    // Multiplied in 64 bits: 2147483 gives 2147483000, while 2147484 would pass INT_MAX and is
    // capped.
    const std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000;
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}
