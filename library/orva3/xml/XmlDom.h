#pragma once
// One XML document at a time, for a reader or a writer of one of the
// system's XML files. A writer creates a document with its root element,
// appends elements and attributes and saves; a reader loads a file and walks
// it from the root element. Creating or loading frees what is held.
//
// Nodes handed out belong to the document: they die with release,
// createDocument, load and the destructor. One thread uses an object.
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "orva3/Object.h"
#include "orva3/type/DateTime.h"

namespace orva3::xml {

class XmlDom : public orva3::Object {
public:
    // What the object owns.
    static constexpr int MODE_NONE = 0;
    static constexpr int MODE_DOCUMENT = 1;  // the document itself
    static constexpr int MODE_PARSER = 2;    // the parser, which owns the document

    XmlDom();
    ~XmlDom() override;

    XmlDom(const XmlDom&) = delete;
    XmlDom& operator=(const XmlDom&) = delete;

    // A new document whose root has the name; null when it cannot be made
    // (the object then holds nothing usable, mode 1 with a null document).
    xercesc::DOMDocument* createDocument(std::string rootName,
                                         xercesc::DOMDocumentType* documentType);
    // Null when no document is held.
    xercesc::DOMElement* getRootElement();
    // Unattached elements of the held document; null when none is held.
    xercesc::DOMElement* createElement(std::string name, std::string text);
    // Plain decimal, "-" before a negative value.
    xercesc::DOMElement* createElementInt(std::string name, int value);
    // "yyyy/mm/dd hh:mm:ss.mmm".
    xercesc::DOMElement* createElementDateTime(std::string name, const type::DateTime& value);
    xercesc::DOMAttr* createAttribute(std::string name, std::string value);

    // Writes the held document (the system passes "shift-jis", CR LF, true,
    // true). True when the file now holds it; false, with any old file left
    // as it was, when nothing is held or the write failed.
    bool save(std::string path, std::string encoding, std::string newLine, bool prettyPrint,
              bool xmlDeclaration);
    // The parsed document, or null for a missing, unreadable or malformed
    // file; the parser is kept either way until the next release.
    xercesc::DOMDocument* load(std::string path);
    void release();

    int getMode() const;
    xercesc::DOMDocument* getDocument() const;

protected:
    int mode_;
    xercesc::DOMImplementation* implementation_;  // not owned
    xercesc::DOMDocument* document_;
    xercesc::XercesDOMParser* parser_;
};

}  // namespace orva3::xml
