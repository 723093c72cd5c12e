#pragma once
// File security of our Win32 stand-in.
//
// A file's security descriptor is made from its stat: the owner is the file's
// user, the group its group, and the DACL holds three access-allowed entries
// built from the mode bits, in this order: the owner, the group, and
// "Everyone" (the others). Read gives FILE_GENERIC_READ, write
// FILE_GENERIC_WRITE (and FILE_DELETE_CHILD on a directory), execute
// FILE_GENERIC_EXECUTE; the owner's entry also carries DELETE, READ_CONTROL,
// WRITE_DAC and WRITE_OWNER, so an owner with rwx on a directory has
// FILE_ALL_ACCESS. A user is the SID S-1-22-1-uid, a group S-1-22-2-gid;
// LookupAccountSidA names them through the user and group databases, with the
// host name as their domain, and names "Everyone" (S-1-1-0) with an empty
// domain. Descriptors are self-relative and laid out as on Win32, so the ACL
// and entry readers below walk them as the library expects.
#include <win32/file.h>
#include <win32/types.h>

typedef DWORD ACCESS_MASK;
typedef DWORD SECURITY_INFORMATION;
typedef void* PSECURITY_DESCRIPTOR;
typedef void* PSID;
typedef BOOL* LPBOOL;

inline constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
inline constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
inline constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
inline constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x8;

// Specific and standard rights of files and directories.
inline constexpr ACCESS_MASK FILE_READ_DATA = 0x1;         // a directory: list
inline constexpr ACCESS_MASK FILE_WRITE_DATA = 0x2;        // a directory: add a file
inline constexpr ACCESS_MASK FILE_APPEND_DATA = 0x4;       // a directory: add a subdirectory
inline constexpr ACCESS_MASK FILE_READ_EA = 0x8;
inline constexpr ACCESS_MASK FILE_WRITE_EA = 0x10;
inline constexpr ACCESS_MASK FILE_EXECUTE = 0x20;          // a directory: traverse
inline constexpr ACCESS_MASK FILE_DELETE_CHILD = 0x40;
inline constexpr ACCESS_MASK FILE_READ_ATTRIBUTES = 0x80;
inline constexpr ACCESS_MASK FILE_WRITE_ATTRIBUTES = 0x100;
inline constexpr ACCESS_MASK DELETE = 0x10000;
inline constexpr ACCESS_MASK READ_CONTROL = 0x20000;
inline constexpr ACCESS_MASK WRITE_DAC = 0x40000;
inline constexpr ACCESS_MASK WRITE_OWNER = 0x80000;
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x100000;
inline constexpr ACCESS_MASK STANDARD_RIGHTS_REQUIRED = 0xF0000;
inline constexpr ACCESS_MASK ACCESS_SYSTEM_SECURITY = 0x1000000;
inline constexpr ACCESS_MASK MAXIMUM_ALLOWED = 0x2000000;
inline constexpr ACCESS_MASK FILE_ALL_ACCESS = 0x1F01FF;
inline constexpr ACCESS_MASK FILE_GENERIC_READ = 0x120089;
inline constexpr ACCESS_MASK FILE_GENERIC_WRITE = 0x120116;
inline constexpr ACCESS_MASK FILE_GENERIC_EXECUTE = 0x1200A0;

inline constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
inline constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;

inline constexpr BYTE SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr BYTE ACL_REVISION = 2;
inline constexpr WORD SE_OWNER_DEFAULTED = 0x0001;
inline constexpr WORD SE_GROUP_DEFAULTED = 0x0002;
inline constexpr WORD SE_DACL_PRESENT = 0x0004;
inline constexpr WORD SE_DACL_DEFAULTED = 0x0008;
inline constexpr WORD SE_SELF_RELATIVE = 0x8000;

typedef struct _SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

// A SID: revision 1, the count of sub-authorities, the 48-bit authority
// (big-endian), then the sub-authorities.
typedef struct _SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
} SID;

// The self-relative descriptor: offsets from its start, 0 for a part absent.
typedef struct _SECURITY_DESCRIPTOR_RELATIVE {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
} SECURITY_DESCRIPTOR_RELATIVE, *PISECURITY_DESCRIPTOR_RELATIVE;

typedef struct _ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
} ACL, *PACL;

typedef struct _ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
} ACE_HEADER, *PACE_HEADER;

// Allow and deny entries share one layout: header, mask, then the SID, whose
// first word is SidStart.
typedef struct _ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
} ACCESS_ALLOWED_ACE, *PACCESS_ALLOWED_ACE;

typedef struct _ACCESS_DENIED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
} ACCESS_DENIED_ACE, *PACCESS_DENIED_ACE;

typedef enum _ACL_INFORMATION_CLASS {
    AclRevisionInformation = 1,
    AclSizeInformation = 2,
} ACL_INFORMATION_CLASS;

typedef struct _ACL_REVISION_INFORMATION {
    DWORD AclRevision;
} ACL_REVISION_INFORMATION;

typedef struct _ACL_SIZE_INFORMATION {
    DWORD AceCount;
    DWORD AclBytesInUse;
    DWORD AclBytesFree;
} ACL_SIZE_INFORMATION;

typedef enum _SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
} SID_NAME_USE, *PSID_NAME_USE;

// The parts asked for, as a self-relative descriptor in the caller's buffer.
// A buffer too small fails with ERROR_INSUFFICIENT_BUFFER and the size needed
// in *lpnLengthNeeded (which may be null). A missing file fails with
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a missing directory).
// SACL_SECURITY_INFORMATION fails with ERROR_PRIVILEGE_NOT_HELD.
BOOL GetFileSecurityA(LPCSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                      PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength,
                      LPDWORD lpnLengthNeeded);

// Readers of a descriptor: a pointer into it, or null for a part it does not
// hold. The flag pointers may not be null.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                LPBOOL lpbOwnerDefaulted);
BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pGroup,
                                LPBOOL lpbGroupDefaulted);
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent,
                               PACL* pDacl, LPBOOL lpbDaclDefaulted);

BOOL GetAclInformation(PACL pAcl, LPVOID pAclInformation, DWORD nAclInformationLength,
                       ACL_INFORMATION_CLASS dwAclInformationClass);
// A pointer to entry dwAceIndex of the list; ERROR_INVALID_PARAMETER past the end.
BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce);

BOOL IsValidSid(PSID pSid);
DWORD GetLengthSid(PSID pSid);

// The account and domain names of a SID (lpSystemName must be null: the local
// system). cchName and cchReferencedDomainName are buffer sizes on the way in;
// on success the lengths written without terminators; when a buffer is too
// small, FALSE with ERROR_INSUFFICIENT_BUFFER and the sizes needed (terminator
// included). A SID that names no account fails with ERROR_NONE_MAPPED; so
// does a name without a Shift_JIS form.
BOOL LookupAccountSidA(LPCSTR lpSystemName, PSID Sid, LPSTR Name, LPDWORD cchName,
                       LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                       PSID_NAME_USE peUse);

namespace win32 {

// Beyond Win32: the descriptor GetFileSecurityA would answer for the entry a
// directory scan (FindFirstFileA, FindNextFileA) handed out last, made from
// the status the scan read for it, so that a listing reads each entry's
// status once. Fails with ERROR_INVALID_HANDLE for a handle that is no scan.
bool foundFileSecurity(HANDLE hFindFile, SECURITY_INFORMATION RequestedInformation,
                       PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength,
                       LPDWORD lpnLengthNeeded);

}  // namespace win32

#ifndef ERROR_PRIVILEGE_NOT_HELD
#define ERROR_PRIVILEGE_NOT_HELD 1314
#endif
#ifndef ERROR_NONE_MAPPED
#define ERROR_NONE_MAPPED 1332
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337
#endif
#ifndef ERROR_INVALID_ACL
#define ERROR_INVALID_ACL 1336
#endif
#ifndef ERROR_INVALID_SECURITY_DESCR
#define ERROR_INVALID_SECURITY_DESCR 1338
#endif
