/*
 * Checks how an account's storage text is told apart as local or split into a store name and a
 * prefix, with isValid having to agree with readObject on each object text tried.
 */
#include "../StorageChoice.h"

#include <gtest/gtest.h>

#include <tuple>

// The texts an administrator writes as an account's storage.
TEST(StorageChoice, ReadsLocalAndObjectStorages)
{
    EXPECT_TRUE(StorageChoice::isLocal(""));
    EXPECT_TRUE(StorageChoice::isLocal("local"));
    const std::tuple<const char*, const char*, const char*> objects[] = {
        {"object:main", "main", ""},
        {"object:main/", "main", ""},
        {"object:main/partners/acme/", "main", "partners/acme/"},
        {"object:eu-2/partners//acme", "eu-2", "partners/acme/"},
    };
    // A prefix that isn't empty comes out with single slashes and one at its end: partners//acme
    // becomes partners/acme/.
    for (const auto& [text, store, prefix] : objects) {
        StorageChoice::Object object;
        ASSERT_TRUE(StorageChoice::readObject(text, object)) << text;
        EXPECT_EQ(object.store, store);
        EXPECT_EQ(object.prefix, prefix);
        EXPECT_TRUE(StorageChoice::isValid(text));
    }
    // Dot segments, backslashes and blanks are refused, not cleaned up, and case counts.
    for (const char* refused : {"object:", "object:/x", "object:ma in/x", "object:main/../other",
                                "object:main/a/./b", "object:main/a\\b", "s3://bucket/x", "Local", "object"}) {
        StorageChoice::Object object;
        EXPECT_FALSE(StorageChoice::readObject(refused, object)) << refused;
        EXPECT_FALSE(StorageChoice::isValid(refused)) << refused;
    }
}
