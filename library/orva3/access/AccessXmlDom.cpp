/*
 * Moves records to and from XML files through a Xerces document. A read parses the file in
 * loadFile, lets the subclass's readDocument copy the values out, then deletes the parser. A write
 * lets writeDocument build the tree and then saves it. Both paths share document_, and
 * parserDocument_ records who must free it. The static helpers accept null nodes, so lookups can
 * be nested without checks between them.
 */
#include "orva3/access/AccessXmlDom.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "orva3/convert/CodecShiftJis.h"
#include "orva3/lib/Xerces/Xerces.h"

using namespace xercesc;

namespace orva3::access {

AccessXmlDom::AccessXmlDom()
    : implementation_(lib::Xerces::getImplementation("LS")),
      document_(nullptr),
      parserDocument_(false)
{
}

AccessXmlDom::~AccessXmlDom()
{
    releaseDocument();
}

XercesDOMParser* AccessXmlDom::loadFile(std::string path)
{
    // Frees or forgets the previous document first, because document_ is overwritten below.
    releaseDocument();
    XercesDOMParser* parser =
        new XercesDOMParser(nullptr, XMLPlatformUtils::fgMemoryManager, nullptr);
    lib::Xerces::parseFile(parser, path);
    // Whatever the parser built, also when it stopped part-way: the
    // catalogue is read as far as it goes.
    document_ = parser->getDocument();
    parserDocument_ = document_ != nullptr;
    // The parser is deleted here, so a caller who gets null has nothing to free. encoding_ and
    // version_ still hold the values of the document read before.
    if (document_ == nullptr) {
        delete parser;
        return nullptr;
    }
    // A file without an XML declaration names no encoding, and toText turns that null into the
    // empty text.
    encoding_ = toText(document_->getXmlEncoding());
    version_ = toText(document_->getXmlVersion());
    return parser;
}

int AccessXmlDom::releaseDocument()
{
    // A parsed document is freed with its parser, so releasing it here as well would free it
    // twice.
    if (document_ != nullptr && !parserDocument_) {
        document_->release();
    }
    document_ = nullptr;
    parserDocument_ = false;
    return 1;
}

bool AccessXmlDom::saveFile(std::string path, std::string encoding, std::string newLine)
{
    if (implementation_ == nullptr || document_ == nullptr) {
        return false;
    }
    return lib::Xerces::saveDocument(implementation_, document_, path, encoding, newLine, true,
                                     true);
}

std::string AccessXmlDom::getEncoding() const
{
    return encoding_;
}

std::string AccessXmlDom::getVersion() const
{
    return version_;
}

DOMNode* AccessXmlDom::getRootElement(const DOMDocument* document)
{
    if (document == nullptr) {
        return nullptr;
    }
    for (DOMNode* child = document->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        // Comments and processing instructions may stand before the root element, so the first
        // child is not enough.
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
            return child;
        }
    }
    return nullptr;
}

std::string AccessXmlDom::toText(const XMLCh* text)
{
    if (text == nullptr || XMLString::stringLen(text) == 0) {
        return std::string();
    }
    return convert::CodecShiftJis::toShiftJis(text);
}

std::string AccessXmlDom::getNodeName(const DOMNode* node)
{
    return node == nullptr ? std::string() : toText(node->getNodeName());
}

std::string AccessXmlDom::getNodeValue(const DOMNode* node)
{
    return node == nullptr ? std::string() : toText(node->getNodeValue());
}

std::string AccessXmlDom::getTextContent(const DOMNode* node)
{
    return node == nullptr ? std::string() : toText(node->getTextContent());
}

DOMNode* AccessXmlDom::findChild(const DOMNode* node, std::string name, int index)
{
    if (node == nullptr || index < 0) {
        return nullptr;
    }
    std::u16string wanted = lib::Xerces::toXmlText(name);
    int seen = 0;
    for (DOMNode* child = node->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (XMLString::equals(child->getNodeName(), wanted.c_str())) {
            // Only children with the wanted name are counted. Among x, y, x, index 1 gives the
            // third child and index 2 gives null.
            if (seen == index) {
                return child;
            }
            ++seen;
        }
    }
    return nullptr;
}

DOMNode* AccessXmlDom::findAttribute(const DOMNode* node, std::string name, int index)
{
    if (node == nullptr || index < 0) {
        return nullptr;
    }
    DOMNamedNodeMap* attributes = node->getAttributes();
    // Nodes other than elements, such as text or comments, have no attribute map.
    if (attributes == nullptr) {
        return nullptr;
    }
    std::u16string wanted = lib::Xerces::toXmlText(name);
    int seen = 0;
    XMLSize_t count = attributes->getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
        DOMNode* attribute = attributes->item(i);
        if (XMLString::equals(attribute->getNodeName(), wanted.c_str())) {
            // Well-formed XML does not repeat an attribute name within an element, so an index
            // above 0 finds nothing there.
            if (seen == index) {
                return attribute;
            }
            ++seen;
        }
    }
    return nullptr;
}

int AccessXmlDom::open(data::DataFile*)
{
    // No handle is opened: Xerces gets the path itself when the record is read or saved.
    return 1;
}

int AccessXmlDom::close(data::DataFile*)
{
    return releaseDocument();
}

int AccessXmlDom::flush(data::DataFile*)
{
    return 1;
}

int AccessXmlDom::writeData(data::DataFile* record)
{
    // The cast gives null for a null record as well as for one of another type. Writing reports
    // that as 0, while readData answers 1.
    data::DataXml* xmlRecord = dynamic_cast<data::DataXml*>(record);
    if (xmlRecord == nullptr) {
        return 0;
    }
    // A document left from an earlier write would be lost when the
    // subclass builds the new one.
    releaseDocument();
    // The document built here stays held after the save, until close, the next load or write, or
    // the destructor releases it.
    int result = writeDocument(xmlRecord);
    if (result != 1) {
        return result;
    }
    // A file that could not be written is a failure, not a success.
    if (!saveFile(xmlRecord->getFullPathName(), xmlRecord->getEncoding(),
                  xmlRecord->getLineFeed())) {
        return 0;
    }
    return result;
}

int AccessXmlDom::readData(data::DataFile* record)
{
    data::DataXml* xmlRecord = dynamic_cast<data::DataXml*>(record);
    if (xmlRecord == nullptr) {
        return 1;
    }
    XercesDOMParser* parser = loadFile(xmlRecord->getFullPathName());
    if (parser == nullptr) {
        return 1;
    }
    // Set only after a successful load, so a missing file leaves the record's values alone, and
    // before readDocument, which can already rely on them.
    xmlRecord->setEncoding(getEncoding());
    xmlRecord->setVersion(getVersion());
    int result = readDocument(xmlRecord);
    // The parser frees the document; the object only forgets it.
    document_ = nullptr;
    parserDocument_ = false;
    // The nodes die with the parser, so readDocument must have copied what it needs and may not
    // keep node pointers.
    delete parser;
    return result;
}

}  // namespace orva3::access
