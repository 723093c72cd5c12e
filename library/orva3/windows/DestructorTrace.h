#pragma once
// Trace messages of a few window-toolkit destructors. Only the removal
// wizard's own build of those classes (compiled with ORVA_DESTRUCTOR_TRACE)
// hands them to the logger; every other build compiles them out and does not
// depend on the logger at all.
#ifdef ORVA_DESTRUCTOR_TRACE
#include "orva3/log/Logger.h"
#endif

namespace orva3::windows {

// Message numbers: the destructor starts, the destructor ends.
inline constexpr int TRACE_DESTRUCTOR_BEGIN = 1000001;
inline constexpr int TRACE_DESTRUCTOR_END = 1000002;

// Writes the message when the logger has it enabled. Never throws: it runs
// inside destructors.
inline void traceDestructor([[maybe_unused]] int code, [[maybe_unused]] const char* place,
                            [[maybe_unused]] const char* method, [[maybe_unused]] int line) noexcept
{
#ifdef ORVA_DESTRUCTOR_TRACE
    try {
        if (orva3::log::Logger::isEnabled(code)) {
            orva3::log::Logger::outputCode(code, place, method, line);
        }
    } catch (...) {
    }
#endif
}

}  // namespace orva3::windows
