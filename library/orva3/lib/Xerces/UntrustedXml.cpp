/*
 * Parses an XML body held in memory, either into a DOM tree (the constructor) or as SAX events
 * (stream). Both ask mayParse first, use matching parser settings, and count a reported error or
 * an exception as failure. A setting changed on one path therefore belongs on the other too. utf8
 * turns the parser's UTF-16 texts back into bytes for callers.
 */
#include "UntrustedXml.h"

#include <memory>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>

namespace orva3::lib {

using namespace xercesc;

namespace {

// The most entities a body may expand (it declares none it could use).
constexpr XMLSize_t MOST_EXPANSIONS = 100;

// Remembers that an error came and lets parse return. The base class would throw on a fatal error;
// warnings do not count as failure.
class Quiet : public HandlerBase {
public:
    void warning(const SAXParseException&) override {}
    void error(const SAXParseException&) override { failed = true; }
    void fatalError(const SAXParseException&) override { failed = true; }
    bool failed = false;
};

}  // namespace

// The parser holds plain pointers to quiet and security, so dom stands last: members are destroyed
// in reverse order, and the parser goes before what it points to.
struct UntrustedXml::Parser {
    Quiet quiet;
    SecurityManager security;
    XercesDOMParser dom;
};

UntrustedXml::UntrustedXml(std::string_view body)
{
    // Neither a parser nor a root exists after this return.
    if (!mayParse(body)) return;
    parser_ = std::make_unique<Parser>();
    XercesDOMParser& dom = parser_->dom;
    dom.setValidationScheme(XercesDOMParser::Val_Never);
    dom.setDoNamespaces(true);
    dom.setDoSchema(false);
    dom.setLoadExternalDTD(false);
    dom.setSkipDTDValidation(true);
    // No entity resolver is installed, so with the default one off an external identifier has
    // nothing that would open it.
    dom.setDisableDefaultEntityResolution(true);
    dom.setCreateEntityReferenceNodes(false);
    dom.setCreateCommentNodes(false);
    parser_->security.setEntityExpansionLimit(MOST_EXPANSIONS);
    dom.setSecurityManager(&parser_->security);
    dom.setErrorHandler(&parser_->quiet);
    // The false leaves the bytes with the caller. They are needed only until parse returns, since
    // the tree holds its own texts.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(body.data()), body.size(), "body", false);
    // An encoding set on the source overrides the one in the XML declaration, so a body cannot
    // have itself read differently from the way mayParse scanned it.
    source.setEncoding(u"UTF-8");
    try {
        dom.parse(source);
    } catch (...) {
        parser_->quiet.failed = true;
    }
    // A tree built before the error stays inside the parser; root_ remains null, so callers never
    // see it.
    if (parser_->quiet.failed || dom.getErrorCount() != 0) return;
    DOMDocument* document = dom.getDocument();
    root_ = document != nullptr ? document->getDocumentElement() : nullptr;
}

// Defined here because destroying parser_ needs the complete Parser type.
UntrustedXml::~UntrustedXml() = default;

bool UntrustedXml::stream(std::string_view body, DefaultHandler& handler)
{
    if (!mayParse(body)) return false;
    // Both are declared before the reader, which keeps pointers to them, and so outlive it.
    Quiet quiet;
    SecurityManager security;
    security.setEntityExpansionLimit(MOST_EXPANSIONS);
    const std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesSkipDTDValidation, true);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
    reader->setErrorHandler(&quiet);
    reader->setContentHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(body.data()), body.size(), "body", false);
    source.setEncoding(u"UTF-8");
    try {
        reader->parse(source);
    } catch (...) {
        // An exception thrown by handler in a callback also makes the result false.
        return false;
    }
    return !quiet.failed && reader->getErrorCount() == 0;
}

bool UntrustedXml::mayParse(std::string_view body)
{
    // Markup in UTF-16 or UTF-32 contains zero bytes ('<' is 3C 00 in UTF-16LE), so this turns
    // those encodings away.
    if (body.find('\0') != std::string_view::npos) return false;
    // A UTF-16 byte order mark starts with FE or FF, bytes that UTF-8 never uses. The UTF-8 mark
    // starts with EF and passes.
    if (body.size() >= 2 && (static_cast<unsigned char>(body[0]) == 0xFE || static_cast<unsigned char>(body[0]) == 0xFF))
        return false;
    // The scan knows no context: the same characters inside a comment or a CDATA section refuse
    // the body too. An empty body passes here and fails in the parser.
    return body.find("<!DOCTYPE") == std::string_view::npos && body.find("<!ENTITY") == std::string_view::npos;
}

std::string UntrustedXml::utf8(const XMLCh* text)
{
    if (text == nullptr) return {};
    // A bucket's listing page has thousands of texts to give, most of
    // them ASCII (keys, sizes, dates, tags), which are their own UTF-8.
    std::size_t length = 0;
    bool ascii = true;
    // One pass finds both the length and whether each unit is below 0x80.
    for (; text[length] != 0; ++length) ascii = ascii && text[length] < 0x80;
    if (ascii) {
        std::string plain(length, '\0');
        for (std::size_t at = 0; at < length; ++at) plain[at] = static_cast<char>(text[at]);
        return plain;
    }
    // The transcoder asked for by its kind: asked for by name, Xerces
    // first converts the name itself through the local code page's
    // converter, which cost more than the text.
    XMLTransService::Codes code = XMLTransService::Ok;
    const std::unique_ptr<XMLTranscoder> toUtf8(
        XMLPlatformUtils::fgTransService->makeNewTranscoderFor(XMLRecognizer::UTF_8, code, 2048));
    // The fallback for a service that gives no transcoder by kind.
    if (toUtf8 == nullptr) {
        TranscodeToStr converted(text, length, "UTF-8");
        return std::string(reinterpret_cast<const char*>(converted.str()), converted.length());
    }
    TranscodeToStr converted(text, length, toUtf8.get());
    // The length here counts bytes, not units: U+3042 alone gives 3. The buffer belongs to
    // converted, so it is copied before the return.
    return std::string(reinterpret_cast<const char*>(converted.str()), converted.length());
}

}  // namespace orva3::lib
