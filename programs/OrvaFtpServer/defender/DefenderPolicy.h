#pragma once
// The defender's settings as it uses them, taken from defender.xml's record
// (DataDefender) at the start and at each reload.
#include <string>
#include <vector>

#include "AddressPrefix.h"

class DataDefender;

// What scores an address, in the order of the weights.
enum class Offence { FAILED_LOGIN, NO_LOGIN, LINE_BOUND, RULE_REFUSAL, TLS_FAILED, KEY_PROBE, COUNT };

struct DefenderPolicy {
    bool enabled = true;
    int windowSeconds = 3600;
    int threshold = 20;
    int weights[static_cast<int>(Offence::COUNT)] = {1, 1, 5, 2, 1, 1};
    // The first ban's seconds, the second's...; the last holds for every later one.
    std::vector<long long> banSeconds = {900, 3600, 86400};
    long long banMemorySeconds = 7 * 86400;
    int ipv6Prefix = 64;
    std::vector<AddressPrefix> allow;
    int perAddressLimit = 10;
    int accountFailures = 0;  // 0: accounts are not protected
    int accountWindowSeconds = 600;
    int accountLockSeconds = 900;

    static DefenderPolicy of(const DataDefender& settings);
    // The ban time of the repeat-th ban (1: the first).
    long long banTime(int repeat) const;
    bool isAllowed(const std::string& address) const;
    int weightOf(Offence offence) const { return weights[static_cast<int>(offence)]; }
};
