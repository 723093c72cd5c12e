/*
 * Holds one Xerces DOM document and frees it by the way it was obtained. createDocument makes a
 * document the object owns itself, while load leaves ownership with a parser; mode_ records which,
 * and release acts on it. Both call release first, so nodes from the earlier document are invalid
 * afterwards. The element and attribute makers return nodes that the caller still has to attach to
 * the tree before save.
 */
#include "orva3/xml/XmlDom.h"

#include <xercesc/util/PlatformUtils.hpp>

#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineDateTime.h"
#include "orva3/define/DefineString.h"
#include "orva3/lib/Xerces/Xerces.h"

using namespace xercesc;

namespace orva3::xml {

XmlDom::XmlDom()
    : mode_(MODE_NONE),
      implementation_(lib::Xerces::getImplementation("LS")),
      document_(nullptr),
      parser_(nullptr)
{
}

XmlDom::~XmlDom()
{
    release();
}

DOMDocument* XmlDom::createDocument(std::string rootName, DOMDocumentType* documentType)
{
    release();
    document_ = lib::Xerces::createDocument(implementation_, rootName, documentType);
    mode_ = MODE_DOCUMENT;
    return document_;
}

DOMElement* XmlDom::getRootElement()
{
    return document_ == nullptr ? nullptr : document_->getDocumentElement();
}

DOMElement* XmlDom::createElement(std::string name, std::string text)
{
    if (document_ == nullptr) {
        return nullptr;
    }
    return lib::Xerces::createElement(document_, name, text);
}

DOMElement* XmlDom::createElementInt(std::string name, int value)
{
    // The null check is left to createElement: without a document the number is still formatted,
    // then null comes back.
    return createElement(name,
                         UtilityNumber::intToString(value, define::DefineString::NUMBER_NORMAL));
}

DOMElement* XmlDom::createElementDateTime(std::string name, const type::DateTime& value)
{
    return createElement(
        name, UtilityDateTime::format(value, define::DefineDateTime::FORMAT_DATETIME_MS));
}

DOMAttr* XmlDom::createAttribute(std::string name, std::string value)
{
    if (document_ == nullptr) {
        return nullptr;
    }
    return lib::Xerces::createAttribute(document_, name, value);
}

bool XmlDom::save(std::string path, std::string encoding, std::string newLine, bool prettyPrint,
                  bool xmlDeclaration)
{
    return lib::Xerces::saveDocument(implementation_, document_, path, encoding, newLine,
                                     prettyPrint, xmlDeclaration);
}

DOMDocument* XmlDom::load(std::string path)
{
    release();
    parser_ = new XercesDOMParser(nullptr, XMLPlatformUtils::fgMemoryManager, nullptr);
    // Set before parsing, so release deletes the parser even when parseFile gives no document.
    mode_ = MODE_PARSER;
    document_ = lib::Xerces::parseFile(parser_, path);
    return document_;
}

void XmlDom::release()
{
    if (mode_ == MODE_DOCUMENT && document_ != nullptr) {
        document_->release();
    } else if (mode_ == MODE_PARSER) {
        // Deleting the parser frees its document too; releasing document_ as well would free it
        // twice.
        delete parser_;
    }
    // Clearing all three makes a repeated release harmless, such as an explicit call followed by
    // the destructor.
    document_ = nullptr;
    parser_ = nullptr;
    mode_ = MODE_NONE;
}

int XmlDom::getMode() const
{
    return mode_;
}

DOMDocument* XmlDom::getDocument() const
{
    return document_;
}

}  // namespace orva3::xml
