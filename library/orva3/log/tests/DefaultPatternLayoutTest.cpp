// The default pattern's own layout writes what log4cpp's PatternLayout
// writes for it, whatever the time and the message.
#include "orva3/log/DefaultPatternLayout.h"

#include <gtest/gtest.h>

#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/TimeStamp.hh>

#include <string>
#include <utility>
#include <vector>

using orva3::log::DefaultPatternLayout;

TEST(DefaultPatternLayoutTest, WritesWhatPatternLayoutWrites) {
    const std::string pattern = "%d{%Y/%m/%d %H:%M:%S.%l} %m\r\n";
    ASSERT_TRUE(DefaultPatternLayout::isDefault(pattern));
    EXPECT_FALSE(DefaultPatternLayout::isDefault("%d{%Y/%m/%d %H:%M:%S.%l} %p %m\r\n"));
    log4cpp::PatternLayout reference;
    reference.setConversionPattern(pattern);
    DefaultPatternLayout layout;
    // Seconds and microseconds: the same second twice (the kept text), a
    // later one, an earlier one again, the last millisecond of a second.
    const std::vector<std::pair<int, int>> times = {
        {1765000000, 0},      {1765000000, 5000},  {1765000001, 999999}, {1765000000, 123456},
        {1700000000, 1000},   {0, 0},              {2000000000, 10000},  {1765000001, 99999},
    };
    const std::vector<std::string> messages = {"", "INFO  C1000004 a(b|1) :plain", "100% %d %m %n",
                                               "line\r\nbreak", "接続しました。"};
    for (const auto& [seconds, microseconds] : times) {
        for (const std::string& message : messages) {
            log4cpp::LoggingEvent event("orvasys.logger", message, "", log4cpp::Priority::INFO);
            event.timeStamp = log4cpp::TimeStamp(seconds, microseconds);
            EXPECT_EQ(layout.format(event), reference.format(event)) << seconds << "." << microseconds;
        }
    }
}
