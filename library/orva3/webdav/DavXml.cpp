/*
 * Reads the XML bodies of WebDAV requests into plain structs and writes the answers by appending
 * text to a string. Each reader resets its result, parses the body with UntrustedXml, tests the
 * root element and copies what it needs out of the tree as strings. On the writing side the append
 * functions do the work and the forms that return a string wrap them. Multistatus chains them over
 * one buffer, so its calls must come in document order. The D: prefix is declared on the
 * document's root, and the elements written below it rely on that.
 */
#include "orva3/webdav/DavXml.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include "orva3/lib/Xerces/UntrustedXml.h"
#include "orva3/webdav/DavPath.h"

namespace orva3::webdav::DavXml {

namespace {

using namespace xercesc;

const char* const DAV = "DAV:";

using orva3::lib::UntrustedXml;

std::string utf8(const XMLCh* text)
{
    return UntrustedXml::utf8(text);
}

// Compares the namespace, not the prefix, so a client may bind DAV: to a prefix of its choice. The
// null test comes first, which lets the readers pass parsed.root() unchecked.
bool isDav(const DOMNode* node, const char* local)
{
    return node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE && utf8(node->getNamespaceURI()) == DAV &&
           utf8(node->getLocalName()) == local;
}

DavName nameOf(const DOMNode* node)
{
    return {utf8(node->getNamespaceURI()), utf8(node->getLocalName())};
}

template <typename Each>
void elements(const DOMNode* parent, Each each)
{
    for (DOMNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) each(child);
}

// Looks at direct children only: an element of the same name deeper in the tree is not found. The
// parent itself must not be null.
const DOMNode* firstDav(const DOMNode* parent, const char* local)
{
    for (DOMNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (isDav(child, local)) return child;
    return nullptr;
}

bool blank(std::string_view body)
{
    return body.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// An element's content as XML: its text escaped, elements by their local
// names in DAV: when they are DAV's (an href), else as text.
std::string contentXml(const DOMNode* node)
{
    std::string xml;
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::TEXT_NODE || child->getNodeType() == DOMNode::CDATA_SECTION_NODE) {
            xml += escaped(utf8(child->getNodeValue()));
        } else if (isDav(child, "href")) {
            // The D: prefix is written whatever prefix the client used, so the result only fits in
            // a document that declares D:, as lockAnswer's does.
            xml += "<D:href>" + escaped(utf8(child->getTextContent())) + "</D:href>";
        } else if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
            // Any other element loses its tags and keeps its text. Comments and processing
            // instructions match no branch and are dropped.
            xml += escaped(utf8(child->getTextContent()));
        }
    }
    return xml;
}

}  // namespace

bool readPropfind(std::string_view body, Propfind& propfind)
{
    propfind = Propfind();
    if (blank(body)) return true;
    const UntrustedXml parsed(body);
    if (!isDav(parsed.root(), "propfind")) return false;
    // Looked for before prop, so a body that holds both is answered with names alone.
    if (firstDav(parsed.root(), "propname") != nullptr) {
        propfind.kind = Propfind::Kind::NAMES;
        return true;
    }
    const DOMNode* prop = firstDav(parsed.root(), "prop");
    // Without a prop the kind is still ALL from the reset, which is right for allprop; a propfind
    // with neither is refused.
    if (prop == nullptr) return firstDav(parsed.root(), "allprop") != nullptr;
    propfind.kind = Propfind::Kind::SOME;
    elements(prop, [&](const DOMNode* asked) { propfind.names.push_back(nameOf(asked)); });
    return true;
}

bool readLock(std::string_view body, Lock& lock)
{
    // The defaults are exclusive and write, and they also stand when false is returned: the caller
    // must test the result before it reads lock.
    lock = Lock();
    const UntrustedXml parsed(body);
    if (!isDav(parsed.root(), "lockinfo")) return false;
    const DOMNode* scope = firstDav(parsed.root(), "lockscope");
    const DOMNode* type = firstDav(parsed.root(), "locktype");
    if (scope == nullptr || type == nullptr) return false;
    // Any scope without an exclusive element counts as not exclusive, which is how a shared lock
    // is read.
    lock.exclusive = firstDav(scope, "exclusive") != nullptr;
    lock.write = firstDav(type, "write") != nullptr;
    if (const DOMNode* owner = firstDav(parsed.root(), "owner")) lock.ownerXml = contentXml(owner);
    return true;
}

bool readProppatch(std::string_view body, std::vector<Patch>& changes)
{
    changes.clear();
    const UntrustedXml parsed(body);
    if (!isDav(parsed.root(), "propertyupdate")) return false;
    // Document order is kept, because a later change may concern the same property as an earlier
    // one. Elements other than set and remove are passed over, so a true result can come with no
    // changes.
    elements(parsed.root(), [&](const DOMNode* change) {
        const bool remove = isDav(change, "remove");
        if (!isDav(change, "set") && !remove) return;
        if (const DOMNode* prop = firstDav(change, "prop"))
            elements(prop, [&](const DOMNode* named) {
                changes.push_back({nameOf(named), remove, remove ? std::string() : utf8(named->getTextContent())});
            });
    });
    return true;
}

std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Here plain is where the run not yet copied starts. For "a<b" the loop stops at 1, appends "a"
// and "&lt;" and sets plain to 2; the append after the loop adds "b". An apostrophe is not
// escaped, so attribute values need double quotes. The text must not be a view of out, whose
// growth could move it.
void appendEscaped(std::string& out, std::string_view text)
{
    // Runs without a special character go in one append.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char* replacement = nullptr;
        switch (text[at]) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '"': replacement = "&quot;"; break;
        default: continue;
        }
        out.append(text.data() + plain, at - plain);
        out += replacement;
        plain = at + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

namespace {

const char* reasonOf(int code)
{
    switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 500: return "Internal Server Error";
    case 507: return "Insufficient Storage";
    // The code is still written as a number, so a status not listed gives "HTTP/1.1 405 Error".
    default: return "Error";
    }
}

}  // namespace

void appendStatusLine(std::string& out, int code)
{
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, code);
    out += "HTTP/1.1 ";
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    out.append(digits, written.ptr);
    out += ' ';
    out += reasonOf(code);
}

std::string statusLine(int code)
{
    std::string line;
    appendStatusLine(line, code);
    return line;
}

std::string element(const DavProperty& property)
{
    std::string out;
    appendElement(out, property.name.space, property.name.local, property.xml);
    return out;
}

// Local and xml are written as they are, so xml must be escaped already; only the namespace is
// escaped here. With an empty value, the name "color" in "urn:x" gives <R:color xmlns:R="urn:x"/>,
// and in no namespace <color xmlns=""/>. An element of DAV: carries no declaration and needs D:
// from an enclosing one.
void appendElement(std::string& out, std::string_view space, std::string_view local, std::string_view xml)
{
    const bool dav = space == DAV;
    // No namespace: an element of none, as its default namespace undeclared
    // (a prefix can never be bound to none).
    const bool none = space.empty();
    const std::string_view prefix = dav ? "D:" : none ? "" : "R:";
    out += '<';
    out += prefix;
    out += local;
    if (none) {
        out += " xmlns=\"\"";
    } else if (!dav) {
        out += " xmlns:R=\"";
        appendEscaped(out, space);
        out += '"';
    }
    if (xml.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += xml;
    out += "</";
    out += prefix;
    out += local;
    out += '>';
}

Multistatus::Multistatus() : text("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n") {}

void Multistatus::add(const std::string& href, const std::vector<std::pair<int, std::vector<DavProperty>>>& propstats)
{
    openResponse(href);
    for (const auto& [code, properties] : propstats) {
        // An empty group would leave a propstat whose prop holds nothing.
        if (properties.empty()) continue;
        openPropstat();
        // The loop's variable hides the method of the same name, hence this->.
        for (const DavProperty& property : properties) this->property(property.name.space, property.name.local, property.xml);
        closePropstat(code);
    }
    closeResponse();
}

void Multistatus::openResponse(std::string_view href)
{
    text += "<D:response><D:href>";
    appendEscaped(text, href);
    text += "</D:href>";
}

void Multistatus::openResponse(std::string_view prefix, std::string_view path, bool folder)
{
    // The href is made in a buffer kept from one response to the next.
    href.clear();
    // appendHref adds to the end, so without the clear above each href would begin with the
    // previous ones.
    DavPath::appendHref(href, prefix, path, folder);
    openResponse(href);
}

void Multistatus::closePropstat(int code)
{
    text += "</D:prop><D:status>";
    appendStatusLine(text, code);
    text += "</D:status></D:propstat>";
}

void Multistatus::closeResponse()
{
    text += "</D:response>\n";
    // Counted at the close: empty() stays true while the first response is still open.
    ++responses;
}

void Multistatus::addStatus(const std::string& href, int code)
{
    openResponse(href);
    text += "<D:status>";
    appendStatusLine(text, code);
    text += "</D:status>";
    closeResponse();
}

// Closes the root the constructor opened, so every response must be closed before it. The move is
// spelled out because text is a member, which a plain return would copy.
std::string Multistatus::finish()
{
    text += "</D:multistatus>\n";
    return std::move(text);
}

// The lock's XML goes in unescaped and may use the D: prefix, which the root declared here binds.
std::string lockAnswer(const std::string& activeLock)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery>" + activeLock +
           "</D:lockdiscovery></D:prop>\n";
}

namespace {

// Digits written by hand: a listing formats two dates for each of its
// thousands of entries, and printf's machinery costs more than the rest of
// an entry's properties.
char* digits(char* at, int value, int width)
{
    for (int place = width - 1; place >= 0; --place) {
        at[place] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

char* copied(char* at, const char* text, std::size_t length)
{
    std::memcpy(at, text, length);
    return at + length;
}

// The UTC calendar fields of a time. gmtime_r takes the time zone's lock
// and reads its state for each call, which a listing of thousands of
// entries pays twice an entry; from 1970 to 9999 the days' arithmetic
// (the proleptic Gregorian calendar's eras of 400 years) gives the same
// fields without either. Other times go through gmtime_r.
void utcParts(std::int64_t unixSeconds, std::tm& parts)
{
    constexpr std::int64_t DAY = 86400;
    // 10000-01-01T00:00:00Z.
    constexpr std::int64_t YEAR_10000 = 253402300800;
    // Division rounds towards zero, so a time before 1970 would get a negative second of the day:
    // -1 would be day 0, second -1.
    if (unixSeconds < 0 || unixSeconds >= YEAR_10000) {
        const std::time_t when = static_cast<std::time_t>(unixSeconds);
        gmtime_r(&when, &parts);
        return;
    }
    const std::int64_t days = unixSeconds / DAY;
    const std::int64_t second = unixSeconds % DAY;
    parts.tm_hour = static_cast<int>(second / 3600);
    parts.tm_min = static_cast<int>(second / 60 % 60);
    parts.tm_sec = static_cast<int>(second % 60);
    // 1970-01-01 was a Thursday.
    parts.tm_wday = static_cast<int>((days + 4) % 7);
    // Days since 0000-03-01, so that a leap day ends its year.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = shifted / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    // Takes out the leap days so that 365 divides evenly: one every 1460 days, less one a century,
    // and one for the era's last day. 144155 - 98 + 3 - 0 is 144060, year 394. Without the last
    // term, day 146096 would give year 400 instead of 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, five months in a row have 153 days. Day 250 of the year gives month 8, which
    // is November, and the next line makes it the 6th.
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    parts.tm_mday = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    parts.tm_mon = static_cast<int>(month - 1);
    // January and February close a year counted from March, so they belong to the next calendar
    // year. In the example 394 + 1600 is 1994, stored as 94.
    parts.tm_year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0) - 1900);
}

}  // namespace

void appendHttpDate(std::string& out, std::int64_t unixSeconds)
{
    std::tm parts{};
    utcParts(unixSeconds, parts);
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // A year of four digits is written by hand, any other by printf.
    if (parts.tm_year + 1900 < 0 || parts.tm_year + 1900 > 9999) {
        // Four places would cut such a year, while printf writes it in full.
        std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[parts.tm_wday % 7],
                      parts.tm_mday, MONTHS[parts.tm_mon % 12], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                      parts.tm_sec);
        out += text;
        return;
    }
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    char* at = copied(text, DAYS[parts.tm_wday % 7], 3);
    at = copied(at, ", ", 2);
    at = digits(at, parts.tm_mday, 2);
    *at++ = ' ';
    at = copied(at, MONTHS[parts.tm_mon % 12], 3);
    *at++ = ' ';
    at = digits(at, parts.tm_year + 1900, 4);
    *at++ = ' ';
    at = digits(at, parts.tm_hour, 2);
    *at++ = ':';
    at = digits(at, parts.tm_min, 2);
    *at++ = ':';
    at = digits(at, parts.tm_sec, 2);
    at = copied(at, " GMT", 4);
    // No terminating zero was written: the end pointer gives the length, 29 characters.
    out.append(text, at);
}

void appendIsoDate(std::string& out, std::int64_t unixSeconds)
{
    std::tm parts{};
    utcParts(unixSeconds, parts);
    char text[64];
    if (parts.tm_year + 1900 < 0 || parts.tm_year + 1900 > 9999) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        out += text;
        return;
    }
    // "1997-12-01T17:42:21Z"
    char* at = digits(text, parts.tm_year + 1900, 4);
    *at++ = '-';
    // tm_mon counts from 0: an index for the month names above, but one short of the number needed
    // here.
    at = digits(at, parts.tm_mon + 1, 2);
    *at++ = '-';
    at = digits(at, parts.tm_mday, 2);
    *at++ = 'T';
    at = digits(at, parts.tm_hour, 2);
    *at++ = ':';
    at = digits(at, parts.tm_min, 2);
    *at++ = ':';
    at = digits(at, parts.tm_sec, 2);
    *at++ = 'Z';
    out.append(text, at);
}

std::string httpDate(std::int64_t unixSeconds)
{
    std::string text;
    appendHttpDate(text, unixSeconds);
    return text;
}

std::string isoDate(std::int64_t unixSeconds)
{
    std::string text;
    appendIsoDate(text, unixSeconds);
    return text;
}

}  // namespace orva3::webdav::DavXml
