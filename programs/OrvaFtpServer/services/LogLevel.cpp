/*
 * Converts the settings' level text and sets it on the logger for the whole process; empty text
 * never reaches toLevel.
 */
#include "LogLevel.h"

#include "orva3/UtilityLog.h"
#include "orva3/define/DefineLog.h"
#include "orva3/log/Logger.h"

namespace LogLevel {

void apply(const DataLogSettings& settings)
{
    const std::string level = settings.getLevel();
    orva3::log::Logger::setLevel(level.empty() ? orva3::define::DefineLog::LEVEL_INFO
                                               : orva3::UtilityLog::toLevel(level));
}

}  // namespace LogLevel
