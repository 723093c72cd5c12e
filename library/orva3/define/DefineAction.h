#pragma once

#include <string>

namespace orva3::define {

// Failure actions of the log-message catalogue; an action's number is the
// position of its name in `names`.
class DefineAction {
public:
    DefineAction() = delete;

    static const std::string NAME_NONE;
    static const std::string NAME_RETRY;
    static const std::string NAME_ABORT;
    static const std::string NAME_STOP;
    static const std::string NAME_SKIP;

    static constexpr int ACTION_NONE = 0;
    static constexpr int ACTION_COUNT = 5;

    static const std::string names[ACTION_COUNT];
};

} // namespace orva3::define
