#include "orva3/objectstore/S3Answers.h"

#include <ctime>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLString.hpp>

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

// A page of ListObjectsV2 read as it streams: a page holds up to a
// thousand objects of five or six elements each, and building a node for
// every one of them cost most of a bucket listing's time. What it reads is
// what the tree was read for: the first Key, Size, LastModified and ETag of
// each Contents and the first Prefix of each CommonPrefixes (elements
// directly below them), the root's first IsTruncated and
// NextContinuationToken; an element's text is all the text within it.
class ListReader : public DefaultHandler {
public:
    explicit ListReader(ListPage& page) : page_(page) {}

    bool isListing() const { return listing_; }

    void startElement(const XMLCh*, const XMLCh* localname, const XMLCh*, const Attributes&) override
    {
        const int depth = depth_++;
        if (depth == 0) {
            listing_ = is(localname, u"ListBucketResult");
            return;
        }
        if (!listing_ || capturing_ != nullptr) return;
        if (depth == 1) {
            seen_ = 0;
            if (is(localname, u"Contents")) {
                in_ = In::CONTENTS;
                object_ = Object();
            } else if (is(localname, u"CommonPrefixes")) {
                in_ = In::PREFIXES;
                prefix_.clear();
            } else {
                in_ = In::OTHER;
                if (is(localname, u"IsTruncated")) capture(TRUNCATED, truncated_);
                else if (is(localname, u"NextContinuationToken")) capture(TOKEN, page_.nextToken);
            }
        } else if (depth == 2 && in_ == In::CONTENTS) {
            if (is(localname, u"Key")) capture(KEY, object_.key);
            else if (is(localname, u"Size")) capture(SIZE, size_);
            else if (is(localname, u"LastModified")) capture(MODIFIED, modified_);
            else if (is(localname, u"ETag")) capture(ETAG, object_.etag);
        } else if (depth == 2 && in_ == In::PREFIXES) {
            if (is(localname, u"Prefix")) capture(PREFIX, prefix_);
        }
    }

    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override
    {
        const int depth = --depth_;
        if (!listing_) return;
        if (capturing_ != nullptr && depth == capturedAt_) {
            *capturing_ = UntrustedXml::utf8(text_.c_str());
            capturing_ = nullptr;
            text_.clear();
        }
        if (depth != 1) return;
        if (in_ == In::CONTENTS) {
            object_.size = number(size_);
            object_.modified = unixSeconds(modified_);
            size_.clear();
            modified_.clear();
            page_.objects.push_back(std::move(object_));
        } else if (in_ == In::PREFIXES) {
            page_.prefixes.push_back(std::move(prefix_));
        }
        in_ = In::NONE;
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        if (capturing_ != nullptr) text_.append(chars, length);
    }

    void endDocument() override { page_.truncated = truncated_ == "true"; }

private:
    enum class In { NONE, CONTENTS, PREFIXES, OTHER };
    // Which first elements have been read, within the element at depth 1
    // (Contents' and CommonPrefixes' own) or the root (its two).
    enum Field : unsigned { KEY = 1, SIZE = 2, MODIFIED = 4, ETAG = 8, PREFIX = 16, TRUNCATED = 32, TOKEN = 64 };

    static bool is(const XMLCh* name, const char16_t* wanted) { return XMLString::equals(name, wanted); }

    void capture(Field field, std::string& into)
    {
        unsigned& seen = (field == TRUNCATED || field == TOKEN) ? rootSeen_ : seen_;
        if ((seen & field) != 0) return;
        seen |= field;
        capturing_ = &into;
        capturedAt_ = depth_ - 1;
        text_.clear();
    }

    ListPage& page_;
    bool listing_ = false;
    int depth_ = 0;
    In in_ = In::NONE;
    unsigned seen_ = 0;
    unsigned rootSeen_ = 0;
    Object object_;
    std::string size_;
    std::string modified_;
    std::string prefix_;
    std::string truncated_;
    std::string* capturing_ = nullptr;
    int capturedAt_ = 0;
    std::u16string text_;
};

}  // namespace

bool readListPage(std::string_view body, ListPage& page)
{
    page = ListPage();
    ListReader reader(page);
    if (!UntrustedXml::stream(body, reader) || !reader.isListing()) {
        page = ListPage();
        return false;
    }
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
