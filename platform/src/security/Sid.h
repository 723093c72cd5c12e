#pragma once
// The SIDs the file-security calls hand out: a user is S-1-22-1-uid, a group
// S-1-22-2-gid, the others "Everyone" S-1-1-0.
#include <sys/types.h>

#include <string>
#include <win32/security.h>

namespace win32::detail {

std::string userSid(uid_t uid);
std::string groupSid(gid_t gid);
std::string everyoneSid();

// Bytes of a SID from its start, when it is a well-formed one lying within
// limit bytes; 0 otherwise.
std::size_t sidLength(const void* sid, std::size_t limit);

}  // namespace win32::detail
