// AccountStorage: the one maker of an account's storage. A home is found
// beneath the root or not at all, made only when asked, and known to the
// quota by its folder's key whatever path leads to it; what the maker makes
// passes through a test build's wrapper.
#include "../AccountStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <win32/path.h>

namespace {

using Found = AccountStorage::Found;

struct AccountStorageTest : ::testing::Test {
    std::string base;
    std::string rootDir;  // the settings' form, "C:\..."

    void SetUp() override
    {
        char pattern[] = "/tmp/orvastorageXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        base = pattern;
        for (const char* folder : {"/ftp", "/ftp/alice", "/ftp/bob", "/outside"})
            ASSERT_EQ(0, ::mkdir((base + folder).c_str(), 0755));
        std::ofstream(base + "/ftp/alice/a.txt") << "12345";
        ASSERT_EQ(0, ::symlink("alice", (base + "/ftp/inside").c_str()));
        ASSERT_EQ(0, ::symlink((base + "/outside").c_str(), (base + "/ftp/out").c_str()));
        ASSERT_TRUE(win32::fromLinuxPath(base + "/ftp", rootDir));
    }
    void TearDown() override
    {
        AccountStorage::setWrapper(nullptr);
        std::filesystem::remove_all(base);
    }

    static DataAccount account(const std::string& userDir)
    {
        DataAccount made;
        made.setName("carol");
        made.setUserDir(userDir);
        return made;
    }
};

}  // namespace

TEST_F(AccountStorageTest, AHomeIsOpenedMadeWhenAskedOrRefused)
{
    const struct {
        const char* userDir;
        bool make;
        Found found;
    } cases[] = {
        {"/alice", false, Found::OPENED},  {"/inside", false, Found::OPENED}, {"/new", false, Found::MISSING},
        {"/new/deeper", true, Found::MADE}, {"/out", true, Found::REFUSED},   {"/out/x", true, Found::REFUSED},
    };
    for (const auto& c : cases) {
        const AccountStorage::Home home = AccountStorage::open(account(c.userDir), rootDir, c.make);
        EXPECT_EQ(c.found, home.found) << c.userDir;
        EXPECT_EQ(c.found == Found::OPENED || c.found == Found::MADE, home.storage != nullptr) << c.userDir;
    }
    EXPECT_TRUE(std::filesystem::is_directory(base + "/ftp/new/deeper"));
    EXPECT_FALSE(std::filesystem::exists(base + "/outside/x")) << "nothing made through a link out";

    // The home's storage: its files and counts, its key the same by any
    // path that leads to it and another home's key another.
    const AccountStorage::Home alice = AccountStorage::open(account("/alice"), rootDir, false);
    const AccountStorage::Home inside = AccountStorage::open(account("/inside"), rootDir, false);
    const AccountStorage::Home bob = AccountStorage::open(account("/bob"), rootDir, false);
    ASSERT_TRUE(alice.storage && inside.storage && bob.storage);
    std::int64_t bytes = 0, files = 0;
    ASSERT_TRUE(alice.storage->measure(bytes, files));
    EXPECT_EQ(5, bytes);
    EXPECT_EQ(1, files);
    EXPECT_FALSE(alice.storage->rootKey().empty());
    EXPECT_EQ(alice.storage->rootKey(), inside.storage->rootKey());
    EXPECT_NE(alice.storage->rootKey(), bob.storage->rootKey());
    EXPECT_TRUE(alice.storage->capabilities() == orva3::storage::Capabilities::all());
}

TEST_F(AccountStorageTest, WhatTheMakerMakesPassesThroughTheWrapper)
{
    int wrapped = 0;
    AccountStorage::setWrapper([&](std::unique_ptr<orva3::storage::Storage> storage, const DataAccount& whose) {
        EXPECT_EQ("carol", whose.getName());
        ++wrapped;
        return storage;
    });
    EXPECT_NE(nullptr, AccountStorage::open(account("/alice"), rootDir, false).storage);
    EXPECT_EQ(nullptr, AccountStorage::open(account("/none"), rootDir, false).storage);
    EXPECT_EQ(1, wrapped) << "only a home found is wrapped";
}
