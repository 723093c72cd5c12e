#include "StoreTransferText.h"

#include <charconv>

namespace StoreTransferText {

std::string format(long long bytes, long long milliseconds)
{
    return std::to_string(bytes) + " " + std::to_string(milliseconds);
}

bool read(const std::string& text, long long& bytes, long long& milliseconds)
{
    const std::string::size_type space = text.find(' ');
    if (space == std::string::npos) return false;
    long long first = 0;
    long long second = 0;
    const char* begin = text.data();
    const char* middle = begin + space;
    const char* end = begin + text.size();
    const auto one = std::from_chars(begin, middle, first);
    const auto two = std::from_chars(middle + 1, end, second);
    if (one.ec != std::errc() || one.ptr != middle || two.ec != std::errc() || two.ptr != end || first < 0 ||
        second < 0)
        return false;
    bytes = first;
    milliseconds = second;
    return true;
}

}  // namespace StoreTransferText
