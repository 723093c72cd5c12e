#pragma once

#include <string>

namespace orva3::define {

// printf patterns of the three date-time format ids; their int arguments
// are year, month, day, hour, minute, second, millisecond as far as the
// pattern reaches.
class DefineFormat {
public:
    DefineFormat() = delete;

    static const std::string PATTERN_DATETIME_MS;  // id 1
    static const std::string PATTERN_DATETIME;     // id 2
    static const std::string PATTERN_DATE;         // id 3
};

} // namespace orva3::define
