/*
 * Checks how the XML answers of an object store are read: list pages, upload ids, the ETag of a
 * copied part, error codes and times. Some tests compare single values with fixed ones. The
 * largest one runs a table of bodies through two readers, S3Answers' streamed one and a plain walk
 * over a Xerces document tree kept here, turns both pages into text and expects the same text. The
 * tree walk therefore sets the rule for odd bodies, such as repeated, nested or missing elements,
 * and both readers must also accept and refuse the same ones.
 */
#include "orva3/objectstore/S3Answers.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "orva3/lib/Xerces/UntrustedXml.h"

namespace orva3::objectstore {
namespace {

// Xerces must be initialized before anything is parsed and terminated after the last use, so this
// is done once around the whole suite and not around each test. A test that parses has to use this
// fixture (TEST_F).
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
    // The entry for the folder itself, "home/" with size 0, is kept as an object like the others;
    // leaving it out is not the reader's work.
    ASSERT_EQ(page.objects.size(), 2u);
    EXPECT_EQ(page.objects[0].key, "home/");
    // The key comes back decoded: "&amp;&lt;" in the body is "&<" here, while the three UTF-8
    // bytes before it pass through unchanged.
    EXPECT_EQ(page.objects[1].key, "home/\xE6\x97\xA5&<.txt");
    EXPECT_EQ(page.objects[1].size, 104857600);
    // 2026-12-16T23:10:05.123Z in whole seconds since 1970, in UTC: the fraction is dropped.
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
    // The declared entity is never used in the body; the document type alone is enough for a
    // refusal.
    EXPECT_FALSE(S3Answers::readListPage("<!DOCTYPE a [<!ENTITY x \"y\">]><ListBucketResult/>", page));
    // The page is still a valid listing, so the read succeeds; only its flag is turned off. A
    // caller that asks for pages while truncated is set stops here, having no token to go on with.
    ASSERT_TRUE(S3Answers::readListPage("<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>", page));
    EXPECT_FALSE(page.truncated);
    EXPECT_TRUE(page.objects.empty());
}

// The page as a document tree would read it, element by element: what the
// streamed reading must give on any body, well formed or not.
std::string textOf(const xercesc::DOMNode* parent, const char* name)
{
    // Looks at direct children only and stops at the first of that name, so a second Key or one
    // deeper down has no effect. The local name is compared, which leaves a namespace prefix out
    // of it. The text content joins the text of nested elements and skips comments and
    // instructions: "a<b>B</b>c" reads as "aBc".
    for (auto* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
            lib::UntrustedXml::utf8(child->getLocalName()) == name)
            return lib::UntrustedXml::utf8(child->getTextContent());
    // A missing element and an empty one read the same, as empty text.
    return {};
}

// Calls each for the direct children of that name, in document order. Contents inside another
// Contents or inside an unrelated element is not visited, so it adds no object.
template <typename Each>
void eachChild(const xercesc::DOMNode* parent, const char* name, Each each)
{
    for (auto* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
            lib::UntrustedXml::utf8(child->getLocalName()) == name)
            each(child);
}

bool pageAsTree(const std::string& body, S3Answers::ListPage& page)
{
    // Emptied before the parse, so a refused body leaves an empty page that the streamed one can
    // be compared with.
    page = S3Answers::ListPage();
    const lib::UntrustedXml parsed(body);
    if (parsed.root() == nullptr || lib::UntrustedXml::utf8(parsed.root()->getLocalName()) != "ListBucketResult")
        return false;
    eachChild(parsed.root(), "Contents", [&](const xercesc::DOMNode* node) {
        S3Answers::Object object;
        object.key = textOf(node, "Key");
        const std::string size = textOf(node, "Size");
        // Eighteen digits always fit in 64 bits, so stoll can't throw. Everything else counts as 0
        // and the object stays: "-1" and " 12" have a character that is no digit, and
        // 1234567890123456789 has 19 digits.
        object.size = !size.empty() && size.size() <= 18 && size.find_first_not_of("0123456789") == std::string::npos
                          ? std::stoll(size)
                          : 0;
        // This side takes its dates from S3Answers too, so the comparison is no independent check
        // of unixSeconds; the fixed numbers in the other tests are.
        object.modified = S3Answers::unixSeconds(textOf(node, "LastModified"));
        object.etag = textOf(node, "ETag");
        page.objects.push_back(object);
    });
    eachChild(parsed.root(), "CommonPrefixes",
              [&](const xercesc::DOMNode* node) { page.prefixes.push_back(textOf(node, "Prefix")); });
    page.nextToken = textOf(parsed.root(), "NextContinuationToken");
    // Needs the token read just above. Only the exact text "true" of the first flag counts, so a
    // later "false" changes nothing.
    page.truncated = textOf(parsed.root(), "IsTruncated") == "true" && !page.nextToken.empty();
    return true;
}

std::string described(const S3Answers::ListPage& page)
{
    // The token is written on a last page too, so a difference there shows even when truncated is
    // off. Brackets make leading and trailing blanks visible when a comparison fails.
    std::string text = page.truncated ? "more after [" + page.nextToken + "]\n" : "last [" + page.nextToken + "]\n";
    for (const auto& object : page.objects)
        text += "object [" + object.key + "] " + std::to_string(object.size) + " " + std::to_string(object.modified) +
                " [" + object.etag + "]\n";
    // Prefixes follow all objects, as the page keeps two separate lists: the order within each is
    // compared, but not how they were mixed in the body.
    for (const auto& prefix : page.prefixes) text += "prefix [" + prefix + "]\n";
    return text;
}

TEST_F(S3AnswersTest, ReadsEveryPageAsItsDocumentTreeReads)
{
    // Some bodies start with this namespace and others have none, as the reading must not depend
    // on it.
    const std::string ns = "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
    // The flag listing is what both readers must return. The body is a std::string so that the
    // case with a NUL keeps the bytes after it; a plain C string would end there.
    const struct {
        const char* what;
        std::string body;
        bool listing;
    } cases[] = {
        {"the gateway's page", PAGE, true},
        {"an empty bucket", ns + "<Name>b</Name><KeyCount>0</KeyCount><IsTruncated>false</IsTruncated></ListBucketResult>",
         true},
        {"an empty element", "<ListBucketResult/>", true},
        {"truncated with its token",
         ns + "<IsTruncated>true</IsTruncated><NextContinuationToken>a&amp;b=</NextContinuationToken>"
              "<Contents><Key>k</Key><Size>7</Size></Contents></ListBucketResult>",
         true},
        {"a token before the flag, the flag said twice",
         "<ListBucketResult><NextContinuationToken>t</NextContinuationToken><IsTruncated>true</IsTruncated>"
         "<IsTruncated>false</IsTruncated></ListBucketResult>",
         true},
        {"folders only, one without its prefix",
         ns + "<CommonPrefixes><Prefix>a/</Prefix></CommonPrefixes><CommonPrefixes/>"
              "<CommonPrefixes><Prefix>\xE6\x97\xA5\xE6\x9C\xAC/</Prefix><Prefix>second/</Prefix></CommonPrefixes>"
              "</ListBucketResult>",
         true},
        {"folders and objects interleaved",
         "<ListBucketResult><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes><Contents><Key>1</Key></Contents>"
         "<CommonPrefixes><Prefix>q/</Prefix></CommonPrefixes><Contents><Key>2</Key></Contents></ListBucketResult>",
         true},
        {"escaped, referenced, CDATA and Japanese names",
         "<ListBucketResult><Contents><Key>&lt;&gt;&amp;&apos;&quot;&#x65E5;&#26412;</Key></Contents>"
         "<Contents><Key><![CDATA[<raw>&]]>\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB</Key></Contents>"
         "<Contents><Key>  spaced\n name\t</Key><ETag>\"x\"</ETag></Contents></ListBucketResult>",
         true},
        {"comments and instructions inside a name",
         "<ListBucketResult><Contents><Key>a<!-- no -->b<?pi no?>c</Key></Contents></ListBucketResult>", true},
        {"elements within a name, a name said twice, a nested Contents",
         "<ListBucketResult><Contents><Key>a<b>B</b>c</Key><Key>second</Key><Size>5</Size><Size>6</Size>"
         "<Contents><Key>inner</Key></Contents><Other><Key>deeper</Key></Other></Contents>"
         "<Other><Contents><Key>no</Key></Contents><IsTruncated>true</IsTruncated></Other></ListBucketResult>",
         true},
        {"sizes and dates that do not read",
         "<ListBucketResult><Contents><Key>a</Key><Size>-1</Size><LastModified>never</LastModified></Contents>"
         "<Contents><Key>b</Key><Size>1234567890123456789</Size></Contents>"
         "<Contents><Key>c</Key><Size> 12</Size><LastModified>2026-12-16T23:10:05Z</LastModified></Contents>"
         "</ListBucketResult>",
         true},
        {"names of another namespace's prefix",
         "<s3:ListBucketResult xmlns:s3=\"urn:x\"><s3:Contents><s3:Key>k</s3:Key></s3:Contents></s3:ListBucketResult>",
         true},
        {"another answer", "<Error><Code>NoSuchBucket</Code></Error>", false},
        {"a listing inside another answer", "<Wrap><ListBucketResult/></Wrap>", false},
        {"cut short", ns + "<Contents><Key>k</Key></Contents><Contents>", false},
        {"a broken entity", "<ListBucketResult><Contents><Key>&nope;</Key></Contents></ListBucketResult>", false},
        {"an undeclared prefix", "<ListBucketResult><a:Contents/></ListBucketResult>", false},
        {"a document type", "<!DOCTYPE a [<!ENTITY x \"y\">]><ListBucketResult><Contents><Key>&x;</Key></Contents></ListBucketResult>",
         false},
        {"an external entity", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><ListBucketResult/>", false},
        {"a NUL", std::string("<ListBucketResult><Contents><Key>a") + '\0' + "b</Key></Contents></ListBucketResult>",
         false},
        {"two roots", "<ListBucketResult/><ListBucketResult/>", false},
        {"not XML", "Service Unavailable", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S3Answers::ListPage streamed;
        // An object from an earlier use: a reader that added to the page without emptying it first
        // would show it in the comparison.
        streamed.objects.push_back({"left over", 1, 1, "x"});
        S3Answers::ListPage tree;
        EXPECT_EQ(S3Answers::readListPage(c.body, streamed), c.listing);
        EXPECT_EQ(pageAsTree(c.body, tree), c.listing);
        // Compared for refused bodies as well, where the tree's page is empty. In the case cut
        // short, the object "k" is complete before the body breaks off, and the streamed page must
        // not keep it.
        EXPECT_EQ(described(streamed), described(tree));
    }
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
    // The quotes belong to the ETag and stay; only their escaping is undone.
    EXPECT_EQ(etag, "\"0cc175b9\"");
    // An empty ETag is a failure even under the right root, and below, a filled one fails under
    // the wrong root.
    EXPECT_FALSE(S3Answers::readCopyPartEtag("<CopyPartResult><ETag/></CopyPartResult>", etag));
    EXPECT_FALSE(S3Answers::readCopyPartEtag("<CopyObjectResult><ETag>x</ETag></CopyObjectResult>", etag));
    EXPECT_EQ(S3Answers::errorCode("<Error><Code>AccessDenied</Code><Message/></Error>"), "AccessDenied");
    // An answer that is no error has an empty code, so the result also tells whether there was an
    // error.
    EXPECT_EQ(S3Answers::errorCode("<CopyObjectResult/>"), "");
    // The same instant as in the listing, in the form HTTP headers use: both forms must give one
    // number. Text that is no date gives 0.
    EXPECT_EQ(S3Answers::unixSeconds("Wed, 16 Dec 2026 23:10:05 GMT"), 1797462605);
    EXPECT_EQ(S3Answers::unixSeconds("yesterday"), 0);
}

}  // namespace
}  // namespace orva3::objectstore
