#pragma once
// The layout of the default pattern ("%d{%Y/%m/%d %H:%M:%S.%l} %m%n", "%n"
// made CR LF), giving the very text log4cpp's PatternLayout gives for it:
// the local time to the millisecond, a blank, the message, CR LF. It
// formats the date and time once a second per thread instead of once a
// record, and builds no stream.
#include <cstring>
#include <ctime>
#include <cstddef>
#include <string>
#include <string_view>

#include <log4cpp/Layout.hh>

namespace orva3::log {

// The three digits of each millisecond and a blank.
struct MillisecondTexts {
    char text[1000][4];
    constexpr MillisecondTexts() : text{}
    {
        for (int ms = 0; ms < 1000; ++ms) {
            text[ms][0] = static_cast<char>('0' + ms / 100);
            text[ms][1] = static_cast<char>('0' + ms / 10 % 10);
            text[ms][2] = static_cast<char>('0' + ms % 10);
            text[ms][3] = ' ';
        }
    }
};
inline constexpr MillisecondTexts MILLISECONDS{};

// "yyyy/mm/dd hh:mm:ss." of one second, as a thread last wrote it.
struct SecondText {
    std::time_t second = -1;
    char text[32] = {};
    std::size_t length = 0;
    void show(std::time_t newSecond);
};

class DefaultPatternLayout : public log4cpp::Layout {
public:
    // The conversion pattern (CR LF form) this layout stands for.
    static bool isDefault(const std::string& crLfPattern);

    std::string format(const log4cpp::LoggingEvent& event) override;
    // The line of a message made at that time, appended to out.
    static void appendLine(std::string& out, std::time_t second, int milliseconds, std::string_view message);
    // What stands before the message ("yyyy/mm/dd hh:mm:ss.mmm "), written
    // to out (TIME_SIZE bytes are written on); answers its length. Each
    // thread keeps the text of the last second it wrote in.
    static constexpr std::size_t TIME_SIZE = 40;
    static std::size_t writeTime(char* out, std::time_t second, int milliseconds)
    {
        SecondText& shown = secondText;
        if (second != shown.second) shown.show(second);
        // The whole kept text, its length or not: a copy the compiler makes
        // in a few moves.
        std::memcpy(out, shown.text, sizeof shown.text);
        std::memcpy(out + shown.length, MILLISECONDS.text[static_cast<unsigned>(milliseconds) % 1000], 4);
        return shown.length + 4;
    }

private:
    static inline thread_local SecondText secondText;
};

}  // namespace orva3::log
