/*
 * Checks the static calls of the Xerces wrapper: start and shutdown, text crossing between
 * Shift_JIS and UTF-16, nodes built by hand, files parsed and documents saved. Documents built
 * here are released by Document, parsed ones stay with their parser, and files live in a
 * TempFolder. The tests need the library started before main, and the first one, which shuts it
 * down, starts it again for the others. Refusals are expected as null, an empty string or false.
 */
#include "orva3/lib/Xerces/Xerces.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include <xercesc/util/TransService.hpp>

#include <win32/codepage.h>

#include "orva3/lib/Xerces/UntrustedXml.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"

using namespace xercesc;
using orva3::lib::Xerces;

namespace {

// A document owned by the test.
struct Document {
    Document() : document(Xerces::createDocument(Xerces::getImplementation("LS"), "root", nullptr)) {}
    ~Document()
    {
        // createDocument can give null. Releasing a document also frees the nodes it created,
        // including those a test never attached.
        if (document != nullptr) {
            document->release();
        }
    }
    DOMDocument* document;
};

// No test releases the result: a XercesDOMParser owns the document it parsed, so the parser has to
// live as long as the document is read.
DOMDocument* parse(XercesDOMParser& parser, const std::string& path)
{
    return Xerces::parseFile(&parser, path);
}

}  // namespace

TEST(XercesStart, StartedOnceBeforeMainAndGuardedBothWays)
{
    ASSERT_TRUE(Xerces::isInitialized());
    // 1 answers a call that changed the state, 0 one that had nothing to do. The sequence is:
    // already started, shut down, already down, started again.
    EXPECT_EQ(0, Xerces::initialize());
    EXPECT_EQ(1, Xerces::shutdown());
    EXPECT_EQ(0, Xerces::shutdown());
    // Later tests in the same process use the library, so it must not stay shut down.
    EXPECT_EQ(1, Xerces::initialize());
    EXPECT_NE(nullptr, Xerces::getImplementation("LS"));
}

TEST(XercesText, EveryShiftJisCharacterCrossesBothWays)
{
    // Every code of the system's table goes to UTF-16 and comes back as the
    // same bytes; "表" (95 5C) keeps its 0x5C trail byte.
    std::string all;
    for (unsigned code = 0x20; code < 0x7F; ++code) {
        all += static_cast<char>(code);
    }
    // The half-width katakana, one byte each.
    for (unsigned code = 0xA1; code <= 0xDF; ++code) {
        all += static_cast<char>(code);
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            unsigned code = (lead << 8) | trail;
            int unit = win32::cp932::toUnit(code);
            // Two codes can stand for one character, as 81E0 and 8790 both do for U+2252. Only the
            // code that fromUnit picks can come back as the same bytes, so the others are left
            // out.
            if (unit >= 0 && win32::cp932::fromUnit(static_cast<WCHAR>(unit)) == static_cast<int>(code)) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
        }
    }
    // The single bytes make up 95 + 63 = 158 of these, so more than 6,900 two-byte characters must
    // have been found. A table that knew hardly any would otherwise pass the comparison below.
    ASSERT_GT(all.size(), 14000u);
    // All characters go through as one string, so a pair split wrongly would also upset the bytes
    // after it.
    EXPECT_EQ(all, Xerces::fromXmlText(Xerces::toXmlText(all).c_str()));
    EXPECT_EQ(u"表示", Xerces::toXmlText("表示"));
}

TEST(XercesText, BytesWithoutACharacterBecomeQuestionMarks)
{
    EXPECT_EQ(u"a?", Xerces::toXmlText("a\x81"));          // lead byte cut short
    std::string unassigned;
    for (unsigned code = 0x8140; unassigned.empty() && code < 0xFCFC; ++code) {
        // Low bytes under 0x40 are skipped, as no Shift_JIS trail byte lies there. The first
        // remaining code that toUnit refuses fills the string, which ends the loop.
        if ((code & 0xFF) >= 0x40 && win32::cp932::toUnit(code) < 0) {
            unassigned = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        }
    }
    ASSERT_FALSE(unassigned.empty());
    // The two bytes give a single question mark, and the b behind them is not swallowed.
    EXPECT_EQ(u"?b", Xerces::toXmlText(unassigned + "b"));
    EXPECT_EQ("", Xerces::fromXmlText(nullptr));
}

TEST(XercesText, ParsedTextBecomesTheUtf8XercesWritesOfIt)
{
    // A parsed document's texts as UTF-8: each as Xerces' own UTF-8
    // transcoding gives it, at the edges of UTF-8's lengths, with a
    // character beyond 16 bits (a surrogate pair) and with none at all.
    const std::u16string texts[] = {u"",
                                    u"acme/list1000/file-00042.txt",
                                    u"\u007f\u0080",
                                    u"\u07ff\u0800 \uffff",
                                    u"日本語 の 名前.txt",
                                    u"x\U0001F600y",
                                    u"2026-12-18T05:46:50.000Z &<>\"'"};
    for (const std::u16string& text : texts) {
        const TranscodeToStr expected(reinterpret_cast<const XMLCh*>(text.c_str()), "UTF-8");
        // The expected bytes are taken by their length. For x, U+1F600, y that is six: 78, F0 9F
        // 98 80, 79.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.str()), expected.length()),
                  orva3::lib::UntrustedXml::utf8(reinterpret_cast<const XMLCh*>(text.c_str())));
    }
    EXPECT_EQ("", orva3::lib::UntrustedXml::utf8(nullptr));
}

TEST(XercesBuild, ElementsAndAttributes)
{
    Document doc;
    ASSERT_NE(nullptr, doc.document);
    EXPECT_EQ("root", Xerces::getElementName(Xerces::getDocumentElement(doc.document)));

    DOMElement* empty = Xerces::createElement(doc.document, "empty", "");
    ASSERT_NE(nullptr, empty);
    // An empty text adds no text node to an element, unlike the empty attribute value further
    // down.
    EXPECT_EQ(nullptr, empty->getFirstChild());
    EXPECT_EQ("", Xerces::getElementText(empty));

    DOMElement* port = Xerces::createElement(doc.document, "port", "21");
    EXPECT_EQ("21", Xerces::getElementText(port));
    EXPECT_EQ(nullptr, port->getParentNode()) << "the caller attaches it";

    DOMAttr* blank = Xerces::createAttribute(doc.document, "id", "");
    ASSERT_NE(nullptr, blank);
    ASSERT_NE(nullptr, blank->getFirstChild()) << "an empty value still has its text child";
    EXPECT_EQ("", Xerces::getAttributeValue(blank));

    // The attributes come from the same document as the element; DOM refuses an attribute node
    // made by another one.
    port->setAttributeNode(blank);
    port->setAttributeNode(Xerces::createAttribute(doc.document, "name", "値"));
    EXPECT_EQ("値", Xerces::getAttribute(port, "name"));
    EXPECT_EQ("", Xerces::getAttribute(port, "ID")) << "names compare case-sensitively";
    EXPECT_EQ("", Xerces::getAttribute(port, "missing"));
    EXPECT_EQ("", Xerces::getAttribute(nullptr, "id"));
}

TEST(XercesBuild, RefusedNamesAndNullDocumentsGiveNull)
{
    Document doc;
    // An XML name can neither start with a digit nor contain a blank. The wrapper has to turn the
    // refusal into null.
    EXPECT_EQ(nullptr, Xerces::createElement(doc.document, "1bad name", "x"));
    EXPECT_EQ(nullptr, Xerces::createAttribute(doc.document, "<", "x"));
    EXPECT_EQ(nullptr, Xerces::createElement(nullptr, "name", "x"));
    EXPECT_EQ(nullptr, Xerces::createAttribute(nullptr, "name", "x"));
    EXPECT_EQ(nullptr, Xerces::createTextNode(nullptr, "x"));
    EXPECT_EQ(nullptr, Xerces::createDocument(nullptr, "root", nullptr));
    EXPECT_EQ(nullptr, Xerces::createDocument(Xerces::getImplementation("LS"), "", nullptr));
    EXPECT_EQ("", Xerces::getNodeName(nullptr));
    EXPECT_EQ("", Xerces::getNodeValue(nullptr));
    EXPECT_EQ("", Xerces::getElementText(nullptr));
}

TEST(XercesParse, ElementTextReadsTheFirstChildOnly)
{
    TempFolder folder;
    TempFolder::write(folder.file("a.xml"),
                      "<doc>\r\n  <a><b>x</b>y</a>\r\n  <c>21</c>\r\n</doc>\r\n");
    XercesDOMParser parser;
    DOMDocument* document = parse(parser, folder.file("a.xml"));
    ASSERT_NE(nullptr, document);
    DOMElement* root = document->getDocumentElement();
    EXPECT_EQ("\n  ", Xerces::getElementText(root)) << "the layout text, CR LF read as LF";
    // getElementsByTagName lists elements only, so the cast from DOMNode holds.
    auto* a = static_cast<DOMElement*>(root->getElementsByTagName(u"a")->item(0));
    auto* c = static_cast<DOMElement*>(root->getElementsByTagName(u"c")->item(0));
    // Neither the x inside b nor the y after it is taken: the text is not gathered from deeper
    // nodes or later children.
    EXPECT_EQ("", Xerces::getElementText(a)) << "first child is an element";
    EXPECT_EQ("21", Xerces::getElementText(c));
}

TEST(XercesParse, UnreadableOrMalformedFilesGiveNull)
{
    TempFolder folder;
    // Each file breaks the rules of a document in its own way: an end tag is missing, there is no
    // root element, or there are two. The file missing.xml is never written.
    TempFolder::write(folder.file("open.xml"), "<doc><a>1</a>");
    TempFolder::write(folder.file("empty.xml"), "");
    TempFolder::write(folder.file("twice.xml"), "<doc/><doc/>");
    XercesDOMParser parser;
    EXPECT_EQ(nullptr, Xerces::parseFile(nullptr, folder.file("open.xml")));
    for (const char* name : {"missing.xml", "open.xml", "empty.xml", "twice.xml"}) {
        // A new parser for each file, so that no result depends on the failure before it.
        XercesDOMParser each;
        EXPECT_EQ(nullptr, parse(each, folder.file(name))) << name;
    }
    XercesDOMParser folderParser;
    EXPECT_EQ(nullptr, parse(folderParser, folder.path())) << "a folder is no file";
}

TEST(XercesParse, WinPathsAndJapaneseNamesReachTheFile)
{
    TempFolder folder;
    std::string utf8Name = "\xE8\xA8\xAD\xE5\xAE\x9A.xml";  // 設定.xml, as it is on disk
    TempFolder::write(folder.file(utf8Name), "<doc a=\"1\"/>");
    // The name is in Shift_JIS here but in UTF-8 on disk. The file is found only if parseFile
    // converts the name, drops the drive and turns the backslashes round.
    std::string winPath = "C:" + folder.path() + "\\設定.xml";
    // Going byte by byte is enough: '/' is 0x2F, below every Shift_JIS trail byte, so no half of a
    // character is changed.
    for (char& c : winPath) {
        if (c == '/') {
            c = '\\';
        }
    }
    XercesDOMParser parser;
    DOMDocument* document = parse(parser, winPath);
    ASSERT_NE(nullptr, document);
    EXPECT_EQ("1", Xerces::getAttribute(document->getDocumentElement(), "a"));
}

// gtest builds a new fixture for each test, so each starts with an empty folder, which lets
// count() show leftovers, and a document holding only its root.
class XercesSave : public ::testing::Test {
protected:
    bool save(const std::string& path, const std::string& encoding = "shift-jis")
    {
        return Xerces::saveDocument(Xerces::getImplementation("LS"), doc.document, path, encoding,
                                    "\r\n", true, true);
    }
    TempFolder folder;
    Document doc;
};

TEST_F(XercesSave, WritesDeclarationIndentAndCrLf)
{
    DOMElement* root = doc.document->getDocumentElement();
    DOMElement* child = Xerces::createElement(doc.document, "name", "日本語");
    child->setAttributeNode(Xerces::createAttribute(doc.document, "kind", "表"));
    root->appendChild(child);
    ASSERT_TRUE(save(folder.file("out.xml")));
    // Compared byte for byte: the narrow literals are Shift_JIS like the file, and read() opens it
    // in binary, so the CR LF pairs are seen as written.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"shift-jis\" standalone=\"no\" ?>\r\n"
              "<root>\r\n"
              "  <name kind=\"表\">日本語</name>\r\n"
              "</root>\r\n",
              TempFolder::read(folder.file("out.xml")));
    EXPECT_EQ(1, folder.count()) << "no temporary file is left";
}

TEST_F(XercesSave, ReplacesAnOldFileAndKeepsItsMode)
{
    std::string path = folder.file("out.xml");
    TempFolder::write(path, "old content that is longer than the new document");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(save(path));
    // Position 0: the new declaration starts the file, with nothing of the old content before it.
    EXPECT_EQ(0u, TempFolder::read(path).find("<?xml"));
    struct stat info;
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    // The mask drops the file type bits from st_mode and leaves the permissions to compare.
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1, folder.count());
}

TEST_F(XercesSave, FailuresLeaveTheOldFileAndNoLitter)
{
    std::string path = folder.file("out.xml");
    TempFolder::write(path, "old");
    EXPECT_FALSE(save(path, "no-such-encoding"));
    EXPECT_EQ("old", TempFolder::read(path));

    ::chmod(path.c_str(), 0444);
    // The folder stays writable, so renaming a new file over this one would succeed. The refusal
    // has to come from the file's own mode.
    EXPECT_FALSE(save(path)) << "a read-only file is not overwritten";
    EXPECT_EQ("old", TempFolder::read(path));
    EXPECT_EQ(1, folder.count());

    EXPECT_FALSE(save(folder.file("missing/out.xml")));
    EXPECT_FALSE(save(folder.path())) << "a folder is no file";
    EXPECT_FALSE(save(""));
    EXPECT_FALSE(save("D:\\out.xml"));
    EXPECT_FALSE(Xerces::saveDocument(nullptr, doc.document, path, "shift-jis", "\r\n", true, true));
    EXPECT_FALSE(Xerces::saveDocument(Xerces::getImplementation("LS"), nullptr, path, "shift-jis",
                                      "\r\n", true, true));
    // Still only out.xml: none of the refused calls left a file in the folder.
    EXPECT_EQ(1, folder.count());
}

TEST_F(XercesSave, CharacterWithoutACodeIsWrittenAsAReference)
{
    // U+0E01 has no Shift_JIS code: it goes out as a character reference,
    // never as a silent '?', and reads back as itself.
    ASSERT_LT(win32::cp932::fromUnit(0x0E01), 0);
    DOMElement* root = doc.document->getDocumentElement();
    // The character is put both in an attribute and in element text, since each must be written as
    // a reference.
    root->setAttribute(u"v", u"a\u0E01");
    root->appendChild(doc.document->createTextNode(u"b\u0E01"));
    ASSERT_TRUE(save(folder.file("out.xml")));
    std::string bytes = TempFolder::read(folder.file("out.xml"));
    // The reference is in hexadecimal without a leading zero: 0x0E01 becomes E01.
    EXPECT_NE(std::string::npos, bytes.find("v=\"a&#xE01;\"")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find(">b&#xE01;<")) << bytes;
    XercesDOMParser parser;
    DOMDocument* read = Xerces::parseFile(&parser, folder.file("out.xml"));
    ASSERT_NE(nullptr, read);
    // Compared as UTF-16, because the wrapper's getAttribute answers in Shift_JIS, which has no
    // code for this character.
    EXPECT_TRUE(XMLString::equals(u"a\u0E01", read->getDocumentElement()->getAttribute(u"v")));
}
