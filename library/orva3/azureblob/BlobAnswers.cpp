/*
 * Turns the XML answers of Azure Blob Storage into the object store's own types. A listing becomes
 * a page of objects, prefixes and a continuation token, and an error body gives its code. Elements
 * are looked up one level at a time by local name, and values are copied out as UTF-8 strings
 * before the parsed document goes away. An absent element reads as empty text.
 */
#include "orva3/azureblob/BlobAnswers.h"

#include <xercesc/dom/DOM.hpp>

#include "orva3/lib/Xerces/UntrustedXml.h"

namespace orva3::azureblob::BlobAnswers {

namespace {

using namespace xercesc;
using orva3::lib::UntrustedXml;

std::string localName(const DOMNode* node)
{
    // The DOM gives a null local name for nodes created without namespace support, so the full
    // name stands in.
    const XMLCh* local = node->getLocalName();
    return UntrustedXml::utf8(local != nullptr ? local : node->getNodeName());
}

template <typename Each>
void children(const DOMNode* parent, const char* name, Each each)
{
    for (DOMNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && localName(child) == name) each(child);
}

const DOMNode* child(const DOMNode* parent, const char* name)
{
    const DOMNode* found = nullptr;
    children(parent, name, [&](const DOMNode* each) {
        // The walk visits all matches, and this check keeps the first.
        if (found == nullptr) found = each;
    });
    return found;
}

std::string childText(const DOMNode* parent, const char* name)
{
    const DOMNode* found = child(parent, name);
    return found == nullptr ? std::string() : UntrustedXml::utf8(found->getTextContent());
}

std::int64_t number(const std::string& text)
{
    // Accepts digits only, so -5 and 12a both give 0. Eighteen digits always fit in 64 bits, while
    // nineteen may not and would make stoll throw.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return 0;
    return std::stoll(text);
}

// The store writes a byte order mark before its XML, which is UTF-8 anyway.
std::string_view withoutMark(std::string_view body)
{
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    return body;
}

}  // namespace

bool readListPage(std::string_view body, objectstore::S3Answers::ListPage& page)
{
    // Cleared first, so a caller who reuses a page finds no old entries in it, even when the
    // answer is false.
    page = objectstore::S3Answers::ListPage();
    const UntrustedXml parsed(withoutMark(body));
    if (parsed.root() == nullptr || localName(parsed.root()) != "EnumerationResults") return false;
    // A listing without this element is still valid and gives an empty page.
    if (const DOMNode* blobs = child(parsed.root(), "Blobs")) {
        children(blobs, "Blob", [&](const DOMNode* node) {
            objectstore::S3Answers::Object object;
            object.key = childText(node, "Name");
            if (const DOMNode* facts = child(node, "Properties")) {
                object.size = number(childText(facts, "Content-Length"));
                object.modified = objectstore::S3Answers::unixSeconds(childText(facts, "Last-Modified"));
                object.etag = childText(facts, "Etag");
            }
            // The time a client set, where the blob keeps one.
            if (const DOMNode* metadata = child(node, "Metadata")) {
                const std::string kept = childText(metadata, "mtime");
                // At most 15 digits are taken, so stoll cannot overflow. A kept value of
                // 1700000000 replaces the Last-Modified time, while an unusable one leaves that
                // time in place.
                if (!kept.empty() && kept.size() < 16 && kept.find_first_not_of("0123456789") == std::string::npos)
                    object.modified = std::stoll(kept);
            }
            page.objects.push_back(std::move(object));
        });
        children(blobs, "BlobPrefix", [&](const DOMNode* node) { page.prefixes.push_back(childText(node, "Name")); });
    }
    page.nextToken = childText(parsed.root(), "NextMarker");
    // An empty or absent marker means this is the last page.
    page.truncated = !page.nextToken.empty();
    return true;
}

std::string errorCode(std::string_view body)
{
    const UntrustedXml parsed(withoutMark(body));
    // The answer is empty both for a body that is no error document and for an error without a
    // code.
    if (parsed.root() == nullptr || localName(parsed.root()) != "Error") return {};
    return childText(parsed.root(), "Code");
}

}  // namespace orva3::azureblob::BlobAnswers
