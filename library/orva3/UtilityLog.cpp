/*
 * Translates log levels and actions between their names in text and the numbers the program works
 * with. Levels are compared one by one with named constants, while actions are found by their
 * position in a table. Text that matches nothing falls back to a default number, so a caller can't
 * tell a misspelt name from the default's own.
 */
#include "orva3/UtilityLog.h"

#include "orva3/UtilityString.h"
#include "orva3/define/DefineAction.h"
#include "orva3/define/DefineLog.h"
#include "orva3/define/DefineString.h"

namespace orva3 {

using define::DefineAction;
using define::DefineLog;
using define::DefineString;

// Case counts here, unlike in toAction: the name is trimmed but not converted.
int UtilityLog::toLevel(std::string name)
{
    // Two names carry a trailing blank so that all are five wide; a name
    // read from a file is compared without it.
    const std::string trimmed = UtilityString::trim(name, DefineString::TRIM_BOTH);
    if (trimmed == DefineLog::NAME_TRACE) {
        return DefineLog::LEVEL_TRACE;
    }
    if (trimmed == DefineLog::NAME_DEBUG) {
        return DefineLog::LEVEL_DEBUG;
    }
    if (trimmed == UtilityString::trim(DefineLog::NAME_INFO, DefineString::TRIM_BOTH)) {
        return DefineLog::LEVEL_INFO;
    }
    if (trimmed == UtilityString::trim(DefineLog::NAME_WARN, DefineString::TRIM_BOTH)) {
        return DefineLog::LEVEL_WARN;
    }
    if (trimmed == DefineLog::NAME_ERROR) {
        return DefineLog::LEVEL_ERROR;
    }
    if (trimmed == DefineLog::NAME_FATAL) {
        return DefineLog::LEVEL_FATAL;
    }
    return DefineLog::LEVEL_TRACE;
}

std::string UtilityLog::toLevelName(int level)
{
    switch (level) {
    case DefineLog::LEVEL_DEBUG:
        return DefineLog::NAME_DEBUG;
    case DefineLog::LEVEL_INFO:
        return DefineLog::NAME_INFO;
    case DefineLog::LEVEL_WARN:
        return DefineLog::NAME_WARN;
    case DefineLog::LEVEL_ERROR:
        return DefineLog::NAME_ERROR;
    case DefineLog::LEVEL_FATAL:
        return DefineLog::NAME_FATAL;
    // LEVEL_TRACE has no case of its own and lands here together with unknown numbers.
    default:
        return DefineLog::NAME_TRACE;
    }
}

int UtilityLog::toAction(std::string name)
{
    // Case does not count; blanks do.
    const std::string upper = UtilityString::toUpper(name);
    // The index found is the action's number, so reordering the table renumbers the actions; an
    // entry not in upper case would never match.
    for (int i = 0; i < DefineAction::ACTION_COUNT; ++i) {
        if (upper == DefineAction::names[i]) {
            return i;
        }
    }
    return DefineAction::ACTION_NONE;
}

bool UtilityLog::isAction(int number)
{
    return number >= 0 && number < DefineAction::ACTION_COUNT;
}

}  // namespace orva3
