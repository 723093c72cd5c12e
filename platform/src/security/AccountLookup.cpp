// LookupAccountSidA over the user and group databases.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <vector>
#include <win32/security.h>

#include "../kernel/FileInternal.h"
#include "Sid.h"

namespace {

// Looks a name up with the reentrant calls, growing the scratch buffer as asked.
bool userName(uid_t uid, std::string& name) {
    // The scratch space starts at 1024 bytes and doubles on each ERANGE, up to 1 MiB after ten
    // doublings. At that size ERANGE is no longer retried and counts as a failure.
    std::vector<char> buffer(1024);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An id without an entry is reported as error 0 with a null result, so both have to be
        // checked.
        if (error != 0 || found == nullptr) return false;
        // pw_name points into buffer, so it is copied out before the buffer is destroyed.
        name = found->pw_name;
        return true;
    }
}

// The same loop as userName over the group database. The members of a large group share the
// scratch buffer, so growing it matters here even for a short name.
bool groupName(gid_t gid, std::string& name) {
    std::vector<char> buffer(1024);
    for (;;) {
        struct group entry;
        struct group* found = nullptr;
        int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr) return false;
        name = found->gr_name;
        return true;
    }
}

// The host's own name, up to its first dot, as the domain of its accounts.
std::string hostName() {
    // Zero filled and passed as one byte shorter, so the text stays terminated even if gethostname
    // cuts a long name.
    char buffer[256] = {};
    // Without a host name the domain is empty, and the account lookup still goes on.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
    std::string name(buffer);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace

// Turns a SID back into an account name and domain. Everyone is recognised by its bytes, and user
// and group SIDs by the id they carry. The name buffers and peUse are written only on success; the
// two lengths are also written when a buffer is missing or too small.
BOOL LookupAccountSidA(LPCSTR lpSystemName, PSID Sid, LPSTR Name, LPDWORD cchName, LPSTR ReferencedDomainName,
                       LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
    if (lpSystemName != nullptr && *lpSystemName != '\0') {
        SetLastError(ERROR_NONE_MAPPED);  // only the local system is known
        return FALSE;
    }
    if (cchName == nullptr || cchReferencedDomainName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The interface passes no size for the SID, so the length comes from its own count byte and
    // the caller must supply that many readable bytes.
    std::size_t length = win32::detail::sidLength(Sid, std::numeric_limits<std::size_t>::max());
    if (length == 0) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::string sid(static_cast<const char*>(Sid), length);
    std::string utf8Name;
    std::string utf8Domain;
    SID_NAME_USE use = SidTypeUnknown;
    bool known = false;
    if (sid == win32::detail::everyoneSid()) {
        utf8Name = "Everyone";
        use = SidTypeWellKnownGroup;
        known = true;
    } else if (length == 16) {
        DWORD kind = 0;
        DWORD id = 0;
        // Sixteen bytes are the 8-byte start and two sub-authorities: the kind at offset 8 and the
        // id at 12. memcpy is used because the SID need not be aligned.
        std::memcpy(&kind, sid.data() + 8, 4);
        std::memcpy(&id, sid.data() + 12, 4);
        // Rebuilding the SID from the id and comparing all the bytes also checks the revision and
        // the authority, so another authority's SID of the same length is not taken for a local
        // user.
        if (sid == win32::detail::userSid(static_cast<uid_t>(id)) && kind == 1) {
            known = userName(static_cast<uid_t>(id), utf8Name);
            use = SidTypeUser;
        } else if (sid == win32::detail::groupSid(static_cast<gid_t>(id)) && kind == 2) {
            known = groupName(static_cast<gid_t>(id), utf8Name);
            use = SidTypeGroup;
        }
        utf8Domain = hostName();
    }
    std::string name;
    std::string domain;
    // A name that has no conversion counts as not mapped, and no altered name is handed out.
    if (!known || !win32::detail::sjisFromUtf8Exact(utf8Name, name) ||
        !win32::detail::sjisFromUtf8Exact(utf8Domain, domain)) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    // The capacities include the terminator: "root" needs 5, so a capacity of 4 fails. Both needed
    // sizes are then reported, even if only one buffer was short. On success the lengths leave the
    // terminator out.
    if (Name == nullptr || ReferencedDomainName == nullptr || *cchName <= name.size() ||
        *cchReferencedDomainName <= domain.size()) {
        *cchName = static_cast<DWORD>(name.size() + 1);
        *cchReferencedDomainName = static_cast<DWORD>(domain.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(Name, name.c_str(), name.size() + 1);
    std::memcpy(ReferencedDomainName, domain.c_str(), domain.size() + 1);
    *cchName = static_cast<DWORD>(name.size());
    *cchReferencedDomainName = static_cast<DWORD>(domain.size());
    if (peUse != nullptr) *peUse = use;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
