/*
 * Checks XmlDom through real files in a temporary folder: what is built and saved must match in
 * bytes, and what is loaded must give the same texts back. Shift_JIS is covered both by a small
 * settings file and by a sweep over the code table. Other tests follow the mode and the null
 * answers after failed loads, and the change of ownership when one object is used several times.
 */
#include "orva3/xml/XmlDom.h"

#include <gtest/gtest.h>

#include <string>

#include <win32/codepage.h>

#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"
#include "orva3/type/DateTime.h"

using namespace xercesc;
using orva3::lib::Xerces;
using orva3::xml::XmlDom;

namespace {

// How the system's writers save.
bool saveAsSystem(XmlDom& dom, const std::string& path)
{
    return dom.save(path, "shift-jis", "\r\n", true, true);
}

// Finds the first match among all descendants, not just direct children, so userDir is reachable
// from the root although it sits inside account.
DOMElement* child(DOMElement* parent, const char16_t* name)
{
    return static_cast<DOMElement*>(parent->getElementsByTagName(name)->item(0));
}

// Every double-byte character of the system's table, row by row.
std::string everyDoubleByteCharacter()
{
    std::string all;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            unsigned code = (lead << 8) | trail;
            int unit = win32::cp932::toUnit(code);
            // Skips codes without a unit, and codes whose unit converts back to a different code.
            // Where two codes share a unit only the one fromUnit answers is kept, since the other
            // could not come back from a file as the same bytes.
            if (unit >= 0 &&
                win32::cp932::fromUnit(static_cast<WCHAR>(unit)) == static_cast<int>(code)) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
        }
    }
    return all;
}

}  // namespace

class XmlDomFile : public ::testing::Test {
protected:
    TempFolder folder;
    // Must stay below folder, because members are initialised in declaration order and this one
    // calls folder. Only the name is made here; the file does not exist until a test writes it.
    std::string path = folder.file("config.xml");
};

TEST_F(XmlDomFile, JapaneseSettingsRoundTripByteExactly)
{
    // The literal is compared as raw bytes, so indentation, CR LF and the XML declaration all
    // count. The character 表 is 0x95 0x5C in Shift_JIS: its second byte equals a backslash, which
    // code working byte by byte could mistake for one.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"shift-jis\" standalone=\"no\" ?>\r\n"
        "<config>\r\n"
        "  <title>表示テスト～①ｱ</title>\r\n"
        "  <port>-5</port>\r\n"
        "  <zero>0</zero>\r\n"
        "  <date>2009/03/07 04:05:06.007</date>\r\n"
        "  <empty/>\r\n"
        "  <account id=\"ユーザー\">\r\n"
        "    <userDir>C:\\ftp\\表</userDir>\r\n"
        "  </account>\r\n"
        "</config>\r\n";
    {
        XmlDom dom;
        ASSERT_NE(nullptr, dom.createDocument("config", nullptr));
        DOMElement* root = dom.getRootElement();
        root->appendChild(dom.createElement("title", "表示テスト～①ｱ"));
        root->appendChild(dom.createElementInt("port", -5));
        root->appendChild(dom.createElementInt("zero", 0));
        orva3::type::DateTime date;
        // Single-digit parts show the zero padding: month 3 becomes 03 and millisecond 7 becomes
        // 007.
        date.setYear(2009);
        date.setMonth(3);
        date.setDay(7);
        date.setHour(4);
        date.setMinute(5);
        date.setSecond(6);
        date.setMillisecond(7);
        root->appendChild(dom.createElementDateTime("date", date));
        root->appendChild(dom.createElement("empty", ""));
        DOMElement* account = dom.createElement("account", "");
        // The attribute node is created by the same document as the element; DOM refuses a node
        // that belongs to another document.
        account->setAttributeNode(dom.createAttribute("id", "ユーザー"));
        account->appendChild(dom.createElement("userDir", "C:\\ftp\\表"));
        root->appendChild(account);
        ASSERT_TRUE(saveAsSystem(dom, path));
    }
    ASSERT_EQ(expected, TempFolder::read(path));

    XmlDom reader;
    ASSERT_NE(nullptr, reader.load(path));
    DOMElement* root = reader.getRootElement();
    EXPECT_EQ("config", Xerces::getElementName(root));
    EXPECT_EQ("表示テスト～①ｱ", Xerces::getElementText(child(root, u"title")));
    EXPECT_EQ("-5", Xerces::getElementText(child(root, u"port")));
    EXPECT_EQ("", Xerces::getElementText(child(root, u"empty")));
    EXPECT_EQ("ユーザー", Xerces::getAttribute(child(root, u"account"), "id"));
    EXPECT_EQ("C:\\ftp\\表", Xerces::getElementText(child(root, u"userDir")));

    // A document read back is written out as the same bytes.
    std::string again = folder.file("again.xml");
    ASSERT_TRUE(saveAsSystem(reader, again));
    EXPECT_EQ(expected, TempFolder::read(again));
    // ... and the reader's document still has its layout text.
    EXPECT_EQ("\n  ", Xerces::getElementText(root));
}

TEST_F(XmlDomFile, EveryShiftJisCharacterSurvivesTheFile)
{
    const std::string all = everyDoubleByteCharacter();
    std::string singles;
    for (unsigned code = 0x20; code < 0x7F; ++code) {
        // These two characters cannot stand literally in XML text and would be written as
        // references. The remaining 93 ASCII characters and the 63 halfwidth ones from 0xA1 to
        // 0xDF make 156 single bytes.
        if (code != '<' && code != '&') {
            singles += static_cast<char>(code);
        }
    }
    for (unsigned code = 0xA1; code <= 0xDF; ++code) {
        singles += static_cast<char>(code);
    }
    {
        XmlDom dom;
        dom.createDocument("doc", nullptr);
        dom.getRootElement()->appendChild(dom.createElement("double", all));
        dom.getRootElement()->appendChild(dom.createElement("single", singles));
        ASSERT_TRUE(saveAsSystem(dom, path));
    }
    std::string bytes = TempFolder::read(path);
    // One unbroken match shows that no character was replaced by a numeric reference and that no
    // line break was put into the long text.
    EXPECT_NE(std::string::npos, bytes.find(all)) << "written as the same Shift_JIS bytes";
    XmlDom reader;
    ASSERT_NE(nullptr, reader.load(path));
    EXPECT_EQ(all, Xerces::getElementText(child(reader.getRootElement(), u"double")));
    EXPECT_EQ(singles, Xerces::getElementText(child(reader.getRootElement(), u"single")));
}

TEST_F(XmlDomFile, MissingOrMalformedFileLoadsAsNull)
{
    XmlDom dom;
    // The fixture has only named the file so far, so this is the missing-file case.
    EXPECT_EQ(nullptr, dom.load(path));
    EXPECT_EQ(nullptr, dom.getRootElement());
    EXPECT_EQ(XmlDom::MODE_PARSER, dom.getMode()) << "the parser is kept until release";

    TempFolder::write(path, "<config><port>21</port>");
    EXPECT_EQ(nullptr, dom.load(path)) << "a root never closed";
    // The mode is MODE_PARSER here, yet the document is null; the makers test the document, not
    // the mode.
    EXPECT_EQ(nullptr, dom.createElement("a", "b"));
    EXPECT_FALSE(saveAsSystem(dom, folder.file("out.xml")));
    EXPECT_FALSE(TempFolder::exists(folder.file("out.xml")));
    dom.release();
    EXPECT_EQ(XmlDom::MODE_NONE, dom.getMode());
}

TEST_F(XmlDomFile, ASecondLoadOrCreateReplacesTheFirst)
{
    std::string second = folder.file("second.xml");
    TempFolder::write(path, "<first/>");
    TempFolder::write(second, "<second/>");
    XmlDom dom;
    // The steps below pass through each hand-over: parser to parser, parser to document, document
    // to document and document to parser.
    ASSERT_NE(nullptr, dom.load(path));
    ASSERT_NE(nullptr, dom.load(second));
    EXPECT_EQ("second", Xerces::getElementName(dom.getRootElement()));

    ASSERT_NE(nullptr, dom.createDocument("made", nullptr));
    EXPECT_EQ(XmlDom::MODE_DOCUMENT, dom.getMode());
    ASSERT_NE(nullptr, dom.createDocument("remade", nullptr));
    EXPECT_EQ("remade", Xerces::getElementName(dom.getRootElement()));
    // Loading over a made document frees it as well (the sanitizer build
    // sees any leak or double free of these hand-overs).
    ASSERT_NE(nullptr, dom.load(path));
    EXPECT_EQ("first", Xerces::getElementName(dom.getRootElement()));
}

TEST(XmlDom, NothingHeldMeansNullAndNoFile)
{
    TempFolder folder;
    XmlDom dom;
    EXPECT_EQ(XmlDom::MODE_NONE, dom.getMode());
    EXPECT_EQ(nullptr, dom.getRootElement());
    EXPECT_EQ(nullptr, dom.createElement("a", "b"));
    EXPECT_EQ(nullptr, dom.createElementInt("a", 1));
    EXPECT_EQ(nullptr, dom.createAttribute("a", "b"));
    EXPECT_FALSE(saveAsSystem(dom, folder.file("out.xml")));
    EXPECT_EQ(0, folder.count());

    // A space is not allowed in an XML name, so no document is made. The object is left in
    // MODE_DOCUMENT with a null document, and its destructor then relies on the null test in
    // release.
    EXPECT_EQ(nullptr, dom.createDocument("bad name", nullptr));
    EXPECT_EQ(nullptr, dom.getRootElement());
    EXPECT_EQ(nullptr, dom.createElement("a", "b"));
}

// There is nothing to assert: the destructor has to free the document together with the attached
// element.
TEST(XmlDom, UnsavedDocumentIsFreedWithTheObject)
{
    XmlDom dom;
    dom.createDocument("root", nullptr);
    dom.getRootElement()->appendChild(dom.createElement("a", "b"));
}
