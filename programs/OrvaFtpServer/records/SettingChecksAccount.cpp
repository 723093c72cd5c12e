// The checks of an account's policy fields (AccountFields.cpp).
#include <ctime>
#include <vector>

#include "SettingChecks.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/sftp/SshKeys.h"

using orva3::session::SessionPolicy;

namespace SettingChecks {

bool isOperation(const std::string& text)
{
    int operations = 0;
    return text.find(',') == std::string::npos && SessionPolicy::parse(text, operations) && !text.empty();
}

bool isFolderRules(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::size_t equals = line.rfind('=');
        int operations = 0;
        if (equals == std::string::npos || SessionPolicy::rulePath(line.substr(0, equals)).empty() ||
            !SessionPolicy::parse(line.substr(equals + 1), operations))
            return false;
    }
    return true;
}

bool isDateOrEmpty(const std::string& text)
{
    if (text.empty()) return true;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    std::tm day{};
    day.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    day.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    day.tm_mday = std::stoi(text.substr(8, 2));
    day.tm_hour = 12;
    std::tm normal = day;
    // A day that does not exist (02-30) comes back as another one.
    if (timegm(&normal) == -1) return false;
    return normal.tm_year == day.tm_year && normal.tm_mon == day.tm_mon && normal.tm_mday == day.tm_mday;
}

bool isPublicKeys(const std::string& text)
{
    std::vector<orva3::sftp::SshKeys::Facts> keys;
    std::string reason;
    return orva3::sftp::SshKeys::readPublicKeys(text, keys, reason);
}

}  // namespace SettingChecks
