// The object stores' settings tables: a key names its store only when it
// is one of a store's rows, each store has a file and keys of its own,
// and the stores of a data folder are found by their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../ObjectStoreSettings.h"
#include "../SettingsFiles.h"

namespace {

struct KeyCase {
    const char* key;
    const char* store;  // nullptr: no store's key
};

const KeyCase KEYS[] = {
    {"object-store.main.endpoint", "main"},
    {"object-store.eu_2.copy-in-parts-above", "eu_2"},
    {"object-store.main.endpiont", nullptr},  // a typing error makes no store
    {"object-store..endpoint", nullptr},
    {"object-store.a/b.endpoint", nullptr},
    {"object-store.endpoint", nullptr},
    {"ldap-servers", nullptr},
};

TEST(ObjectStoreSettings, AKeyNamesItsStoreOnlyAsOneOfAStoresRows)
{
    for (const KeyCase& c : KEYS) {
        std::string name;
        const bool found = ObjectStoreSettings::storeOfKey(c.key, name);
        EXPECT_EQ(found, c.store != nullptr) << c.key;
        if (found) {
            EXPECT_EQ(name, c.store) << c.key;
        }
    }
}

TEST(ObjectStoreSettings, EachStoreHasItsOwnFileAndKeysAndIsAmongTheSettingsFilesOnceKept)
{
    const SettingsFile& main = ObjectStoreSettings::file("main");
    const SettingsFile& other = ObjectStoreSettings::file("other");
    // A store only asked for (a set refused, an account naming no store)
    // is not one of the files written and shown.
    const auto before = SettingsFiles::all();
    EXPECT_EQ(std::find(before.begin(), before.end(), &main), before.end());
    EXPECT_EQ(&main, &ObjectStoreSettings::keep("main"));
    EXPECT_EQ(&main, &ObjectStoreSettings::file("main"));
    EXPECT_STREQ(main.siteGroup, "object-store.main");
    for (const SettingRow& row : main.rows) EXPECT_EQ(row.group, SettingGroup::SITE) << row.element;
    EXPECT_STREQ(main.path, "\\cnf\\object-store-main.xml");
    EXPECT_EQ(main.rowOfKey("object-store.main.credentials"), ObjectStoreSettings::CREDENTIALS);
    EXPECT_EQ(other.rowOfKey("object-store.main.credentials"), -1);
    std::string name;
    EXPECT_TRUE(ObjectStoreSettings::isStoreFile(other, &name));
    EXPECT_EQ(name, "other");
    const auto all = SettingsFiles::all();
    EXPECT_NE(std::find(all.begin(), all.end(), &main), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), &other), all.end());
    EXPECT_FALSE(ObjectStoreSettings::isStoreFile(*all.front()));
}

TEST(ObjectStoreSettings, DiscoverFindsTheStoresOfADataFolder)
{
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "orva-object-store-settings";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data / "cnf");
    for (const char* file : {"object-store-found.xml", "object-store-.xml", "object-store-bad name.xml",
                             "object-stores.conf"})
        std::ofstream(data / "cnf" / file) << "<application/>";
    ObjectStoreSettings::discover("C:" + data.string());
    std::vector<std::string> names;
    for (const SettingsFile* file : ObjectStoreSettings::files()) {
        std::string name;
        ASSERT_TRUE(ObjectStoreSettings::isStoreFile(*file, &name));
        names.push_back(name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "found"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "bad name"), names.end());
    std::string name;
    EXPECT_TRUE(ObjectStoreSettings::storeOfGroup("object-store.found", name));
    EXPECT_EQ(name, "found");
    for (const char* group : {"objectStore", "object-store.", "object-store.bad name", "network"})
        EXPECT_FALSE(ObjectStoreSettings::storeOfGroup(group, name)) << group;
    std::filesystem::remove_all(data);
}

}  // namespace
