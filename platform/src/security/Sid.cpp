/*
 * Builds and measures SIDs in their binary form. makeSid lays out the bytes for the user, group
 * and everyone SIDs, and sidLength derives the size of a given SID from its count byte.
 */
#include "Sid.h"

#include <cstring>

namespace win32::detail {

namespace {

std::string makeSid(BYTE authority, std::initializer_list<DWORD> subAuthorities) {
    // Eight fixed bytes and four per sub-authority: two of them make 16 bytes, Everyone's single
    // one 12.
    std::string bytes(8 + 4 * subAuthorities.size(), '\0');
    bytes[0] = 1;  // revision
    bytes[1] = static_cast<char>(subAuthorities.size());
    bytes[7] = static_cast<char>(authority);  // 48-bit authority, big-endian
    std::size_t at = 8;
    for (DWORD sub : subAuthorities) {
        std::memcpy(&bytes[at], &sub, 4);
        at += 4;
    }
    return bytes;
}

constexpr BYTE kUnixAuthority = 22;
constexpr BYTE kWorldAuthority = 1;

}  // namespace

std::string userSid(uid_t uid) { return makeSid(kUnixAuthority, {1, static_cast<DWORD>(uid)}); }
std::string groupSid(gid_t gid) { return makeSid(kUnixAuthority, {2, static_cast<DWORD>(gid)}); }
std::string everyoneSid() { return makeSid(kWorldAuthority, {0}); }

std::size_t sidLength(const void* sid, std::size_t limit) {
    if (sid == nullptr || limit < 8) return 0;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    // The revision must be 1, and a SID has at most 15 sub-authorities, so no valid length exceeds
    // 68.
    if (bytes[0] != 1 || bytes[1] > 15) return 0;
    std::size_t length = 8 + 4 * static_cast<std::size_t>(bytes[1]);
    return length <= limit ? length : 0;
}

}  // namespace win32::detail
