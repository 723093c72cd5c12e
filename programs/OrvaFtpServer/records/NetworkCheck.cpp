/*
 * Checks the passive address with the shared IPv4-or-empty test.
 */
#include "NetworkCheck.h"

#include "SettingChecks.h"

bool NetworkCheck::isPassiveAddress(const std::string& text)
{
    return SettingChecks::isIpv4OrEmpty(text);
}
