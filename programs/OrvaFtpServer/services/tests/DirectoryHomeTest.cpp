// A directory user's home: the name is one folder, never a way up or
// across, whatever it holds (a Shift_JIS trail byte 0x5C stays a part of
// its character), and each user's home is its own, on the local disk or
// in an object store.
#include "../DirectoryAccount.h"

#include <gtest/gtest.h>

#include <string>

#include "../../records/StorageChoice.h"

TEST(DirectoryHomeTest, TheNameIsOneSafeFolder)
{
    const struct {
        std::string name;
        std::string home;
    } cases[] = {
        {"carol", "/partners/carol"},
        {"a/b", "/partners/a_b"},
        {"..", "/partners/_"},
        {".", "/partners/_"},
        {"../../etc", "/partners/.._.._etc"},
        {"back\\slash", "/partners/back_slash"},
        {"c:drive", "/partners/c_drive"},
        // A name the codec does not take (NUL is no name's) is one folder all the same.
        {std::string("nul\0x", 5), "/partners/_"},
        {"tab\there", "/partners/tab_here"},
        // "表" is 95 5C in Shift_JIS: kept whole.
        {"\x95\x5c", "/partners/\x95\x5c"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.home, DirectoryAccount::homeOf("/partners/%u", c.name)) << c.home;
    EXPECT_EQ("/carol/in/carol", DirectoryAccount::homeOf("/%u/in/%u", "carol"));
}

// Where a directory user's home is put, from the default account's storage:
// never one home for every user, on the local disk or in an object store.
TEST(DirectoryHomeTest, EachUserHasAHomeOfItsOwnInTheDefaultAccountsStorage)
{
    const struct {
        std::string storage;        // the default account's
        std::string userDir;        // the default account's
        std::string directoryHome;  // the entry's home attribute
        std::string name;
        std::string wantStorage;
        std::string wantUserDir;
    } cases[] = {
        // The local disk: the pattern below the FTP root, unless the
        // default account's own folder holds "%u".
        {"", "/partnermodel", "", "carol", "", "/partners/carol"},
        {"", "/people/%u/files", "", "carol", "", "/people/carol/files"},
        {"", "/people/%u", "", "a/b", "", "/people/a_b"},
        {"", "/partnermodel", "/homes/carol", "carol", "", "/homes/carol"},
        // A home attribute that names the root is passed over.
        {"", "/partnermodel", "/", "carol", "", "/partners/carol"},
        {"", "/partnermodel", "\\.", "carol", "", "/partners/carol"},
        // An object store: "%u" of the prefix filled in; else the pattern
        // below the prefix; the directory's home a prefix of the store.
        {"object:main/people/%u/", "/partnermodel", "", "carol", "object:main/people/carol/", "/partnermodel"},
        {"object:main/people/%u/in", "", "", "..", "object:main/people/_/in/", ""},
        {"object:main/people/%u/", "", "", "a/../b", "object:main/people/a_.._b/", ""},
        {"object:main/acme/", "", "", "carol", "object:main/acme/partners/carol/", ""},
        {"object:main/", "", "", "dave", "object:main/partners/dave/", ""},
        {"object:main/", "", "/homes\\erin", "erin", "object:main/homes/erin/", ""},
        // "表" (95 5C in Shift_JIS) is UTF-8 in the store's keys.
        {"object:main/people/%u/", "", "", "\x95\x5c", "object:main/people/\xe8\xa1\xa8/", ""},
        // A way up the directory names is refused at the login, never the top.
        {"object:main/", "", "/../other", "erin", "object:main//../other/..", ""},
        {"object:main/", "", "/", "erin", "object:main/partners/erin/", ""},
    };
    for (const auto& c : cases) {
        DataAccount account;
        account.setName(c.name);
        account.setUserDir(c.userDir);
        account.limits().storage = c.storage;
        DirectoryAccount::placeHome(account, "/partners/%u", c.directoryHome);
        EXPECT_EQ(c.wantStorage, account.getLimits().storage) << c.storage << " " << c.directoryHome;
        EXPECT_EQ(c.wantUserDir, account.getUserDir()) << c.userDir << " " << c.directoryHome;
        StorageChoice::Object object;
        if (!c.storage.empty()) {
            EXPECT_EQ(c.wantStorage.find("/..") == std::string::npos,
                      StorageChoice::readObject(account.getLimits().storage, object))
                << account.getLimits().storage;
        }
    }
}
