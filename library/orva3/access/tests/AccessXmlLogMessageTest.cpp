/*
 * Feeds small catalogue texts through a real file and checks the messages that come out. The
 * fixture keeps one list and one reader for each test, so a second load within a test works on the
 * same list. The cases cover complete messages, missing or odd parts, the choice of the log
 * element and files that are absent or cut off. The last test calls the node lookup helpers
 * directly and manages the parsers itself.
 */
#include "orva3/access/AccessXmlLogMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "orva3/data/DataLogMessageList.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"

using orva3::access::AccessXmlDom;
using orva3::access::AccessXmlLogMessage;
using orva3::data::DataLogMessage;
using orva3::data::DataLogMessageList;

namespace {

// Wraps a body in a declaration and a root element; the root's name can be changed to show that it
// is not checked.
std::string catalogue(const std::string& body, const std::string& root = "doc")
{
    return "<?xml version=\"1.0\" encoding=\"shift-jis\"?>\r\n<" + root + ">\r\n" + body +
           "\r\n</" + root + ">\r\n";
}

}  // namespace

class Catalogue : public ::testing::Test {
protected:
    // Reads the file as the server's start-up does.
    int read(const std::string& bytes)
    {
        TempFolder::write(path, bytes);
        list.setFullPathName(path);
        return reader.load(&list);
    }
    const std::vector<DataLogMessage>& messages() { return list.getMessages(); }

    // Declared before path, whose initialiser uses it; members are initialised in order of
    // declaration.
    TempFolder folder;
    std::string path = folder.file("LogMessage.xml");
    DataLogMessageList list;
    AccessXmlLogMessage reader;
};

TEST_F(Catalogue, ReadsEveryFieldOfAMessage)
{
    ASSERT_EQ(1, read(catalogue("<log><message code=\"2000001\">"
                                "<logging>2</logging><contents>USER %USER%</contents>"
                                "<restore/><action>retry</action></message></log>")));
    // Asserted, not merely expected, because the next line reads element 0.
    ASSERT_EQ(1u, messages().size());
    DataLogMessage message = messages()[0];
    EXPECT_EQ(2000001, message.getCode());
    EXPECT_EQ(2, message.getLogging());
    EXPECT_EQ("USER %USER%", message.getContents());
    EXPECT_EQ("", message.getRestore());
    // The action name is turned into a number by the message: here retry gives 1, and below Stop
    // gives 3, while an unknown or absent name gives 0.
    EXPECT_EQ(1, message.getAction());
    EXPECT_EQ("shift-jis", list.getEncoding());
    EXPECT_EQ("1.0", list.getVersion());
}

TEST_F(Catalogue, FallbacksForMissingOrOddElements)
{
    ASSERT_EQ(1, read(catalogue(
                     "<log>\r\n"
                     "<message code=\"1\"><logging>INFO</logging></message>\r\n"
                     "<message code=\"x\"><action>Stop</action></message>\r\n"
                     "<message><contents>  二行\r\n目 </contents><action>later</action></message>\r\n"
                     "<Message code=\"4\"/>\r\n"
                     "<!-- comment --><message code=\"5\"><contents>a<b>b</b>c</contents>"
                     "<contents>second</contents></message>\r\n"
                     "<message code=\"5\"/>\r\n"
                     "</log>\r\n"
                     "<message code=\"6\"/>")));
    // Five of the seven entries count. The one spelled Message differs in case, and the one with
    // code 6 stands outside the log element.
    ASSERT_EQ(5u, messages().size());
    EXPECT_EQ(1, messages()[0].getCode());
    EXPECT_EQ(0, messages()[0].getLogging()) << "a level name is no number";
    EXPECT_EQ(0, messages()[0].getAction()) << "no action element";
    EXPECT_EQ(0, messages()[1].getCode()) << "a code that is no number";
    EXPECT_EQ(3, messages()[1].getAction());
    EXPECT_EQ(0, messages()[2].getCode()) << "no code";
    // XML parsers turn a carriage return and line feed into a single line feed. The blanks at both
    // ends are kept.
    EXPECT_EQ("  二行\n目 ", messages()[2].getContents()) << "kept as it stands";
    EXPECT_EQ(0, messages()[2].getAction());
    // The contents element holds a, a nested b and c, which join to abc. The second contents
    // element is ignored, as the reader asks for index 0.
    EXPECT_EQ("abc", messages()[3].getContents()) << "all text joined; the first element counts";
    EXPECT_EQ(5, messages()[4].getCode()) << "duplicates kept, in file order";
}

TEST_F(Catalogue, OnlyTheFirstLogElementOfAnyRoot)
{
    ASSERT_EQ(1, read(catalogue("<Log><message code=\"1\"/></Log>"
                                "<log><message code=\"2\"/></log>"
                                "<log><message code=\"3\"/></log>",
                                "catalogue")));
    ASSERT_EQ(1u, messages().size());
    // Log does not match log, and the second matching element is not visited, so only code 2
    // remains.
    EXPECT_EQ(2, messages()[0].getCode());

    // Reading again appends.
    ASSERT_EQ(1, reader.load(&list));
    EXPECT_EQ(2u, messages().size());
}

TEST_F(Catalogue, UnreadableFilesGiveAnEmptyCatalogueAndSuccess)
{
    list.setFullPathName(folder.file("missing.xml"));
    list.setEncoding("before");
    EXPECT_EQ(1, reader.load(&list));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ("before", list.getEncoding()) << "the record keeps its values";

    // Well-formed, but without a log element; the next file has one without messages. Both give an
    // empty list and success.
    EXPECT_EQ(1, read(catalogue("<other/>")));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(1, read("<doc><log></log></doc>"));
    EXPECT_TRUE(messages().empty());
    // A parsed file does replace the encoding, even with an empty one, unlike the missing file
    // above.
    EXPECT_EQ("", list.getEncoding()) << "a declaration-less file names no encoding";
}

TEST_F(Catalogue, AFileBrokenPartWayIsReadAsFarAsItGoes)
{
    EXPECT_EQ(1, read("<doc><log><message code=\"1\"><logging>3</logging></message>"
                      "<message code=\"2\"><logging>4</logging></message><message code="));
    // At least two, because the test leaves open whether the message cut off in its start tag is
    // added as a third.
    ASSERT_GE(messages().size(), 2u);
    EXPECT_EQ(1, messages()[0].getCode());
    EXPECT_EQ(4, messages()[1].getLogging());
}

TEST_F(Catalogue, WritingIsNotSupported)
{
    list.setFullPathName(path);
    EXPECT_EQ(0, reader.write(&list));
    // Nothing was built, so the save step that would create the file is not reached.
    EXPECT_FALSE(TempFolder::exists(path));
}

TEST(AccessXmlDomReaders, FindChildAndRootElement)
{
    TempFolder folder;
    TempFolder::write(folder.file("a.xml"),
                      "<!-- first --><doc a=\"1\" b=\"2\"><x>0</x><y/><x>1</x><log/></doc>");
    AccessXmlLogMessage access;
    // The caller owns this parser, and the document and its nodes live only as long as it does.
    xercesc::XercesDOMParser* parser = access.loadFile(folder.file("a.xml"));
    ASSERT_NE(nullptr, parser);
    EXPECT_EQ(nullptr, AccessXmlDom::getRootElement(nullptr));

    // The document begins with a comment: the root is the first element.
    xercesc::DOMDocument* document = parser->getDocument();
    xercesc::DOMNode* root = AccessXmlDom::getRootElement(document);
    EXPECT_EQ("doc", AccessXmlDom::getNodeName(root));
    // Index 1 skips the y element between the two x elements and gives the second x.
    EXPECT_EQ("1", AccessXmlDom::getTextContent(AccessXmlDom::findChild(root, "x", 1)));
    EXPECT_EQ(nullptr, AccessXmlDom::findChild(root, "x", 2));
    EXPECT_EQ(nullptr, AccessXmlDom::findChild(root, "Log", 0));
    EXPECT_EQ(nullptr, AccessXmlDom::findChild(nullptr, "x", 0));
    EXPECT_EQ("2", AccessXmlDom::getNodeValue(AccessXmlDom::findAttribute(root, "b", 0)));
    EXPECT_EQ(nullptr, AccessXmlDom::findAttribute(root, "b", 1));
    // A null node gives empty text, so a failed lookup can be passed straight on.
    EXPECT_EQ("", AccessXmlDom::getTextContent(nullptr));

    // A second loadFile while the first parser is alive must not free the
    // first parser's document.
    xercesc::XercesDOMParser* second = access.loadFile(folder.file("a.xml"));
    ASSERT_NE(nullptr, second);
    // Makes the access object forget the second document before its parser is deleted. Each parser
    // then frees its own document once.
    access.releaseDocument();
    delete second;
    delete parser;
}
