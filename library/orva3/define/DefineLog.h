#pragma once

#include <string>

namespace orva3::define {

// Log levels, rising with severity, and their five-character names.
class DefineLog {
public:
    DefineLog() = delete;

    static constexpr int LEVEL_TRACE = 0;
    static constexpr int LEVEL_DEBUG = 1;
    static constexpr int LEVEL_INFO = 2;
    static constexpr int LEVEL_WARN = 3;
    static constexpr int LEVEL_ERROR = 4;
    static constexpr int LEVEL_FATAL = 5;

    static const std::string NAME_TRACE;  // "TRACE"
    static const std::string NAME_DEBUG;  // "DEBUG"
    static const std::string NAME_INFO;   // "INFO " (trailing blank)
    static const std::string NAME_WARN;   // "WARN " (trailing blank)
    static const std::string NAME_ERROR;  // "ERROR"
    static const std::string NAME_FATAL;  // "FATAL"
};

} // namespace orva3::define
