#pragma once
// An XML file: the file record (its path is fullPathName) plus the encoding,
// the text put between lines when the document is written, and the XML
// version, with which a document is written or was read.
#include <string>

#include "orva3/data/DataFile.h"

namespace orva3::data {

class DataXml : public DataFile {
public:
    DataXml();
    virtual ~DataXml();

    // The file record's pairs, then encoding, lineFeed (the raw bytes) and
    // version.
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    // Encoding "shift_jis", line feed the single byte 0x0A, version "1.0";
    // the file record's fields are left as they are.
    void clear() override;

    void setEncoding(std::string encoding);
    std::string getEncoding() const;
    void setVersion(std::string version);
    std::string getVersion() const;
    std::string getLineFeed() const;

protected:
    std::string encoding_;
    std::string lineFeed_;
    std::string version_;
};

}  // namespace orva3::data
