// WebDAV's XML: what is read of a client's bodies, what is refused before
// the parser sees it, and the answers as clients read them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/webdav/DavXml.h"

namespace DavXml = orva3::webdav::DavXml;
using orva3::webdav::DavName;
using orva3::webdav::DavProperty;

namespace {

class DavXmlTest : public ::testing::Test {
protected:
    // Xerces has to be initialized before a parser or a document is made, so it is done once,
    // ahead of the suite's first test.
    static void SetUpTestSuite() { orva3::lib::Xerces::initialize(); }
};

}  // namespace

TEST_F(DavXmlTest, APropfindAsksForEverythingForNamesOrForSomeProperties)
{
    // The same object takes one answer after another, so a read has to replace the kind left by
    // the one before. An empty body asks for everything.
    DavXml::Propfind asked;
    ASSERT_TRUE(DavXml::readPropfind("", asked));
    EXPECT_EQ(DavXml::Propfind::Kind::ALL, asked.kind);
    ASSERT_TRUE(DavXml::readPropfind("<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>",
                                     asked));
    EXPECT_EQ(DavXml::Propfind::Kind::ALL, asked.kind);
    ASSERT_TRUE(DavXml::readPropfind("<propfind xmlns=\"DAV:\"><propname/></propfind>", asked));
    EXPECT_EQ(DavXml::Propfind::Kind::NAMES, asked.kind);
    ASSERT_TRUE(DavXml::readPropfind("<a:propfind xmlns:a=\"DAV:\" xmlns:z=\"urn:x\"><a:prop><a:getcontentlength/>"
                                     "<z:color/></a:prop></a:propfind>",
                                     asked));
    EXPECT_EQ(DavXml::Propfind::Kind::SOME, asked.kind);
    // Names are told by namespace and local name, in the order of the body. The prefixes a and z
    // are the client's own choice and are gone, just as D: and a default namespace gave the same
    // result above.
    EXPECT_EQ((std::vector<DavName>{{"DAV:", "getcontentlength"}, {"urn:x", "color"}}), asked.names);
    EXPECT_FALSE(DavXml::readPropfind("<propfind xmlns=\"DAV:\"><prop>", asked)) << "not well-formed";
    EXPECT_FALSE(DavXml::readPropfind("<propfind><prop/></propfind>", asked)) << "not in DAV:";
}

TEST_F(DavXmlTest, ABodyThatDeclaresADocumentTypeOrComesInAnotherEncodingIsNeverParsed)
{
    // A document type is refused by its presence, whatever it declares: the small example would
    // expand b to four times "aaaa", 16 letters, and further levels multiply that again.
    const std::string refused[] = {
        // An external entity: never fetched, the body is refused whole.
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:x>&x;</D:x></D:prop></D:propfind>",
        // Entities that expand without end.
        "<!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><D:propfind xmlns:D=\"DAV:\">&b;</D:propfind>",
        "<!DOCTYPE d SYSTEM \"http://127.0.0.1:9/dtd\"><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>",
        // UTF-16 (its BOM), where a scan of the bytes would miss a declaration.
        std::string("\xFF\xFE<\0D\0", 6),
        // An entity the body never declared.
        "<D:propfind xmlns:D=\"DAV:\">&undeclared;<D:allprop/></D:propfind>",
    };
    // The answer must be false for the whole body, even where an allprop in it could have been
    // understood.
    for (const std::string& body : refused) {
        DavXml::Propfind asked;
        EXPECT_FALSE(DavXml::readPropfind(body, asked)) << body;
    }
}

TEST_F(DavXmlTest, ALockInfoGivesItsScopeTypeAndOwnerAndAProppatchItsNames)
{
    DavXml::Lock lock;
    // The owner is kept as markup, without the owner element around it, and its ampersand stays
    // escaped, so it can be put into another document as it is. Its D: prefix then has to be bound
    // there.
    ASSERT_TRUE(DavXml::readLock("<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
                                 "<D:locktype><D:write/></D:locktype><D:owner><D:href>mailto:a&amp;b@x</D:href>"
                                 "</D:owner></D:lockinfo>",
                                 lock));
    EXPECT_TRUE(lock.exclusive);
    EXPECT_TRUE(lock.write);
    EXPECT_EQ("<D:href>mailto:a&amp;b@x</D:href>", lock.ownerXml);
    ASSERT_TRUE(DavXml::readLock("<lockinfo xmlns=\"DAV:\"><lockscope><shared/></lockscope><locktype><write/>"
                                 "</locktype><owner>me &lt;3</owner></lockinfo>",
                                 lock));
    EXPECT_FALSE(lock.exclusive);
    EXPECT_EQ("me &lt;3", lock.ownerXml);
    // A lockinfo that names neither scope nor type is refused, not filled with defaults.
    EXPECT_FALSE(DavXml::readLock("<lockinfo xmlns=\"DAV:\"/>", lock));

    std::vector<DavXml::Patch> changes;
    // Sets and removals come out as one list in the order of the body: two set, one removed.
    // Unlike a lock's owner, a property's text is decoded, so &amp; arrives as a plain ampersand.
    // xmlns="" gives the second name an empty namespace.
    ASSERT_TRUE(DavXml::readProppatch("<D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>"
                                      "<Z:author>x &amp; y</Z:author><plain xmlns=\"\">1</plain></D:prop></D:set>"
                                      "<D:remove><D:prop><Z:old/></D:prop></D:remove></D:propertyupdate>",
                                      changes));
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ((DavName{"urn:z", "author"}), changes[0].name);
    EXPECT_EQ("x & y", changes[0].text);
    EXPECT_FALSE(changes[0].remove);
    EXPECT_EQ((DavName{"", "plain"}), changes[1].name);
    EXPECT_EQ((DavName{"urn:z", "old"}), changes[2].name);
    EXPECT_TRUE(changes[2].remove);
}

TEST_F(DavXmlTest, AMultistatusIsWellFormedUtf8ThatXercesReadsBack)
{
    DavXml::Multistatus answer;
    // A value is markup and is written as it is given, which is why resourcetype can hold an
    // element while the display name goes through escaped first. Properties are grouped by status,
    // so one resource can answer 200 for some and 404 for others.
    answer.add("/dav/a%20%26b/", {{200, {{{"DAV:", "resourcetype"}, "<D:collection/>"},
                                         {{"DAV:", "displayname"}, DavXml::escaped("a &b <\xE6\x97\xA5>")}}},
                                  {404, {{{"urn:x", "color"}, ""}, {{"", "plain"}, ""}}}});
    // A response can also carry one status for the resource as a whole, with no properties.
    answer.addStatus("/dav/gone", 403);
    const std::string xml = answer.finish();
    EXPECT_NE(std::string::npos, xml.find("<D:status>HTTP/1.1 200 OK</D:status>"));
    EXPECT_NE(std::string::npos, xml.find("<R:color xmlns:R=\"urn:x\"/>"));
    // A property of no namespace: its default namespace undeclared, never a
    // prefix bound to nothing (which no parser takes).
    EXPECT_NE(std::string::npos, xml.find("<plain xmlns=\"\"/>"));
    EXPECT_NE(std::string::npos, xml.find("<D:displayname>a &amp;b &lt;\xE6\x97\xA5&gt;</D:displayname>"));
    EXPECT_NE(std::string::npos, xml.find("<D:status>HTTP/1.1 403 Forbidden</D:status>"));
    // Read back as a client would: well-formed, in its namespaces.
    xercesc::XercesDOMParser parser;
    // Without namespaces the elements would carry no local name or namespace URI, and the
    // comparisons below would have nothing to read.
    parser.setDoNamespaces(true);
    // The false leaves the bytes with xml: the source only points at them, so xml must outlive the
    // parse.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "answer", false);
    parser.parse(source);
    // The test stops here on an error, because the document may then be incomplete. The document
    // belongs to the parser, and root is valid only as long as the parser is.
    ASSERT_EQ(0u, parser.getErrorCount()) << xml;
    const xercesc::DOMElement* root = parser.getDocument()->getDocumentElement();
    EXPECT_EQ(u"multistatus", std::u16string(root->getLocalName()));
    EXPECT_EQ(u"DAV:", std::u16string(root->getNamespaceURI()));
    EXPECT_EQ(2u, root->getElementsByTagNameNS(u"DAV:", u"response")->getLength());
    // This search goes by the name as written, so it finds the property that has neither prefix
    // nor namespace.
    EXPECT_EQ(1u, root->getElementsByTagName(u"plain")->getLength());
    EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", DavXml::httpDate(784111777));
    EXPECT_EQ("1994-11-06T08:49:37Z", DavXml::isoDate(784111777));
}

TEST_F(DavXmlTest, AResponseWrittenPieceByPieceIsTheOneAddWrites)
{
    // A listing writes its members in place; any other answer adds them
    // whole: a client reads the same document from both.
    DavXml::Multistatus whole;
    // The first href is handed over with its space, quote and markup characters in place: add
    // escapes it for XML but does not percent-encode it. The second is already encoded, to match
    // what the pieces make from a path.
    whole.add("/dav/a \"&<b>", {{200, {{{"DAV:", "getcontentlength"}, "12"}, {{"DAV:", "resourcetype"}, ""}}}});
    whole.add("/dav/a%20%22%26%3Cb%3E", {{200, {{{"DAV:", "getcontentlength"}, "12"}, {{"DAV:", "resourcetype"}, ""}}},
                                        {404, {{{"urn:x&y", "color"}, ""}, {{"", "plain"}, ""}}}});
    DavXml::Multistatus pieces;
    // The calls nest as the elements do: a response, in it a propstat, in that its properties. The
    // status is given when the propstat is closed, so properties can be written before it is
    // named.
    pieces.openResponse("/dav/a \"&<b>");
    pieces.openPropstat();
    pieces.property("DAV:", "getcontentlength", "12");
    pieces.property("DAV:", "resourcetype", "");
    pieces.closePropstat(200);
    pieces.closeResponse();
    // A member's href from its path, its values written in place.
    pieces.openResponse("/dav", "/a \"&<b>", false);
    pieces.openPropstat();
    // The callback appends the value straight to the answer's text. One that appends nothing must
    // end as the same empty element that an empty string gives, which can be known only after the
    // call.
    pieces.davProperty("getcontentlength", [](std::string& out) { out += "12"; });
    pieces.davProperty("resourcetype", [](std::string&) {});
    pieces.closePropstat(200);
    pieces.openPropstat();
    pieces.property("urn:x&y", "color", "");
    pieces.property("", "plain", "");
    pieces.closePropstat(404);
    pieces.closeResponse();
    EXPECT_FALSE(pieces.empty());
    const std::string xml = pieces.finish();
    // The two are compared as text, so even a different way of writing the same XML would fail.
    EXPECT_EQ(whole.finish(), xml);
    EXPECT_NE(std::string::npos, xml.find("<D:href>/dav/a &quot;&amp;&lt;b&gt;</D:href>"));
    // The namespace becomes an attribute's value and has to be escaped there like any other text.
    EXPECT_NE(std::string::npos, xml.find("<R:color xmlns:R=\"urn:x&amp;y\"/>"));
}

TEST_F(DavXmlTest, StatusLinesNameTheirReasonAndAddToTheTextBefore)
{
    const struct {
        int code;
        const char* line;
    } cases[] = {{200, "HTTP/1.1 200 OK"},
                 {404, "HTTP/1.1 404 Not Found"},
                 {424, "HTTP/1.1 424 Failed Dependency"},
                 {507, "HTTP/1.1 507 Insufficient Storage"},
                 {418, "HTTP/1.1 418 Error"}};
    // A code without a known reason, such as 418 here, still gets a complete line with "Error" as
    // its reason. Both forms must agree, and the appending one must keep what the text already
    // held.
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, DavXml::statusLine(c.code));
        std::string text = "<D:status>";
        DavXml::appendStatusLine(text, c.code);
        EXPECT_EQ(std::string("<D:status>") + c.line, text);
    }
}

TEST_F(DavXmlTest, DatesOfEveryYearAreWrittenWhole)
{
    // Each as printf writes it: hand-written digits for four-digit years,
    // printf's own for the rest.
    const struct {
        std::int64_t seconds;
        const char* http;
        const char* iso;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT", "1970-01-01T00:00:00Z"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT", "2000-02-29T00:00:00Z"},
        {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT", "9999-12-31T23:59:59Z"},
        {253402300800, "Sat, 01 Jan 10000 00:00:00 GMT", "10000-01-01T00:00:00Z"},
        {-62135596801, "Sun, 31 Dec 0000 23:59:59 GMT", "0000-12-31T23:59:59Z"},
    };
    // The year grows to five digits one second after 9999 ends. The negative time is one second
    // before year 1: it must round down to the day before and its second 86399, where plain
    // division toward zero would give the wrong day.
    for (const auto& c : cases) {
        EXPECT_EQ(c.http, DavXml::httpDate(c.seconds)) << c.seconds;
        EXPECT_EQ(c.iso, DavXml::isoDate(c.seconds)) << c.seconds;
    }
}

TEST_F(DavXmlTest, DatesAreTheCalendarsOfTheSystemsClockEverywhere)
{
    // The C library's own calendar (gmtime_r and strftime, in the C
    // locale's names) at the edges of days, months, leap days and
    // centuries, and at a day and a second every 97 days and 13,577
    // seconds from 1970 to 9999.
    const auto expected = [](std::int64_t seconds, const char* format) {
        // gmtime_r breaks the time down in UTC whatever the machine's zone. strftime returns the
        // length it wrote without the closing zero, which becomes the string's length; 64 bytes
        // are ample for both formats.
        const std::time_t when = static_cast<std::time_t>(seconds);
        std::tm parts{};
        gmtime_r(&when, &parts);
        char text[64];
        return std::string(text, std::strftime(text, sizeof text, format, &parts));
    };
    // The pairs stand on either side of a change: 951782399 and 951782400 are the last second of
    // 28 February 2000 and the first of the 29th, while 4107542399 is followed by 1 March, as 2100
    // is no leap year.
    std::vector<std::int64_t> times = {0, 59, 60, 3599, 3600, 86399, 86400, 68169599, 68169600, 951782399, 951782400,
                                       951868800, 978307199, 978307200, 4107542399, 4107542400, 4107628800,
                                       253402300799};
    // The 13,577 seconds beyond whole days shift the time of day at each step, so hours, minutes
    // and seconds vary along with the date over some 30,000 times.
    for (std::int64_t at = 0; at < 253402300800; at += 97 * 86400 + 13577) times.push_back(at);
    for (const std::int64_t seconds : times) {
        // An ASSERT ends the test at the first difference; a calendar wrong by a day would
        // otherwise report thousands.
        ASSERT_EQ(expected(seconds, "%a, %d %b %Y %H:%M:%S GMT"), DavXml::httpDate(seconds)) << seconds;
        ASSERT_EQ(expected(seconds, "%Y-%m-%dT%H:%M:%SZ"), DavXml::isoDate(seconds)) << seconds;
    }
}
