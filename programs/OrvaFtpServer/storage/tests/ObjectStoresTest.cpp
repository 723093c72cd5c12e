// ObjectStores: a store of the kind azure is read from its rows with its
// account key from the credentials file or the environment, refused
// without the account and container that name it; an S3 store is read as
// it always was.
#include "../ObjectStores.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../../records/ObjectStoreSettings.h"

namespace {

using namespace ObjectStoreSettings;

// Gives each test a folder of its own with a keys file in it. The tests call
// ObjectStores::fromSettings on settings records built in memory and check the Store it fills or
// the reason it gives.
struct ObjectStoresTest : ::testing::Test {
    std::string keys;

    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X's, so the pattern has to be a
        // writable array and not a literal.
        char pattern[] = "/tmp/orvastoresXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        keys = std::string(pattern) + "/az.keys";
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the next line or a test reads it.
        std::ofstream(keys) << "# the account's key\naccount_key = a2V5\n";
        ASSERT_EQ(0, ::chmod(keys.c_str(), 0600));
    }
    // Takes the variable out again because the refusal test counts on it being unset in the same
    // process.
    void TearDown() override
    {
        ::unsetenv("ORVA_AZURE_AZ_TEST_ACCOUNT_KEY");
        // keys is the file inside the temporary folder; its parent is removed so that the folder
        // goes too.
        std::filesystem::remove_all(std::filesystem::path(keys).parent_path());
    }

    // A full Azure record in which a test varies only the names and the key's source. from is the
    // path of a keys file or FROM_ENVIRONMENT.
    static SettingsRecord azure(const std::string& account, const std::string& container, const std::string& from)
    {
        SettingsRecord settings(ObjectStoreSettings::file("az-test"));
        settings.setText(KIND, KIND_AZURE);
        settings.setText(ENDPOINT, "http://127.0.0.1:10000/devstoreaccount1");
        settings.setText(ACCOUNT, account);
        settings.setText(CONTAINER, container);
        settings.setText(PREFIX, "site");
        settings.setText(CREDENTIALS, from);
        return settings;
    }
};

}  // namespace

TEST_F(ObjectStoresTest, AnAzureStoreIsNamedByItsAccountAndContainerWithItsKey)
{
    // The same store is filled twice, first from the file and then from the environment, so the
    // last check also shows that the second key replaces the first.
    ObjectStores::Store store;
    std::string reason;
    ASSERT_TRUE(ObjectStores::fromSettings(azure("devstoreaccount1", "orva", keys), "az-test", store, reason))
        << reason;
    EXPECT_TRUE(store.azure);
    EXPECT_EQ(store.blob.endpoint, "http://127.0.0.1:10000/devstoreaccount1");
    EXPECT_EQ(store.blob.account, "devstoreaccount1");
    EXPECT_EQ(store.blob.container, "orva");
    EXPECT_EQ(store.blob.accountKey, "a2V5");
    // The record says "site"; the store's prefix comes back with the slash added.
    EXPECT_EQ(store.prefix, "site/");

    ::setenv("ORVA_AZURE_AZ_TEST_ACCOUNT_KEY", "ZW52", 1);
    ASSERT_TRUE(ObjectStores::fromSettings(azure("devstoreaccount1", "orva", FROM_ENVIRONMENT), "az-test", store,
                                           reason))
        << reason;
    EXPECT_EQ(store.blob.accountKey, "ZW52");
}

TEST_F(ObjectStoresTest, AnAzureStoreWithoutItsNamesOrKeyIsRefused)
{
    // Each row spoils one thing: no account, no container, or a key sought in an environment that
    // lacks it. The variable's name carries the store's name, az-test, as AZ_TEST.
    const struct {
        const char* account;
        const char* container;
        bool environment;
        const char* why;
    } cases[] = {
        {"", "orva", false, "names no Azure account and container"},
        {"devstoreaccount1", "", false, "names no Azure account and container"},
        {"devstoreaccount1", "orva", true, "ORVA_AZURE_AZ_TEST_ACCOUNT_KEY is not set"},
    };
    for (const auto& each : cases) {
        ObjectStores::Store store;
        std::string reason;
        EXPECT_FALSE(ObjectStores::fromSettings(
            azure(each.account, each.container, each.environment ? FROM_ENVIRONMENT : keys), "az-test", store, reason));
        EXPECT_NE(reason.find(each.why), std::string::npos) << reason;
    }
    // A keys file of an S3 store holds no account key.
    std::ofstream(keys) << "access_key = a\nsecret_key = b\n";
    // The keys file was just overwritten, so its account_key line is gone while both names are
    // still given: the refusal can only come from the key.
    ObjectStores::Store store;
    std::string reason;
    EXPECT_FALSE(ObjectStores::fromSettings(azure("devstoreaccount1", "orva", keys), "az-test", store, reason));
    EXPECT_NE(reason.find("holds no account_key"), std::string::npos) << reason;
}

TEST_F(ObjectStoresTest, AnS3StoreIsTheDefaultKind)
{
    // KIND is left unset on purpose; that the store comes out with azure false is the point of the
    // test.
    SettingsRecord settings(ObjectStoreSettings::file("az-test"));
    settings.setText(ENDPOINT, "http://127.0.0.1:7480");
    settings.setText(BUCKET, "orva");
    settings.setText(CREDENTIALS, keys);
    std::ofstream(keys) << "access_key = a\nsecret_key = b\n";
    ObjectStores::Store store;
    std::string reason;
    ASSERT_TRUE(ObjectStores::fromSettings(settings, "az-test", store, reason)) << reason;
    EXPECT_FALSE(store.azure);
    EXPECT_EQ(store.endpoint.bucket, "orva");
    EXPECT_EQ(store.endpoint.secretKey, "b");
}
