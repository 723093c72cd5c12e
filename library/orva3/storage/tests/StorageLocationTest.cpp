// A location is the files it leads to: the same kind, store, bucket and
// place, never the text shown.
#include "orva3/storage/StorageLocation.h"

#include <gtest/gtest.h>

using orva3::storage::StorageLocation;

TEST(StorageLocationTest, TheSameFilesAreTheSameLocationWhateverTheTextShown)
{
    const StorageLocation object = StorageLocation::object("main", "orva", "site/acme/");
    EXPECT_EQ("s3://orva/site/acme/", object.shown);
    EXPECT_EQ(StorageLocation::Kind::OBJECT, object.kind);
    const StorageLocation local = StorageLocation::local("C:\\ftp\\acme");
    EXPECT_EQ("C:\\ftp\\acme", local.shown);
    const struct {
        StorageLocation other;
        bool same;
    } cases[] = {
        {StorageLocation::object("main", "orva", "site/acme/"), true},
        {StorageLocation::object("main", "orva", "site/acme/b/"), false},
        {StorageLocation::object("main", "other", "site/acme/"), false},
        {StorageLocation::object("eu", "orva", "site/acme/"), false},
        // A local folder whose path reads as the object's location is
        // another place all the same.
        {StorageLocation::local("s3://orva/site/acme/"), false},
        {StorageLocation(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.same, c.other == object) << c.other.shown;
    EXPECT_TRUE(StorageLocation::local("C:\\ftp\\acme") == local);
    EXPECT_FALSE(StorageLocation::local("C:\\ftp\\acme2") == local);
}
