#pragma once

#include <string>

namespace orva3 {

// Conversions between log-level and failure-action names and numbers.
// A name or number outside the tables gives the default (TRACE, NONE).
class UtilityLog {
public:
    UtilityLog() = delete;

    static int toLevel(std::string name);
    static std::string toLevelName(int level);
    static int toAction(std::string name);
    static bool isAction(int number);
};

} // namespace orva3
