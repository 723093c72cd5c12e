#include "orva3/objectstore/S3Answers.h"

#include <ctime>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>

namespace orva3::objectstore::S3Answers {

namespace {

using namespace xercesc;

constexpr XMLSize_t MOST_EXPANSIONS = 100;

std::string utf8(const XMLCh* text)
{
    if (text == nullptr) return {};
    TranscodeToStr converted(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(converted.str()), converted.length());
}

class Quiet : public HandlerBase {
public:
    void warning(const SAXParseException&) override {}
    void error(const SAXParseException&) override { failed = true; }
    void fatalError(const SAXParseException&) override { failed = true; }
    bool failed = false;
};

// A parsed answer: its root element while the object lives. A gateway has
// no use for a document type: a body that declares one is not read.
class Parsed {
public:
    explicit Parsed(std::string_view body)
    {
        if (body.find("<!DOCTYPE") != std::string_view::npos || body.find("<!ENTITY") != std::string_view::npos)
            return;
        parser = std::make_unique<XercesDOMParser>();
        parser->setValidationScheme(XercesDOMParser::Val_Never);
        parser->setDoNamespaces(true);
        parser->setLoadExternalDTD(false);
        parser->setDisableDefaultEntityResolution(true);
        parser->setCreateEntityReferenceNodes(false);
        parser->setCreateCommentNodes(false);
        security.setEntityExpansionLimit(MOST_EXPANSIONS);
        parser->setSecurityManager(&security);
        parser->setErrorHandler(&quiet);
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(body.data()), body.size(), "answer", false);
        try {
            parser->parse(source);
        } catch (...) {
            quiet.failed = true;
        }
        if (quiet.failed || parser->getErrorCount() != 0) return;
        DOMDocument* document = parser->getDocument();
        root = document != nullptr ? document->getDocumentElement() : nullptr;
    }
    DOMElement* root = nullptr;

private:
    Quiet quiet;
    SecurityManager security;
    std::unique_ptr<XercesDOMParser> parser;
};

std::string localName(const DOMNode* node)
{
    const XMLCh* local = node->getLocalName();
    return utf8(local != nullptr ? local : node->getNodeName());
}

template <typename Each>
void children(const DOMNode* parent, const char* name, Each each)
{
    for (DOMNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && localName(child) == name) each(child);
}

std::string childText(const DOMNode* parent, const char* name)
{
    std::string text;
    bool found = false;
    children(parent, name, [&](const DOMNode* child) {
        if (found) return;
        found = true;
        text = utf8(child->getTextContent());
    });
    return text;
}

std::int64_t number(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return 0;
    return std::stoll(text);
}

}  // namespace

bool readListPage(std::string_view body, ListPage& page)
{
    page = ListPage();
    Parsed parsed(body);
    if (parsed.root == nullptr || localName(parsed.root) != "ListBucketResult") return false;
    children(parsed.root, "Contents", [&](const DOMNode* node) {
        Object object;
        object.key = childText(node, "Key");
        object.size = number(childText(node, "Size"));
        object.modified = unixSeconds(childText(node, "LastModified"));
        page.objects.push_back(std::move(object));
    });
    children(parsed.root, "CommonPrefixes",
             [&](const DOMNode* node) { page.prefixes.push_back(childText(node, "Prefix")); });
    page.truncated = childText(parsed.root, "IsTruncated") == "true";
    page.nextToken = childText(parsed.root, "NextContinuationToken");
    // A page that says more follows but gives no way on ends the listing.
    if (page.nextToken.empty()) page.truncated = false;
    return true;
}

bool readUploadId(std::string_view body, std::string& uploadId)
{
    Parsed parsed(body);
    if (parsed.root == nullptr || localName(parsed.root) != "InitiateMultipartUploadResult") return false;
    uploadId = childText(parsed.root, "UploadId");
    return !uploadId.empty();
}

std::string errorCode(std::string_view body)
{
    Parsed parsed(body);
    if (parsed.root == nullptr || localName(parsed.root) != "Error") return {};
    return childText(parsed.root, "Code");
}

std::int64_t unixSeconds(const std::string& text)
{
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
    if (end == nullptr) end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
    if (end == nullptr) return 0;
    return static_cast<std::int64_t>(timegm(&parts));
}

}  // namespace orva3::objectstore::S3Answers
