#pragma once

#include <string>
#include <vector>

namespace orva3::define {

// Month and day names and the ids of the date-time text formats.
class DefineDateTime {
public:
    DefineDateTime() = delete;

    static constexpr int MONTH_MIN = 1;
    static constexpr int MONTH_MAX = 12;
    static constexpr int FORMAT_DATETIME_MS = 1;
    static constexpr int FORMAT_DATETIME = 2;
    static constexpr int FORMAT_DATE = 3;
    static constexpr int FORMAT_DEFAULT = 1;

    // Entry i of a month table names month i + 1; entry i of a day table
    // names day of week i (0 Sunday to 6 Saturday).
    static const std::vector<std::string>& MONTH_NAMES_SHORT;
    static const std::vector<std::string>& MONTH_NAMES_LONG;
    static const std::vector<std::string>& DAY_NAMES_JAPANESE;
    static const std::vector<std::string>& DAY_NAMES_ENGLISH;

    static const std::string STRING_AM;
    static const std::string STRING_PM;
    static const std::string STRING_AM_JAPANESE;
    static const std::string STRING_PM_JAPANESE;

    // Empties the four name tables and fills them again.
    static void initialize();
};

} // namespace orva3::define
