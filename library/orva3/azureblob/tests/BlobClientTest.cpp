// The text Shared Key signs and the signature of it, and the pages of List
// Blobs read: what Azurite is asked and answers in tests/azureblob, pinned
// here by the cases a store is strict about.
#include "orva3/azureblob/BlobAnswers.h"
#include "orva3/azureblob/BlobClient.h"

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

namespace orva3::azureblob {
namespace {

// Azurite's development account and its published key.
const char* const ACCOUNT = "devstoreaccount1";
const char* const KEY = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";
// Fixed header lines, name and value together, so that the signed texts below stay constant.
// Another date or version here changes the expected texts and also the pinned signature in
// SignsWithTheDecodedKey.
const char* const DATE = "x-ms-date: Thu, 17 Dec 2026 20:00:00 GMT";
const char* const VERSION = "x-ms-version: 2020-10-02";

TEST(BlobClientTest, SignsTheCanonicalText)
{
    struct Case {
        const char* what;
        BlobClient::Signed request;
        std::string text;
    };
    // Each expected text is the verb's line, eleven lines for standard headers (empty where the
    // request has none), the x-ms- headers, then the resource: "/", the account, the path, and one
    // line for each query name. The first case's path already starts with the account, hence its
    // name twice. In the second, the length 12 fills the third header line and the type the fifth,
    // while the empty Expect header leaves no trace. In the third, "A" is lowered to "a" and sorts
    // before "b", whose values 2 and 3 become "b:2,3".
    const Case cases[] = {
        {"a listing: the account twice (an emulator's path), the query sorted by name",
         {"GET", "/devstoreaccount1/orva", {{"restype", "container"}, {"comp", "list"}}, {DATE, VERSION}, 0},
         "GET\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:Thu, 17 Dec 2026 20:00:00 GMT\nx-ms-version:2020-10-02\n"
         "/devstoreaccount1/devstoreaccount1/orva\ncomp:list\nrestype:container"},
        {"a Put Blob: its length and type in their lines, x-ms- headers lowered, trimmed and sorted",
         {"PUT",
          "/devstoreaccount1/orva/a%20b.txt",
          {},
          {"Content-Type: text/plain", VERSION, "X-MS-Blob-Type:   BlockBlob ", DATE, "Expect:"},
          12},
         "PUT\n\n\n12\n\ntext/plain\n\n\n\n\n\n\nx-ms-blob-type:BlockBlob\nx-ms-date:Thu, 17 Dec 2026 20:00:00 GMT\n"
         "x-ms-version:2020-10-02\n/devstoreaccount1/devstoreaccount1/orva/a%20b.txt"},
        {"an empty body signs no length; If-Match has its own line; a name given twice its values joined",
         {"GET", "/c/k", {{"b", "2"}, {"A", "1"}, {"b", "3"}}, {"If-Match: \"0x8D\"", DATE, VERSION}, 0},
         "GET\n\n\n\n\n\n\n\n\"0x8D\"\n\n\n\nx-ms-date:Thu, 17 Dec 2026 20:00:00 GMT\nx-ms-version:2020-10-02\n"
         "/devstoreaccount1/c/k\na:1\nb:2,3"},
    };
    for (const Case& each : cases) EXPECT_EQ(BlobClient::stringToSign(ACCOUNT, each.request), each.text) << each.what;
}

TEST(BlobClientTest, SignsWithTheDecodedKey)
{
    // HMAC-SHA256 by the key's bytes (not its base64 text), as Python's hmac gives it.
    const std::string text = BlobClient::stringToSign(
        ACCOUNT, {"GET", "/devstoreaccount1/orva", {{"restype", "container"}, {"comp", "list"}}, {DATE, VERSION}, 0});
    EXPECT_EQ(BlobClient::signature(KEY, text), "w0kuKeVcofXnW4O6mvXDKrHoaUxRuBHgZH/fS9vcFLI=");
    // A key that cannot be decoded gives an empty signature, as the empty key below does, so a
    // caller can tell failure by the empty result.
    EXPECT_EQ(BlobClient::signature("not base64!", text), "");
    EXPECT_EQ(BlobClient::signature("", text), "");
}

TEST(BlobClientTest, BlockIdsAreOfOneLengthAndApartByUpload)
{
    // The id is the base64 of the upload's text followed by the block number padded to eight
    // digits: here "0123456789abcdef" and "00000007", 24 bytes that make 32 characters with no "="
    // padding.
    EXPECT_EQ(BlobClient::blockId("0123456789abcdef", 7), "MDEyMzQ1Njc4OWFiY2RlZjAwMDAwMDA3");
    const std::string upload = BlobClient::newUpload();
    EXPECT_EQ(upload.size(), 16u);
    EXPECT_NE(upload, BlobClient::newUpload());
    // The service wants the ids of one blob's blocks to be equally long, and 50000 is the most
    // blocks a block blob can have, so the padding must hold from the first to the last.
    EXPECT_EQ(BlobClient::blockId(upload, 1).size(), BlobClient::blockId(upload, 50000).size());
    // Uncommitted blocks are kept by blob name and id, so two uploads to one name with equal ids
    // would replace each other's blocks.
    EXPECT_NE(BlobClient::blockId(upload, 1), BlobClient::blockId(BlobClient::newUpload(), 1));
}

class BlobAnswersTest : public ::testing::Test {
protected:
    // Xerces must be initialised before anything is parsed, so tests that read XML belong to this
    // fixture; once for the suite is enough.
    static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }
};

// A page as the service writes it: a byte order mark first, a folder's
// marker, a name in UTF-8 with markup escaped, a folder folded, more to follow.
const char* const PAGE =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<EnumerationResults ServiceEndpoint=\"http://127.0.0.1:10000/devstoreaccount1\" ContainerName=\"orva\">"
    "<Prefix>home/</Prefix><MaxResults>2</MaxResults><Delimiter>/</Delimiter><Blobs>"
    "<Blob><Name>home/</Name><Properties><Last-Modified>Wed, 16 Dec 2026 23:10:05 GMT</Last-Modified>"
    "<Etag>0x1</Etag><Content-Length>0</Content-Length></Properties></Blob>"
    "<Blob><Name>home/\xE6\x97\xA5&amp;&lt;.txt</Name><Properties>"
    "<Last-Modified>Wed, 16 Dec 2026 23:10:05 GMT</Last-Modified><Etag>\"0x8DC\"</Etag>"
    "<Content-Length>104857600</Content-Length><BlobType>BlockBlob</BlobType></Properties></Blob>"
    "<BlobPrefix><Name>home/sub/</Name></BlobPrefix></Blobs>"
    "<NextMarker>2!96!MDAwMDE0IWhvbWUvc3ViLw--</NextMarker></EnumerationResults>";

TEST_F(BlobAnswersTest, ReadsAPageOfAListing)
{
    objectstore::S3Answers::ListPage page;
    ASSERT_TRUE(BlobAnswers::readListPage(PAGE, page));
    // A folded folder goes to prefixes and not to objects. The marker of the listed folder itself
    // does stay among the objects, under its full name.
    ASSERT_EQ(page.objects.size(), 2u);
    EXPECT_EQ(page.objects[0].key, "home/");
    EXPECT_EQ(page.objects[1].key, "home/\xE6\x97\xA5&<.txt");
    EXPECT_EQ(page.objects[1].size, 104857600);
    // Last-Modified as seconds since 1970 in UTC: 20803 days and 83405 seconds.
    EXPECT_EQ(page.objects[1].modified, 1797462605);
    // The quotes belong to the etag and are kept, the form in which the signing case above sends
    // If-Match.
    EXPECT_EQ(page.objects[1].etag, "\"0x8DC\"");
    ASSERT_EQ(page.prefixes.size(), 1u);
    EXPECT_EQ(page.prefixes[0], "home/sub/");
    // The page counts as truncated because NextMarker has text; the marker is then handed on
    // unchanged.
    EXPECT_TRUE(page.truncated);
    EXPECT_EQ(page.nextToken, "2!96!MDAwMDE0IWhvbWUvc3ViLw--");
}

TEST_F(BlobAnswersTest, AClientsTimeKeptInMetadataIsTheBlobsTime)
{
    // Metadata holds a time a client set; one that is no number, or none,
    // leaves the store's.
    const char* const KEPT =
        "<EnumerationResults><Blobs>"
        "<Blob><Name>a</Name><Properties><Last-Modified>Wed, 16 Dec 2026 23:10:05 GMT</Last-Modified>"
        "</Properties><Metadata><mtime>1000000000</mtime></Metadata></Blob>"
        "<Blob><Name>b</Name><Properties><Last-Modified>Wed, 16 Dec 2026 23:10:05 GMT</Last-Modified>"
        "</Properties><Metadata><mtime>soon</mtime></Metadata></Blob>"
        "<Blob><Name>c</Name><Properties><Last-Modified>Wed, 16 Dec 2026 23:10:05 GMT</Last-Modified>"
        "</Properties><Metadata/></Blob></Blobs><NextMarker/></EnumerationResults>";
    objectstore::S3Answers::ListPage page;
    ASSERT_TRUE(BlobAnswers::readListPage(KEPT, page));
    ASSERT_EQ(page.objects.size(), 3u);
    // The mtime in the metadata wins over Last-Modified. These blobs also carry no length or etag,
    // and the page is still read.
    EXPECT_EQ(page.objects[0].modified, 1000000000);
    EXPECT_EQ(page.objects[1].modified, 1797462605);
    EXPECT_EQ(page.objects[2].modified, 1797462605);
}

TEST_F(BlobAnswersTest, TheLastPageAndWhatIsNoPage)
{
    objectstore::S3Answers::ListPage page;
    ASSERT_TRUE(BlobAnswers::readListPage("<EnumerationResults><Blobs/><NextMarker/></EnumerationResults>", page));
    EXPECT_TRUE(page.objects.empty());
    // An empty NextMarker element ends the listing, just as an empty Blobs element is a valid page
    // with no names.
    EXPECT_FALSE(page.truncated);
    // An S3 listing's root is refused although both stores fill the same ListPage. False keeps an
    // unreadable answer apart from an empty folder; what page holds after it is not pinned here.
    EXPECT_FALSE(BlobAnswers::readListPage("<ListBucketResult/>", page));
    // The root's name is right this time, but the text declares a document type with an entity.
    EXPECT_FALSE(BlobAnswers::readListPage("<!DOCTYPE x [<!ENTITY a \"b\">]><EnumerationResults/>", page));
    EXPECT_FALSE(BlobAnswers::readListPage("", page));
    EXPECT_EQ(BlobAnswers::errorCode("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><Error>"
                                     "<Code>AuthenticationFailed</Code><Message>no</Message></Error>"),
              "AuthenticationFailed");
    // Well-formed XML that is no error answer gives an empty code.
    EXPECT_EQ(BlobAnswers::errorCode(PAGE), "");
}

}  // namespace
}  // namespace orva3::azureblob
