// Readers of self-relative security descriptors and their ACLs. Every read
// goes through memcpy: a caller's buffer need not be aligned.
#include <cstring>
#include <limits>
#include <win32/security.h>

#include "Sid.h"

namespace {

// Copies the fixed header out and accepts only the known revision in self-relative form. In an
// absolute descriptor these fields are pointers, so adding them as offsets would lead nowhere.
bool readHeader(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_RELATIVE& header) {
    if (descriptor == nullptr) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    std::memcpy(&header, descriptor, sizeof header);
    if (header.Revision != SECURITY_DESCRIPTOR_REVISION || (header.Control & SE_SELF_RELATIVE) == 0) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    return true;
}

// Turns an offset into a pointer inside the caller's buffer. Offset 0 would be the header itself,
// so it serves to mark a missing part and gives null.
void* at(PSECURITY_DESCRIPTOR descriptor, DWORD offset) {
    return offset == 0 ? nullptr : static_cast<unsigned char*>(descriptor) + offset;
}

// Copies the 8-byte ACL header out. A size below the header's own is rejected, and
// GetAclInformation relies on that when it subtracts the used bytes from AclSize.
bool readAcl(PACL acl, ACL& header) {
    if (acl == nullptr) {
        SetLastError(ERROR_INVALID_ACL);
        return false;
    }
    std::memcpy(&header, acl, sizeof header);
    if (header.AclSize < sizeof(ACL)) {
        SetLastError(ERROR_INVALID_ACL);
        return false;
    }
    return true;
}

}  // namespace

// The pointer returned leads into the descriptor, so it is not to be freed and is good only while
// that buffer lives. A descriptor without an owner is still a success, with a null pointer. On
// failure the outputs are left as they were.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner, LPBOOL lpbOwnerDefaulted) {
    SECURITY_DESCRIPTOR_RELATIVE header;
    if (pOwner == nullptr || lpbOwnerDefaulted == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!readHeader(pSecurityDescriptor, header)) return FALSE;
    *pOwner = at(pSecurityDescriptor, header.Owner);
    *lpbOwnerDefaulted = (header.Control & SE_OWNER_DEFAULTED) != 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Works as GetSecurityDescriptorOwner does: success with a null pointer means that the descriptor
// holds no group.
BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pGroup, LPBOOL lpbGroupDefaulted) {
    SECURITY_DESCRIPTOR_RELATIVE header;
    if (pGroup == nullptr || lpbGroupDefaulted == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!readHeader(pSecurityDescriptor, header)) return FALSE;
    *pGroup = at(pSecurityDescriptor, header.Group);
    *lpbGroupDefaulted = (header.Control & SE_GROUP_DEFAULTED) != 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Tells two cases apart: no DACL in the descriptor (present is FALSE), and a DACL marked present
// whose offset is 0 (present is TRUE, the pointer null). Callers must therefore test both outputs
// before walking the list.
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent, PACL* pDacl,
                               LPBOOL lpbDaclDefaulted) {
    SECURITY_DESCRIPTOR_RELATIVE header;
    if (lpbDaclPresent == nullptr || pDacl == nullptr || lpbDaclDefaulted == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!readHeader(pSecurityDescriptor, header)) return FALSE;
    *lpbDaclPresent = (header.Control & SE_DACL_PRESENT) != 0;
    *pDacl = *lpbDaclPresent ? static_cast<PACL>(at(pSecurityDescriptor, header.Dacl)) : nullptr;
    *lpbDaclDefaulted = (header.Control & SE_DACL_DEFAULTED) != 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// Walks the entries of an ACL within its size: false for a damaged list.
bool entryOffsets(PACL acl, const ACL& header, DWORD upTo, DWORD& offset, DWORD& inUse) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(acl);
    // The first entry follows the ACL header directly.
    offset = sizeof(ACL);
    for (DWORD i = 0; i < upTo; ++i) {
        // The entry's header must fit before it is read, or the copy below would run past the end
        // of the list.
        if (offset + sizeof(ACE_HEADER) > header.AclSize) return false;
        ACE_HEADER ace;
        std::memcpy(&ace, bytes + offset, sizeof ace);
        // The size comes from the data itself. A size of 0 would keep the walk on the same entry,
        // and one that is too large would carry it outside the ACL.
        if (ace.AceSize < sizeof(ACE_HEADER) || offset + ace.AceSize > header.AclSize) return false;
        offset += ace.AceSize;
    }
    // Set only when all upTo entries have passed. If upTo is the full count, this is the number of
    // bytes the ACL uses, header included.
    inUse = offset;
    return true;
}

}  // namespace

// Answers one of two fixed structures, chosen by the class. The caller's buffer must hold the
// whole structure; nothing is written to it on failure.
BOOL GetAclInformation(PACL pAcl, LPVOID pAclInformation, DWORD nAclInformationLength,
                       ACL_INFORMATION_CLASS dwAclInformationClass) {
    ACL header;
    if (!readAcl(pAcl, header)) return FALSE;
    if (pAclInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwAclInformationClass == AclRevisionInformation) {
        if (nAclInformationLength < sizeof(ACL_REVISION_INFORMATION)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        ACL_REVISION_INFORMATION info{header.AclRevision};
        std::memcpy(pAclInformation, &info, sizeof info);
    } else if (dwAclInformationClass == AclSizeInformation) {
        if (nAclInformationLength < sizeof(ACL_SIZE_INFORMATION)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        DWORD offset = 0;
        DWORD inUse = 0;
        // The used size is not stored in the ACL, so all the entries are walked to find it.
        if (!entryOffsets(pAcl, header, header.AceCount, offset, inUse)) {
            SetLastError(ERROR_INVALID_ACL);
            return FALSE;
        }
        // The subtraction cannot wrap: the walk ends at most at AclSize, and for an empty list
        // inUse is 8, which readAcl has required as the minimum. A 76-byte ACL with three entries
        // of 24, 24 and 20 bytes leaves 0 free.
        ACL_SIZE_INFORMATION info{header.AceCount, inUse, header.AclSize - inUse};
        std::memcpy(pAclInformation, &info, sizeof info);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Finds an entry by its index and returns a pointer into the caller's ACL. Entries vary in size,
// so those before it have to be stepped over one by one.
BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
    ACL header;
    if (!readAcl(pAcl, header)) return FALSE;
    if (pAce == nullptr || dwAceIndex >= header.AceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD offset = 0;
    DWORD inUse = 0;
    // One more than the index, so that the requested entry is itself checked to lie within the
    // list and not only those before it.
    if (!entryOffsets(pAcl, header, dwAceIndex + 1, offset, inUse)) {
        SetLastError(ERROR_INVALID_ACL);
        return FALSE;
    }
    ACE_HEADER last;
    // The entry asked for is the one just before the end of the walk.
    DWORD entry = sizeof(ACL);
    // The sizes read here have already been checked by entryOffsets. Index 0 stays at offset 8;
    // index 2 after two 24-byte entries gives 8 + 24 + 24 = 56.
    for (DWORD i = 0; i < dwAceIndex; ++i) {
        std::memcpy(&last, reinterpret_cast<unsigned char*>(pAcl) + entry, sizeof last);
        entry += last.AceSize;
    }
    *pAce = reinterpret_cast<unsigned char*>(pAcl) + entry;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Checks the form only: the revision and the sub-authority count. Whether any account has the SID
// is not asked.
BOOL IsValidSid(PSID pSid) {
    return win32::detail::sidLength(pSid, std::numeric_limits<std::size_t>::max()) != 0 ? TRUE : FALSE;
}

// Gives 0 for a null or malformed SID, so a result of 0 is never the size of a real one.
DWORD GetLengthSid(PSID pSid) {
    return static_cast<DWORD>(win32::detail::sidLength(pSid, std::numeric_limits<std::size_t>::max()));
}
