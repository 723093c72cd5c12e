// The checks of an account's policy fields (AccountFields.cpp).
#include <ctime>
#include <vector>

#include "AccountProtocols.h"
#include "OperationNames.h"
#include "SettingChecks.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/sshkey/SshKeyText.h"

using orva3::session::SessionPolicy;

namespace SettingChecks {

bool isOperation(const std::string& text)
{
    return OperationNames::isName(text);
}

bool isFolderRules(const std::string& text)
{
    // The parsed rules are dropped; only whether the parsing succeeded is used.
    std::vector<SessionPolicy::FolderRule> rules;
    return OperationNames::parseRules(text, rules);
}

bool isDateOrEmpty(const std::string& text)
{
    if (text.empty()) return true;
    // Fixing the length and the dashes first makes the indexing below valid and leaves std::stoi
    // nothing but digits.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    std::tm day{};
    // tm counts years from 1900 and months from 0. "2023-02-30" becomes 123, 1, 30; timegm turns
    // that into 2 March, month 2, and the comparison at the end refuses it.
    day.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    day.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    day.tm_mday = std::stoi(text.substr(8, 2));
    // At noon no date can give -1, which is also the valid time 1969-12-31 23:59:59, so -1 below
    // can only mean failure.
    day.tm_hour = 12;
    std::tm normal = day;
    // A day that does not exist (02-30) comes back as another one.
    if (timegm(&normal) == -1) return false;
    return normal.tm_year == day.tm_year && normal.tm_mon == day.tm_mon && normal.tm_mday == day.tm_mday;
}

bool isPublicKeys(const std::string& text)
{
    std::vector<orva3::sshkey::SshKeyText::Facts> keys;
    std::string reason;
    return orva3::sshkey::SshKeyText::readPublicKeys(text, keys, reason);
}

bool isProtocol(const std::string& text)
{
    return AccountProtocols::isName(text);
}

bool isGroupName(const std::string& text)
{
    if (text.empty() || text.size() > 64 || text.front() == ' ' || text.back() == ' ') return false;
    // Read as unsigned, the bytes of a multibyte name above 0x7F are not mistaken for negative
    // values below 0x20.
    for (unsigned char c : text)
        if (c == ',' || c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace SettingChecks
