#include "orva3/log/DefaultPatternLayout.h"

#include <ctime>

#include <log4cpp/LoggingEvent.hh>

namespace orva3::log {

namespace {

const char* const PATTERN = "%d{%Y/%m/%d %H:%M:%S.%l} %m\r\n";
// The part of the time format before "%l", which PatternLayout hands to
// strftime with the milliseconds put in.
const char* const SECONDS_FORMAT = "%Y/%m/%d %H:%M:%S.";

}  // namespace

bool DefaultPatternLayout::isDefault(const std::string& crLfPattern) { return crLfPattern == PATTERN; }

std::string DefaultPatternLayout::format(const log4cpp::LoggingEvent& event)
{
    std::string line;
    appendLine(line, event.timeStamp.getSeconds(), event.timeStamp.getMilliSeconds(), event.message);
    return line;
}

void DefaultPatternLayout::appendLine(std::string& out, std::time_t second, int milliseconds,
                                      std::string_view message)
{
    // Each thread keeps the text of the last second it wrote in.
    thread_local std::time_t shownSecond = -1;
    thread_local char shown[64];
    thread_local std::size_t shownLength = 0;
    if (second != shownSecond) {
        std::tm local{};
        localtime_r(&second, &local);
        shownLength = std::strftime(shown, sizeof shown, SECONDS_FORMAT, &local);
        shownSecond = second;
    }
    out.reserve(out.size() + shownLength + 6 + message.size());
    out.append(shown, shownLength);
    out += static_cast<char>('0' + milliseconds / 100 % 10);
    out += static_cast<char>('0' + milliseconds / 10 % 10);
    out += static_cast<char>('0' + milliseconds % 10);
    out += ' ';
    out += message;
    out += "\r\n";
}

}  // namespace orva3::log
