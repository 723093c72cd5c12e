// Conformance of the file-security calls: descriptors made from a file's
// status, the ACL readers walked the way the library walks them, and account
// names from the user and group databases.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>
#include <win32/security.h>

#include "../../kernel/tests/FileTestSupport.h"

namespace {

// One decoded ACL entry, with its SID already turned into names so that the tests can compare
// text.
struct Entry {
    BYTE type;
    ACCESS_MASK mask;
    std::string account;
    std::string domain;
};

// Works out the expected domain apart from the code under test. Without a dot find gives npos, and
// substr then keeps the whole name.
std::string shortHostName() {
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    std::string name(buffer);
    return name.substr(0, name.find('.'));
}

// Reads the DACL as the library does: a 1000-byte buffer, the entry count,
// then each entry's type byte, its mask at offset 4 and its SID at offset 8.
std::vector<Entry> readEntries(const std::string& path) {
    std::vector<Entry> entries;
    std::vector<unsigned char> descriptor(1000);
    DWORD needed = 0;
    // An empty list tells the caller of a failure; the tests then stop at their check for three
    // entries.
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), 1000, &needed)) return entries;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ACL_SIZE_INFORMATION size{};
    EXPECT_TRUE(GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    for (DWORD i = 0; i < size.AceCount; ++i) {
        LPVOID ace = nullptr;
        EXPECT_TRUE(GetAce(dacl, i, &ace));
        const unsigned char* bytes = static_cast<const unsigned char*>(ace);
        Entry entry;
        entry.type = bytes[0];
        std::memcpy(&entry.mask, bytes + 4, 4);
        char name[1000] = {};
        char domain[1000] = {};
        // The lengths go in as capacities and come back as lengths, so they are set afresh for
        // each entry.
        DWORD nameLength = 1000;
        DWORD domainLength = 1000;
        SID_NAME_USE use;
        // The result is not checked. For an account that has no name the zeroed buffers stay
        // empty, which is also what userName and groupName below return for such an id.
        LookupAccountSidA(nullptr, const_cast<unsigned char*>(bytes + 8), name, &nameLength, domain, &domainLength, &use);
        entry.account = name;
        entry.domain = domain;
        entries.push_back(entry);
    }
    return entries;
}

// Reads the owner or group of a file through the whole chain: descriptor, SID, account name. Any
// part other than the owner is read as the group. The marker text for a missing descriptor cannot
// be confused with an empty name.
std::string lookupOwner(const std::string& path, SECURITY_INFORMATION part, bool wantDomain) {
    std::vector<unsigned char> descriptor(1000);
    if (!GetFileSecurityA(path.c_str(), part, descriptor.data(), 1000, nullptr)) return "<no descriptor>";
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    if (part == OWNER_SECURITY_INFORMATION) {
        EXPECT_TRUE(GetSecurityDescriptorOwner(descriptor.data(), &sid, &defaulted));
    } else {
        EXPECT_TRUE(GetSecurityDescriptorGroup(descriptor.data(), &sid, &defaulted));
    }
    char name[1000] = {};
    char domain[1000] = {};
    DWORD nameLength = 1000;
    DWORD domainLength = 1000;
    SID_NAME_USE use;
    LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use);
    return wantDomain ? domain : name;
}

// The expected name straight from the database, empty for an id without an entry, so the tests
// also hold on a machine where the file's owner has no account.
std::string userName(uid_t uid) {
    struct passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_name : "";
}

std::string groupName(gid_t gid) {
    struct group* entry = ::getgrgid(gid);
    return entry != nullptr ? entry->gr_name : "";
}

// The rights an owner entry holds whatever the mode bits are.
constexpr ACCESS_MASK kOwnerExtras = DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;

}  // namespace

using FileSecurityTest = TempFolder;

TEST_F(FileSecurityTest, OwnerGroupAndDomainComeFromTheFileAndTheHost) {
    writeFile("f.txt", "x");
    struct stat status;
    ASSERT_EQ(::stat(lx("f.txt").c_str(), &status), 0);
    EXPECT_EQ(lookupOwner(win("f.txt"), OWNER_SECURITY_INFORMATION, false), userName(status.st_uid));
    EXPECT_EQ(lookupOwner(win("f.txt"), OWNER_SECURITY_INFORMATION, true), shortHostName());
    EXPECT_EQ(lookupOwner(win("f.txt"), GROUP_SECURITY_INFORMATION, false), groupName(status.st_gid));
    // A failed call returns at once from lookupOwner, with no later call to replace the error, so
    // the last error checked next is still that of GetFileSecurityA.
    EXPECT_EQ(lookupOwner(win("missing.txt"), OWNER_SECURITY_INFORMATION, false), "<no descriptor>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSecurityTest, TheDaclHoldsOwnerGroupAndEveryoneFromTheModeBits) {
    writeFile("f.txt", "x");
    // Three different digits, so a mix-up of the classes would show: the owner has 7 (rwx), the
    // group 5 (r-x), everyone 4 (r--).
    ASSERT_EQ(::chmod(lx("f.txt").c_str(), 0754), 0);
    struct stat status;
    ASSERT_EQ(::stat(lx("f.txt").c_str(), &status), 0);
    std::vector<Entry> entries = readEntries(win("f.txt"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].account, userName(status.st_uid));
    EXPECT_EQ(entries[0].domain, shortHostName());
    // The mask is compared whole, so an extra right would fail too. FILE_DELETE_CHILD is absent
    // because this is a plain file.
    EXPECT_EQ(entries[0].mask, FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | kOwnerExtras);
    EXPECT_EQ(entries[1].account, groupName(status.st_gid));
    EXPECT_EQ(entries[1].mask, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
    EXPECT_EQ(entries[2].account, "Everyone");
    // Everyone is not an account of this host, so its domain is empty, unlike that of the owner.
    EXPECT_EQ(entries[2].domain, "");
    EXPECT_EQ(entries[2].mask, FILE_GENERIC_READ);
    for (const Entry& e : entries) EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE);
}

TEST_F(FileSecurityTest, ReadWriteAndExecuteFlagsFollowEachClass) {
    // The listing shows read data, write data and execute of an entry.
    struct Case {
        // The index in the three arrays is the order of the entries in the DACL: 0 owner, 1 group,
        // 2 everyone.
        mode_t mode;
        bool read[3];
        bool write[3];
        bool execute[3];
    };
    // The modes include ones where the owner has less than the others. 0044 must give read to
    // group and everyone but not to the owner, so the rights of one class must not leak into
    // another.
    const std::vector<Case> cases = {
        {0600, {true, false, false}, {true, false, false}, {false, false, false}},
        {0044, {false, true, true}, {false, false, false}, {false, false, false}},
        {0111, {false, false, false}, {false, false, false}, {true, true, true}},
        {0777, {true, true, true}, {true, true, true}, {true, true, true}},
    };
    writeFile("f.txt", "x");
    for (const Case& c : cases) {
        // The same file is used for all rows. Reading its status needs no permission on the file
        // itself, so modes without owner read work as well.
        ASSERT_EQ(::chmod(lx("f.txt").c_str(), c.mode), 0);
        std::vector<Entry> entries = readEntries(win("f.txt"));
        ASSERT_EQ(entries.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // Single bits are tested, not whole masks, because the generic read, write and execute
            // sets share some standard rights.
            EXPECT_EQ((entries[i].mask & FILE_READ_DATA) != 0, c.read[i]) << std::oct << c.mode << " " << i;
            EXPECT_EQ((entries[i].mask & FILE_WRITE_DATA) != 0, c.write[i]) << std::oct << c.mode << " " << i;
            EXPECT_EQ((entries[i].mask & FILE_EXECUTE) != 0, c.execute[i]) << std::oct << c.mode << " " << i;
        }
    }
}

TEST_F(FileSecurityTest, AnOwnerWithEveryRightOnADirectoryHasFileAllAccess) {
    makeDir("d");
    ASSERT_EQ(::chmod(lx("d").c_str(), 0700), 0);
    std::vector<Entry> entries = readEntries(win("d"));
    ASSERT_EQ(entries.size(), 3u);
    // Read, write and execute together with the owner's extra rights leave one bit of
    // FILE_ALL_ACCESS open, FILE_DELETE_CHILD, and write access to a directory supplies it.
    EXPECT_EQ(entries[0].mask, FILE_ALL_ACCESS);
    // Classes without any permission keep their entry, with an empty mask.
    EXPECT_EQ(entries[1].mask, 0u);
    EXPECT_EQ(entries[2].mask, 0u);
}

TEST_F(FileSecurityTest, DescriptorsHoldOnlyThePartsAskedFor) {
    writeFile("f.txt", "x");
    std::vector<unsigned char> descriptor(1000);
    ASSERT_TRUE(GetFileSecurityA(win("f.txt").c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), 1000, nullptr));
    // Starts as a non-null value, so the null expected below proves that the call wrote its
    // output.
    PSID sid = reinterpret_cast<PSID>(1);
    BOOL flag = TRUE;
    // A missing group is not an error: the call succeeds and gives a null pointer.
    ASSERT_TRUE(GetSecurityDescriptorGroup(descriptor.data(), &sid, &flag));
    EXPECT_EQ(sid, nullptr);
    BOOL present = TRUE;
    PACL dacl = reinterpret_cast<PACL>(1);
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &flag));
    EXPECT_FALSE(present);
    EXPECT_EQ(dacl, nullptr);
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.data(), &sid, &flag));
    ASSERT_NE(sid, nullptr);
    EXPECT_TRUE(IsValidSid(sid));
    // Two sub-authorities: 8 + 2 * 4 = 16 bytes.
    EXPECT_EQ(GetLengthSid(sid), 16u);
}

TEST_F(FileSecurityTest, ASmallBufferAsksForTheSizeNeeded) {
    writeFile("f.txt", "x");
    unsigned char small[16];
    DWORD needed = 0;
    SECURITY_INFORMATION all = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // Sixteen bytes do not even hold the 20-byte header, so the call can only report the size.
    EXPECT_FALSE(GetFileSecurityA(win("f.txt").c_str(), all, small, sizeof small, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GT(needed, sizeof small);
    // The full descriptor has to fit the 1000-byte buffer that the readers in this test use.
    EXPECT_LE(needed, 1000u);
    // A buffer of exactly the needed size must be enough, which pins down the boundary of the size
    // check.
    std::vector<unsigned char> exact(needed);
    EXPECT_TRUE(GetFileSecurityA(win("f.txt").c_str(), all, exact.data(), needed, &needed));
    // The audit part is refused although the buffer is large enough.
    EXPECT_FALSE(GetFileSecurityA(win("f.txt").c_str(), SACL_SECURITY_INFORMATION, exact.data(), needed, &needed));
}

TEST_F(FileSecurityTest, GetAceAndGetAclInformationStayInsideTheList) {
    writeFile("f.txt", "x");
    std::vector<unsigned char> descriptor(1000);
    ASSERT_TRUE(GetFileSecurityA(win("f.txt").c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), 1000, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    EXPECT_EQ(size.AceCount, 3u);
    // The ACL is built to the exact size of its entries, so no room is left over.
    EXPECT_EQ(size.AclBytesFree, 0u);
    LPVOID ace = nullptr;
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(GetAce(dacl, 3, &ace));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ACL_REVISION_INFORMATION revision{};
    ASSERT_TRUE(GetAclInformation(dacl, &revision, sizeof revision, AclRevisionInformation));
    EXPECT_EQ(revision.AclRevision, static_cast<DWORD>(ACL_REVISION));
    // Four bytes cannot hold the size structure, and the call must fail without filling it in
    // part.
    EXPECT_FALSE(GetAclInformation(dacl, &size, 4, AclSizeInformation));
}

TEST(AccountLookupTest, UnknownAccountsAndSmallBuffers) {
    // S-1-22-1-<uid> for a uid that no one has.
    unsigned char sid[16] = {1, 2, 0, 0, 0, 0, 0, 22};
    // These two values complete the SID: the first sub-authority 1 marks a user, the second is the
    // uid.
    DWORD kind = 1;
    DWORD uid = 3999999999u;
    std::memcpy(sid + 8, &kind, 4);
    std::memcpy(sid + 12, &uid, 4);
    char name[1000] = {};
    char domain[1000] = {};
    DWORD nameLength = 1000;
    DWORD domainLength = 1000;
    SID_NAME_USE use;
    // The SID is well formed, so the error must be that no account matches and not that the SID is
    // invalid.
    EXPECT_FALSE(LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
    // The output buffers must stay untouched on failure.
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(domain, "");

    uid = static_cast<DWORD>(::getuid());
    std::memcpy(sid + 12, &uid, 4);
    std::string expected = userName(::getuid());
    // Room for the terminator alone, so any name that is not empty is too long, while the domain
    // buffer is large enough.
    nameLength = 1;
    domainLength = 1000;
    EXPECT_FALSE(LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // After a failure the length counts the terminator; after the success below it does not.
    EXPECT_EQ(nameLength, expected.size() + 1);
    // The domain's size is reported as well, although only the name was short.
    EXPECT_EQ(domainLength, shortHostName().size() + 1);
    // The failed call has replaced both lengths with the needed sizes, so the capacities are set
    // again.
    nameLength = 1000;
    domainLength = 1000;
    ASSERT_TRUE(LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(nameLength, expected.size());
    EXPECT_EQ(use, SidTypeUser);

    // Revision 7 is invalid. The count byte announces one sub-authority that the array does not
    // hold, but the revision is rejected before anything beyond these 8 bytes is read.
    unsigned char broken[8] = {7, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(LookupAccountSidA(nullptr, broken, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
}
