/*
 * Writes a log line as time, message and CR LF. format() passes an event's parts to appendLine,
 * whose writeTime calls show() only when the thread's kept second changes.
 */
#include "orva3/log/DefaultPatternLayout.h"

#include <cstring>
#include <ctime>

#include <log4cpp/LoggingEvent.hh>

namespace orva3::log {

namespace {

const char* const PATTERN = "%d{%Y/%m/%d %H:%M:%S.%l} %m\r\n";
// The part of the time format before "%l", which PatternLayout hands to
// strftime with the milliseconds put in.
const char* const SECONDS_FORMAT = "%Y/%m/%d %H:%M:%S.";

}  // namespace

// An exact comparison: a pattern spelled otherwise is not taken, even if it would print the same.
bool DefaultPatternLayout::isDefault(const std::string& crLfPattern) { return crLfPattern == PATTERN; }

std::string DefaultPatternLayout::format(const log4cpp::LoggingEvent& event)
{
    std::string line;
    appendLine(line, event.timeStamp.getSeconds(), event.timeStamp.getMilliSeconds(), event.message);
    return line;
}

void SecondText::show(std::time_t newSecond)
{
    std::tm local{};
    localtime_r(&newSecond, &local);
    length = std::strftime(text, sizeof text, SECONDS_FORMAT, &local);
    second = newSecond;
}

void DefaultPatternLayout::appendLine(std::string& out, std::time_t second, int milliseconds,
                                      std::string_view message)
{
    // Larger than the 24 bytes of a usual time, since writeTime copies all 32 bytes of the kept
    // text.
    char time[TIME_SIZE];
    const std::size_t timeLength = writeTime(time, second, milliseconds);
    // The 2 is for CR LF, so the line needs at most one allocation.
    out.reserve(out.size() + timeLength + message.size() + 2);
    out.append(time, timeLength);
    out += message;
    out += "\r\n";
}

}  // namespace orva3::log
