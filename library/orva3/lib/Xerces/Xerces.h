#pragma once
// Thin layer over the Xerces-C DOM: starts and stops the parser library,
// builds documents, elements, attributes and text nodes from Shift_JIS texts,
// reads names and values back as Shift_JIS, writes a document to a file and
// parses a file into a document.
//
// Texts cross into the library through our own code page 932 table in both
// directions, never through the locale (the C locale would turn every
// double-byte character into U+FFFD). Files are read and written here, by
// their Linux form, so the library never sees a Win32 path.
//
// The layer keeps no document: callers own what they get, as the library's
// rules say (a document belongs to whoever created it or to its parser).
// Any thread may call the builders and readers on DOM objects it alone uses.
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

namespace orva3::lib {

class Xerces {
public:
    Xerces() = delete;

    // Starts the parser library; 1 when started now, 0 when it already ran.
    static int initialize();
    // Stops it; 1 when stopped now, 0 when it was not running.
    static int shutdown();
    static bool isInitialized();

    // Shift_JIS to the library's UTF-16 and back, with the system's table. A
    // byte sequence without a character gives '?', as the other direction does.
    static std::u16string toXmlText(const std::string& text);
    static std::string fromXmlText(const XMLCh* text);

    // Null when the registry has none; the library asks for "LS".
    static xercesc::DOMImplementation* getImplementation(std::string feature);

    // Null for a null implementation or when the library refuses the name.
    static xercesc::DOMDocument* createDocumentNS(xercesc::DOMImplementation* implementation,
                                                  std::string namespaceUri,
                                                  std::string qualifiedName,
                                                  xercesc::DOMDocumentType* documentType);
    static xercesc::DOMDocument* createDocument(xercesc::DOMImplementation* implementation,
                                                std::string name,
                                                xercesc::DOMDocumentType* documentType);
    static xercesc::DOMElement* getDocumentElement(xercesc::DOMDocument* document);

    // A new, unattached element; a non-empty text becomes its one text child.
    // Null for a null document or a name the library refuses.
    static xercesc::DOMElement* createElementNS(xercesc::DOMDocument* document,
                                                std::string namespaceUri, std::string name,
                                                std::string text);
    static xercesc::DOMElement* createElement(xercesc::DOMDocument* document, std::string name,
                                              std::string text);
    // A new attribute with a text child, also for an empty value; the caller
    // sets it on an element. Null for a null document or a refused name.
    static xercesc::DOMAttr* createAttribute(xercesc::DOMDocument* document, std::string name,
                                             std::string value);
    // Null for a null document.
    static xercesc::DOMText* createTextNode(xercesc::DOMDocument* document, std::string text);

    // Readers: a null node, a missing child or value gives the empty text.
    static std::string getNodeName(const xercesc::DOMNode* node);
    static std::string getNodeValue(const xercesc::DOMNode* node);
    static std::string getElementName(const xercesc::DOMElement* element);
    // The value of the first child only (empty for an element child).
    static std::string getElementText(const xercesc::DOMElement* element);
    static std::string getAttributeName(const xercesc::DOMNode* attribute);
    static std::string getAttributeValue(const xercesc::DOMNode* attribute);
    // The attribute whose name equals the given one byte for byte.
    static std::string getAttribute(const xercesc::DOMNode* node, std::string name);

    // Xerces 3 splits the writer in two: the serializer carries the new-line
    // text and the features (pretty print, XML declaration), the output the
    // encoding. Each is released by its caller; null on failure.
    static xercesc::DOMLSSerializer* createWriter(xercesc::DOMImplementation* implementation,
                                                  std::string newLine, bool prettyPrint,
                                                  bool xmlDeclaration);
    static xercesc::DOMLSOutput* createOutput(xercesc::DOMImplementation* implementation,
                                              std::string encoding);

    // Writes the whole document to the file: into a temporary file in the
    // same folder, then renamed over the old one, so a failed write never
    // leaves a half file behind. False, with the old file untouched, when
    // anything fails (no writer, an encoding the library does not know, a
    // character the encoding cannot hold, a folder that cannot be written, a
    // read-only target); nothing is thrown.
    static bool saveDocument(xercesc::DOMImplementation* implementation,
                             xercesc::DOMDocument* document, std::string path,
                             std::string encoding, std::string newLine, bool prettyPrint,
                             bool xmlDeclaration);

    // Parses the file with the parser (ignorable whitespace kept); the
    // document belongs to the parser. Null for a null parser, a file that
    // cannot be read and a document with errors; whatever the parser built
    // before an error stays with the parser (getDocument).
    static xercesc::DOMDocument* parseFile(xercesc::XercesDOMParser* parser, std::string path);

private:
    static bool initialized;
};

}  // namespace orva3::lib
