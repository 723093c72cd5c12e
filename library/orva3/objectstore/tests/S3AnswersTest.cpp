#include "orva3/objectstore/S3Answers.h"

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

namespace orva3::objectstore {
namespace {

class S3AnswersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }
};

// A page as Ceph's gateway writes it (its namespace, a folder, a marker,
// a name in UTF-8 with markup escaped, more to follow).
const char* const PAGE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
    "<Name>bucket</Name><Prefix>home/</Prefix><KeyCount>3</KeyCount><MaxKeys>1000</MaxKeys>"
    "<Delimiter>/</Delimiter><IsTruncated>true</IsTruncated>"
    "<NextContinuationToken>1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=</NextContinuationToken>"
    "<Contents><Key>home/</Key><LastModified>2026-12-16T23:10:05.000Z</LastModified><Size>0</Size></Contents>"
    "<Contents><Key>home/\xE6\x97\xA5&amp;&lt;.txt</Key><LastModified>2026-12-16T23:10:05.123Z</LastModified>"
    "<ETag>&quot;9b2cf&quot;</ETag><Size>104857600</Size><StorageClass>STANDARD</StorageClass></Contents>"
    "<CommonPrefixes><Prefix>home/sub/</Prefix></CommonPrefixes>"
    "</ListBucketResult>";

TEST_F(S3AnswersTest, ReadsAPageOfAListing)
{
    S3Answers::ListPage page;
    ASSERT_TRUE(S3Answers::readListPage(PAGE, page));
    ASSERT_EQ(page.objects.size(), 2u);
    EXPECT_EQ(page.objects[0].key, "home/");
    EXPECT_EQ(page.objects[1].key, "home/\xE6\x97\xA5&<.txt");
    EXPECT_EQ(page.objects[1].size, 104857600);
    EXPECT_EQ(page.objects[1].modified, 1797462605);
    ASSERT_EQ(page.prefixes.size(), 1u);
    EXPECT_EQ(page.prefixes[0], "home/sub/");
    EXPECT_TRUE(page.truncated);
    EXPECT_EQ(page.nextToken, "1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=");
}

TEST_F(S3AnswersTest, RefusesWhatIsNoListing)
{
    S3Answers::ListPage page;
    // An error, broken XML, a document type that would expand entities, and
    // a last page that claims more without a token (which would never end).
    EXPECT_FALSE(S3Answers::readListPage("<Error><Code>NoSuchBucket</Code></Error>", page));
    EXPECT_FALSE(S3Answers::readListPage("<ListBucketResult><Contents>", page));
    EXPECT_FALSE(S3Answers::readListPage("<!DOCTYPE a [<!ENTITY x \"y\">]><ListBucketResult/>", page));
    ASSERT_TRUE(S3Answers::readListPage("<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>", page));
    EXPECT_FALSE(page.truncated);
    EXPECT_TRUE(page.objects.empty());
}

TEST_F(S3AnswersTest, ReadsUploadIdsErrorsAndTimes)
{
    std::string id;
    EXPECT_TRUE(S3Answers::readUploadId("<InitiateMultipartUploadResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                                        "<Bucket>b</Bucket><Key>k</Key><UploadId>2~abc</UploadId>"
                                        "</InitiateMultipartUploadResult>",
                                        id));
    EXPECT_EQ(id, "2~abc");
    EXPECT_FALSE(S3Answers::readUploadId("<Error><Code>AccessDenied</Code></Error>", id));
    std::string etag;
    EXPECT_TRUE(S3Answers::readCopyPartEtag("<CopyPartResult><LastModified>2026-12-16T23:10:05.000Z</LastModified>"
                                            "<ETag>&quot;0cc175b9&quot;</ETag></CopyPartResult>",
                                            etag));
    EXPECT_EQ(etag, "\"0cc175b9\"");
    EXPECT_FALSE(S3Answers::readCopyPartEtag("<CopyPartResult><ETag/></CopyPartResult>", etag));
    EXPECT_FALSE(S3Answers::readCopyPartEtag("<CopyObjectResult><ETag>x</ETag></CopyObjectResult>", etag));
    EXPECT_EQ(S3Answers::errorCode("<Error><Code>AccessDenied</Code><Message/></Error>"), "AccessDenied");
    EXPECT_EQ(S3Answers::errorCode("<CopyObjectResult/>"), "");
    EXPECT_EQ(S3Answers::unixSeconds("Wed, 16 Dec 2026 23:10:05 GMT"), 1797462605);
    EXPECT_EQ(S3Answers::unixSeconds("yesterday"), 0);
}

}  // namespace
}  // namespace orva3::objectstore
