/*
 * Keeps one constant table of cipher names; takesList cuts a list at its commas and asks isKnown
 * about each piece until one matches.
 */
#include "orva3/sshkey/SshCipherNames.h"

namespace orva3::sshkey {

namespace {

constexpr const char* NAMES[] = {
    "chacha20-poly1305@openssh.com",
    "aes256-gcm@openssh.com",
    "aes128-gcm@openssh.com",
    "aes256-ctr",
    "aes192-ctr",
    "aes128-ctr",
    "aes256-cbc",
    "aes192-cbc",
    "aes128-cbc",
    "3des-cbc",
};

}  // namespace

std::span<const char* const> SshCipherNames::names()
{
    return NAMES;
}

bool SshCipherNames::isKnown(const std::string& name)
{
    for (const char* known : NAMES)
        if (name == known) return true;
    return false;
}

bool SshCipherNames::takesList(const std::string& list)
{
    if (list.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // The match is exact, blanks and case included: "foo,aes128-ctr" passes on its second
        // piece, from start 4.
        if (isKnown(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start))) return true;
        if (comma == std::string::npos) return false;
        // After a trailing comma start equals list.size(), where substr still gives an empty,
        // unknown piece instead of throwing.
        start = comma + 1;
    }
}

}  // namespace orva3::sshkey
