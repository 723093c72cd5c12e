/*
 * Adds encoding, line feed and version to a file record and to its text form. The constructor
 * takes its defaults from clear, so a new record and a cleared one agree in these three fields.
 */
#include "orva3/data/DataXml.h"

#include <utility>

#include "orva3/define/DefineFile.h"

namespace orva3::data {

DataXml::DataXml()
{
    clear();
}

DataXml::~DataXml() {}

void DataXml::addProperties(std::string pairSeparator, std::string keySeparator,
                            std::string valueOpen, std::string valueClose)
{
    // The base pairs go in first because properties_ keeps the order of adding, which puts
    // encoding, lineFeed and version at the end of the text.
    DataFile::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    properties_.add("encoding", encoding_);
    properties_.add("lineFeed", lineFeed_);
    properties_.add("version", version_);
}

void DataXml::clear()
{
    encoding_ = "shift_jis";
    lineFeed_ = "\n";
    version_ = "1.0";
}

void DataXml::setEncoding(std::string encoding) { encoding_ = std::move(encoding); }
std::string DataXml::getEncoding() const { return encoding_; }
void DataXml::setVersion(std::string version) { version_ = std::move(version); }
std::string DataXml::getVersion() const { return version_; }
std::string DataXml::getLineFeed() const { return lineFeed_; }

}  // namespace orva3::data
