/*
 * Checks the write and read protocol of the XML access class through a minimal subclass that maps
 * one name element. The first test writes a record, compares the exact bytes and reads them back
 * into a fresh record. The second makes the building step and then the saving step fail, and
 * expects no file from either.
 */
#include "orva3/access/AccessXmlDom.h"

#include <gtest/gtest.h>

#include <string>

#include "orva3/data/DataXml.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"

using orva3::access::AccessXmlDom;
using orva3::data::DataXml;
using orva3::lib::Xerces;

namespace {

// A subclass as the protocol expects one: builds the document from the
// record, and reads the root's name back into the record's file name.
class NameAccess : public AccessXmlDom {
public:
    int writeDocument(DataXml* record) override
    {
        // Only document_ is set. parserDocument_ stays false, which marks the tree as the object's
        // own to release.
        document_ = Xerces::createDocument(implementation_, "doc", nullptr);
        if (document_ == nullptr) {
            return 0;
        }
        document_->getDocumentElement()->appendChild(
            Xerces::createElement(document_, "name", record->getFileName()));
        return answer;
    }
    int readDocument(DataXml* record) override
    {
        record->setFileName(getTextContent(findChild(getRootElement(document_), "name", 0)));
        return 1;
    }
    // Returned by writeDocument after the tree is built; any value but 1 keeps the base class from
    // saving.
    int answer = 1;
};

class XmlRecord : public DataXml {
public:
    explicit XmlRecord(const std::string& path) { setFullPathName(path); }
    // Sets the inherited member that writeData later reads through getLineFeed.
    void setLineFeed(const std::string& lineFeed) { lineFeed_ = lineFeed; }
};

}  // namespace

TEST(AccessXmlDomWrite, SavesWithTheRecordsEncodingAndLineFeed)
{
    TempFolder folder;
    XmlRecord record(folder.file("a.xml"));
    record.setFileName("名前");
    record.setEncoding("shift-jis");
    record.setLineFeed("\r\n");
    NameAccess access;
    EXPECT_EQ(1, access.write(&record));
    // The record's encoding name appears unchanged in the declaration, and its line feed ends
    // every line, the indented ones and the last included.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"shift-jis\" standalone=\"no\" ?>\r\n"
              "<doc>\r\n  <name>名前</name>\r\n</doc>\r\n",
              TempFolder::read(folder.file("a.xml")));
    EXPECT_EQ(1, access.close(&record)) << "frees the document it built";

    XmlRecord read(folder.file("a.xml"));
    EXPECT_EQ(1, access.load(&read));
    EXPECT_EQ("名前", read.getFileName());
    // The encoding comes from the file's declaration, as this record was never given one.
    EXPECT_EQ("shift-jis", read.getEncoding());
}

TEST(AccessXmlDomWrite, NothingIsSavedUnlessBothStepsSucceed)
{
    TempFolder folder;
    XmlRecord record(folder.file("a.xml"));
    NameAccess access;
    access.answer = 0;
    // The document exists but is not saved, and it stays held until the next write releases it.
    EXPECT_EQ(0, access.write(&record));
    EXPECT_FALSE(TempFolder::exists(folder.file("a.xml")));

    // The document is built but the folder is missing: a failure.
    access.answer = 1;
    XmlRecord nowhere(folder.file("missing/a.xml"));
    EXPECT_EQ(0, access.write(&nowhere));
    EXPECT_EQ(0, folder.count());
    // The destructor frees the document still held.
}
