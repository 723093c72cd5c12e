#pragma once
// A body from outside (a client's WebDAV request, an object store's answer)
// parsed with every door of the parser shut: no document type (so no
// entity of its own and nothing fetched), no validation, few expansions,
// and UTF-8 or ASCII only, so that the scan for a declaration reads what
// the parser will read. Any error makes no document; nothing is printed.
//
// Threads: one object is used by one thread; the parser library must run.
#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

namespace orva3::lib {

class UntrustedXml {
public:
    explicit UntrustedXml(std::string_view body);
    ~UntrustedXml();
    UntrustedXml(const UntrustedXml&) = delete;
    UntrustedXml& operator=(const UntrustedXml&) = delete;

    // The document's root element while the object lives; null when the
    // body may not be parsed or did not parse.
    xercesc::DOMElement* root() const { return root_; }

    // The body read as it streams, each element and text given to handler
    // in order, with the same doors shut as for a document: for answers
    // too long to build a node for each of their elements. False when the
    // body may not be parsed or did not parse (handler has seen part of
    // it then); handler's own error callbacks are not called.
    static bool stream(std::string_view body, xercesc::DefaultHandler& handler);

    // Whether the body may be given to the parser at all.
    static bool mayParse(std::string_view body);
    // A text of the document as UTF-8.
    static std::string utf8(const XMLCh* text);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    xercesc::DOMElement* root_ = nullptr;
};

}  // namespace orva3::lib
