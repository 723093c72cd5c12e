/*
 * Turns Win32 file times and access-control lists into plain records. getSecurities reads the
 * descriptor of a path into a local buffer and passes it to readSecurities, which walks the list
 * and has readEntry decode the entries one by one. The account lookup is a parameter, so a caller
 * can supply its own in place of UtilityFile::lookUpAccount. Failures are not reported as errors:
 * they end in a cleared time stamp, an empty list or a record with fewer fields filled.
 */
#include "orva3/data/UtilityFileRecords.h"

#include <win32/file.h>
#include <win32/security.h>

#include <cstring>
#include <vector>

namespace orva3 {

namespace {

// The security descriptor and each looked-up name.
constexpr DWORD SECURITY_BUFFER_SIZE = 1000;

// Allow and deny entries: 4-byte header, 4-byte mask, then the SID.
constexpr std::size_t ACE_MASK_OFFSET = 4;
constexpr std::size_t ACE_SID_OFFSET = 8;
// The smallest SID: revision, count, authority, one sub-authority.
constexpr std::size_t MINIMUM_SID_SIZE = 12;

// Assigns each flag from its own bit, true or false, so nothing set earlier in the record
// survives. The mask 0x00120089, for example, gives read data (0x1), read extended attributes
// (0x8), read attributes (0x80), read control (0x20000) and synchronize (0x100000). Generic bits
// such as GENERIC_READ are not expanded and set no flag here.
void setRights(data::DataFileSecurity& record, ACCESS_MASK mask)
{
    record.setReadData((mask & FILE_READ_DATA) != 0);
    record.setWriteData((mask & FILE_WRITE_DATA) != 0);
    record.setExecute((mask & FILE_EXECUTE) != 0);
    record.setDelete((mask & DELETE) != 0);
    record.setAppendData((mask & FILE_APPEND_DATA) != 0);
    record.setReadAttributes((mask & FILE_READ_ATTRIBUTES) != 0);
    record.setReadExtendedAttributes((mask & FILE_READ_EA) != 0);
    record.setWriteAttributes((mask & FILE_WRITE_ATTRIBUTES) != 0);
    record.setWriteExtendedAttributes((mask & FILE_WRITE_EA) != 0);
    record.setReadControl((mask & READ_CONTROL) != 0);
    record.setWriteDac((mask & WRITE_DAC) != 0);
    record.setWriteOwner((mask & WRITE_OWNER) != 0);
    record.setSynchronize((mask & SYNCHRONIZE) != 0);
    record.setAccessSystemSecurity((mask & ACCESS_SYSTEM_SECURITY) != 0);
    record.setMaximumAllowed((mask & MAXIMUM_ALLOWED) != 0);
}

// One entry as a record; an entry whose SID cannot be looked up keeps empty
// names, and one too short to hold a mask or a SID keeps what it has.
data::DataFileSecurity readEntry(const unsigned char* ace, const UtilityFile::AccountLookUp& lookUp)
{
    data::DataFileSecurity record;
    record.clear();
    ACE_HEADER header;
    // Copied out as bytes rather than read through a cast pointer, so the entry needs no
    // particular alignment; the mask below is read the same way.
    std::memcpy(&header, ace, sizeof header);
    record.setAceType(header.AceType);
    // Under 8 bytes the mask would reach past the entry, so just the type is filled in. From 8 to
    // 19 bytes the mask is read and the names stay empty.
    if (header.AceSize < ACE_SID_OFFSET) {
        return record;
    }
    if (header.AceSize >= ACE_SID_OFFSET + MINIMUM_SID_SIZE) {
        PSID sid = const_cast<unsigned char*>(ace + ACE_SID_OFFSET);
        // The 20 bytes checked above cover a SID with one sub-authority. A longer one is measured
        // here by its own count: two sub-authorities make 16 bytes, so the entry must have 8 + 16
        // = 24, and with less the lookup is skipped.
        if (IsValidSid(sid) && ACE_SID_OFFSET + GetLengthSid(sid) <= header.AceSize) {
            std::string name;
            std::string domain;
            if (lookUp(sid, name, domain)) {
                record.setDomain(domain);
                record.setAccount(name);
            }
        }
    }
    ACCESS_MASK mask = 0;
    std::memcpy(&mask, ace + ACE_MASK_OFFSET, sizeof mask);
    setRights(record, mask);
    return record;
}

}  // namespace

data::DataFileTimeStamp UtilityFileRecords::getFileTimeStamp(HANDLE file)
{
    data::DataFileTimeStamp timeStamp;
    FILETIME creation = {};
    FILETIME lastAccess = {};
    FILETIME lastWrite = {};
    // The three times are set together or not at all, so a failed read cannot leave a half-filled
    // stamp.
    if (file != nullptr && GetFileTime(file, &creation, &lastAccess, &lastWrite)) {
        timeStamp.setCreationTime(UtilityFile::fileTimeToDateTime(creation));
        timeStamp.setLastAccessTime(UtilityFile::fileTimeToDateTime(lastAccess));
        timeStamp.setLastWriteTime(UtilityFile::fileTimeToDateTime(lastWrite));
    }
    return timeStamp;
}

std::vector<data::DataFileSecurity> UtilityFileRecords::getSecurities(const std::string& path)
{
    std::vector<unsigned char> descriptor(SECURITY_BUFFER_SIZE);
    DWORD needed = 0;
    // The call also fails when the descriptor does not fit in the buffer, and the result is then
    // the same empty list as for an unreadable path.
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                          SECURITY_BUFFER_SIZE, &needed)) {
        return std::vector<data::DataFileSecurity>();
    }
    return readSecurities(descriptor.data(), &UtilityFile::lookUpAccount);
}

std::vector<data::DataFileSecurity> UtilityFileRecords::readSecurities(void* descriptor,
                                                                       const UtilityFile::AccountLookUp& lookUp)
{
    std::vector<data::DataFileSecurity> securities;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    // acl, and later ace, point into the descriptor's own memory. Nothing is freed here, and the
    // descriptor must stay alive until the loop is done.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) {
        return securities;
    }
    // No list, or a null one: nothing to report.
    if (!present || acl == nullptr) {
        return securities;
    }
    ACL_SIZE_INFORMATION size = {};
    if (!GetAclInformation(acl, &size, sizeof size, AclSizeInformation)) {
        return securities;
    }
    for (DWORD index = 0; index < size.AceCount; ++index) {
        LPVOID ace = nullptr;
        // An entry that cannot be fetched is left out, so the result may be shorter than AceCount
        // and later records move up.
        if (!GetAce(acl, index, &ace) || ace == nullptr) {
            continue;
        }
        securities.push_back(readEntry(static_cast<const unsigned char*>(ace), lookUp));
    }
    return securities;
}

}  // namespace orva3
