#include "orva3/objectstore/S3Answers.h"

#include <ctime>
#include <memory>

#include <xercesc/dom/DOM.hpp>

#include "orva3/lib/Xerces/UntrustedXml.h"

namespace orva3::objectstore::S3Answers {

namespace {

using namespace xercesc;

using orva3::lib::UntrustedXml;

std::string utf8(const XMLCh* text)
{
    return UntrustedXml::utf8(text);
}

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

// The one text an answer rooted at rootName is read for; false when
// it is not that answer or the text is empty.
bool readOne(std::string_view body, const char* rootName, const char* childName, std::string& text)
{
    const UntrustedXml parsed(body);
    if (parsed.root() == nullptr || localName(parsed.root()) != rootName) return false;
    text = childText(parsed.root(), childName);
    return !text.empty();
}

}  // namespace

bool readListPage(std::string_view body, ListPage& page)
{
    page = ListPage();
    const UntrustedXml parsed(body);
    if (parsed.root() == nullptr || localName(parsed.root()) != "ListBucketResult") return false;
    children(parsed.root(), "Contents", [&](const DOMNode* node) {
        Object object;
        object.key = childText(node, "Key");
        object.size = number(childText(node, "Size"));
        object.modified = unixSeconds(childText(node, "LastModified"));
        object.etag = childText(node, "ETag");
        page.objects.push_back(std::move(object));
    });
    children(parsed.root(), "CommonPrefixes",
             [&](const DOMNode* node) { page.prefixes.push_back(childText(node, "Prefix")); });
    page.truncated = childText(parsed.root(), "IsTruncated") == "true";
    page.nextToken = childText(parsed.root(), "NextContinuationToken");
    // A page that says more follows but gives no way on ends the listing.
    if (page.nextToken.empty()) page.truncated = false;
    return true;
}

bool readUploadId(std::string_view body, std::string& uploadId)
{
    return readOne(body, "InitiateMultipartUploadResult", "UploadId", uploadId);
}

bool readCopyPartEtag(std::string_view body, std::string& etag)
{
    return readOne(body, "CopyPartResult", "ETag", etag);
}

std::string errorCode(std::string_view body)
{
    const UntrustedXml parsed(body);
    if (parsed.root() == nullptr || localName(parsed.root()) != "Error") return {};
    return childText(parsed.root(), "Code");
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
