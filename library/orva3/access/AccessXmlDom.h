#pragma once
// The access protocol over the XML parser: reading parses the record's file
// (a DataXml) and hands the document to readDocument; writing saves what
// writeDocument built. Subclasses map between the document and the record.
//
// A missing, unreadable or malformed file is not reported: the read answers
// 1 and the record keeps its values. A document the parser built only part of
// is read as far as it goes.
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "orva3/access/AccessFile.h"
#include "orva3/data/DataXml.h"

namespace orva3::access {

class AccessXmlDom : public AccessFile {
public:
    AccessXmlDom();
    ~AccessXmlDom() override;

    // Parses the file; the parser answered owns document_ and the caller
    // deletes it. Null (and no document) when the parser built nothing.
    xercesc::XercesDOMParser* loadFile(std::string path);
    // Frees a document this object built itself; forgets a parser's. Always 1.
    int releaseDocument();
    // Saves document_ (pretty print, XML declaration); false when there is
    // nothing to save or the write failed.
    bool saveFile(std::string path, std::string encoding, std::string newLine);
    // Encoding and version named by the last document read.
    std::string getEncoding() const;
    std::string getVersion() const;

    // The first child of the document that is an element, whatever its name.
    static xercesc::DOMNode* getRootElement(const xercesc::DOMDocument* document);
    // Parser text to Shift_JIS; null gives the empty text.
    static std::string toText(const XMLCh* text);
    // Empty for a null node.
    static std::string getNodeName(const xercesc::DOMNode* node);
    static std::string getNodeValue(const xercesc::DOMNode* node);
    // All descendant text joined in document order.
    static std::string getTextContent(const xercesc::DOMNode* node);
    // The index-th (0 first) child / attribute whose name equals the name
    // exactly; null when there are not that many.
    static xercesc::DOMNode* findChild(const xercesc::DOMNode* node, std::string name, int index);
    static xercesc::DOMNode* findAttribute(const xercesc::DOMNode* node, std::string name,
                                           int index);

    int open(data::DataFile* record) override;
    int close(data::DataFile* record) override;
    int flush(data::DataFile* record) override;
    // Releases a document left from before, then writeDocument; when it
    // answered 1, the document is saved to the record's path with its
    // encoding and line feed. 1 only when both did.
    int writeData(data::DataFile* record) override;
    // 1 for a null record or one that is not a DataXml, and for a file the
    // parser built nothing of; otherwise readDocument's result.
    int readData(data::DataFile* record) override;

    // Build document_ from the record (answer 1 to have it saved) / fill the
    // record from document_.
    virtual int writeDocument(data::DataXml* record) = 0;
    virtual int readDocument(data::DataXml* record) = 0;

protected:
    xercesc::DOMImplementation* implementation_;  // not owned
    xercesc::DOMDocument* document_;
    // True while document_ belongs to the parser loadFile answered: that one
    // is freed with its parser, never here. A document a subclass built in
    // writeDocument is the object's own and is released here.
    bool parserDocument_;
    std::string encoding_;
    std::string version_;
};

}  // namespace orva3::access
