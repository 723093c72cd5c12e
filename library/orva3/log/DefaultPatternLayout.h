#pragma once
// The layout of the default pattern ("%d{%Y/%m/%d %H:%M:%S.%l} %m%n", "%n"
// made CR LF), giving the very text log4cpp's PatternLayout gives for it:
// the local time to the millisecond, a blank, the message, CR LF. It
// formats the date and time once a second per thread instead of once a
// record, and builds no stream.
#include <ctime>
#include <string>
#include <string_view>

#include <log4cpp/Layout.hh>

namespace orva3::log {

class DefaultPatternLayout : public log4cpp::Layout {
public:
    // The conversion pattern (CR LF form) this layout stands for.
    static bool isDefault(const std::string& crLfPattern);

    std::string format(const log4cpp::LoggingEvent& event) override;
    // The line of a message made at that time, appended to out.
    static void appendLine(std::string& out, std::time_t second, int milliseconds, std::string_view message);
};

}  // namespace orva3::log
