// GetFileSecurityA: a self-relative security descriptor made from the file's
// status (see <win32/security.h> for how the mode bits become entries).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <win32/security.h>

#include "../kernel/FileInternal.h"
#include "Sid.h"

namespace {

// Maps one rwx triple of the mode to an access mask. Deleting children is a right on the folder
// that holds them, so write access adds it for directories only. No bits set gives 0.
ACCESS_MASK rightsOf(bool read, bool write, bool execute, bool directory) {
    ACCESS_MASK mask = 0;
    if (read) mask |= FILE_GENERIC_READ;
    if (write) mask |= FILE_GENERIC_WRITE | (directory ? FILE_DELETE_CHILD : 0);
    if (execute) mask |= FILE_GENERIC_EXECUTE;
    return mask;
}

// Appends the value in the host's byte order, the same order in which the readers copy it back out
// with memcpy.
void appendWord(std::string& out, WORD value) { out.append(reinterpret_cast<const char*>(&value), 2); }
void appendDword(std::string& out, DWORD value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// Appends one access-allowed entry: type, flags, size, mask, then the SID.
void appendAce(std::string& out, ACCESS_MASK mask, const std::string& sid) {
    out.push_back(static_cast<char>(ACCESS_ALLOWED_ACE_TYPE));
    out.push_back(0);  // flags
    // The size covers the 4-byte entry header, the 4-byte mask and the SID. A 16-byte user SID
    // gives 24, and the 12-byte Everyone SID gives 20.
    appendWord(out, static_cast<WORD>(8 + sid.size()));
    appendDword(out, mask);
    out += sid;
}

// Builds the ACL with its entries in the fixed order owner, group, everyone. An entry is written
// even when its mask is 0, so the count is the same for every mode.
std::string buildDacl(const struct stat& status) {
    mode_t mode = status.st_mode;
    bool directory = S_ISDIR(mode);
    ACCESS_MASK owner = rightsOf(mode & S_IRUSR, mode & S_IWUSR, mode & S_IXUSR, directory);
    // The owner gets these whatever the mode says, so even a file of mode 0000 has an owner entry
    // that is not empty.
    owner |= DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
    ACCESS_MASK group = rightsOf(mode & S_IRGRP, mode & S_IWGRP, mode & S_IXGRP, directory);
    ACCESS_MASK others = rightsOf(mode & S_IROTH, mode & S_IWOTH, mode & S_IXOTH, directory);
    std::string entries;
    appendAce(entries, owner, win32::detail::userSid(status.st_uid));
    appendAce(entries, group, win32::detail::groupSid(status.st_gid));
    appendAce(entries, others, win32::detail::everyoneSid());
    std::string acl;
    acl.push_back(static_cast<char>(ACL_REVISION));
    acl.push_back(0);
    // The entries take 24 + 24 + 20 = 68 bytes, and with the 8-byte ACL header the size is 76.
    appendWord(acl, static_cast<WORD>(8 + entries.size()));
    // The entry count must match the number of appendAce calls above, since readers walk exactly
    // that many.
    appendWord(acl, 3);
    appendWord(acl, 0);
    return acl + entries;
}

// The descriptor of a file with the status given, as GetFileSecurityA
// answers it.
BOOL describeStatus(const struct stat& status, SECURITY_INFORMATION RequestedInformation,
                    PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded) {
    // Layout: header, owner SID, group SID, DACL, each part 4-byte aligned.
    std::string body;
    // Zero filled, so a part that was not asked for keeps offset 0, which the readers take as
    // absent.
    SECURITY_DESCRIPTOR_RELATIVE header{};
    header.Revision = SECURITY_DESCRIPTOR_REVISION;
    header.Control = SE_SELF_RELATIVE;
    const DWORD start = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
    if ((RequestedInformation & OWNER_SECURITY_INFORMATION) != 0) {
        // The offset is taken before the part is appended and counts from the start of the
        // descriptor. With all three parts the owner is at 20, the group at 36 and the DACL at 52,
        // for 128 bytes in total.
        header.Owner = start + static_cast<DWORD>(body.size());
        body += win32::detail::userSid(status.st_uid);
    }
    if ((RequestedInformation & GROUP_SECURITY_INFORMATION) != 0) {
        header.Group = start + static_cast<DWORD>(body.size());
        body += win32::detail::groupSid(status.st_gid);
    }
    if ((RequestedInformation & DACL_SECURITY_INFORMATION) != 0) {
        header.Control |= SE_DACL_PRESENT;
        header.Dacl = start + static_cast<DWORD>(body.size());
        body += buildDacl(status);
    }
    DWORD needed = start + static_cast<DWORD>(body.size());
    // Stored before the buffer is checked, so a caller can ask with a null or short buffer and
    // then retry with the right size.
    if (lpnLengthNeeded != nullptr) *lpnLengthNeeded = needed;
    if (pSecurityDescriptor == nullptr || nLength < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    unsigned char* out = static_cast<unsigned char*>(pSecurityDescriptor);
    std::memcpy(out, &header, start);
    std::memcpy(out + start, body.data(), body.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

BOOL GetFileSecurityA(LPCSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                      PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded) {
    // Refused before the path is looked at, even when other parts are requested with it.
    if ((RequestedInformation & SACL_SECURITY_INFORMATION) != 0) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    std::string path;
    if (!win32::detail::resolveOrFail(lpFileName, path)) return FALSE;
    struct stat status;
    // stat follows symbolic links. When that fails, lstat still describes a link whose target is
    // missing, and errno then comes from lstat.
    if (::stat(path.c_str(), &status) != 0 && ::lstat(path.c_str(), &status) != 0) {
        return win32::detail::failWithErrno(errno, path);
    }
    return describeStatus(status, RequestedInformation, pSecurityDescriptor, nLength, lpnLengthNeeded);
}

// The same answer as GetFileSecurityA, but for the file a find handle stands on: the status comes
// from the handle, so no path is resolved here.
bool win32::foundFileSecurity(HANDLE hFindFile, SECURITY_INFORMATION RequestedInformation,
                              PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength,
                              LPDWORD lpnLengthNeeded) {
    if ((RequestedInformation & SACL_SECURITY_INFORMATION) != 0) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return false;
    }
    struct stat status;
    if (!win32::detail::foundFileStatus(hFindFile, status)) return false;
    return describeStatus(status, RequestedInformation, pSecurityDescriptor, nLength, lpnLengthNeeded) != FALSE;
}

