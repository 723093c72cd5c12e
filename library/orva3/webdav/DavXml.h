#pragma once
// WebDAV's XML (RFC 4918): the bodies a client sends (PROPFIND's, LOCK's,
// PROPPATCH's) read through Xerces-C, and the answers (a multistatus, a
// lock's discovery) written as UTF-8 text.
//
// A client's XML is data, never instructions: a body that declares a
// document type (and so could declare entities) is refused before the
// parser sees it, as is one in any encoding but UTF-8 or ASCII; the parser
// resolves no external entity, loads no DTD and keeps a limit on entity
// expansion all the same. Nothing a body names is fetched or included.
//
// Threads: any; nothing is shared (the parser library must be started).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva3::webdav {

// A property's name: its namespace ("DAV:" for WebDAV's own) and local name.
struct DavName {
    std::string space;
    std::string local;
    bool operator==(const DavName& other) const = default;
};

// One property of an answer: its name and its value as XML (already
// escaped; empty for an empty element).
struct DavProperty {
    DavName name;
    std::string xml;
};

namespace DavXml {

// --- what clients send --------------------------------------------------

struct Propfind {
    enum class Kind { ALL, NAMES, SOME };
    Kind kind = Kind::ALL;
    std::vector<DavName> names;  // SOME: the properties asked for
};
// An empty body asks for every property (RFC 4918 9.1). False: not
// well-formed, or not a propfind.
bool readPropfind(std::string_view body, Propfind& propfind);

struct Lock {
    bool exclusive = true;
    bool write = true;
    // The owner element's content as XML to give back in lockdiscovery.
    std::string ownerXml;
};
// False: not well-formed, or not a lockinfo. An empty body is a refresh,
// which the caller tells by the empty body.
bool readLock(std::string_view body, Lock& lock);

// One change a PROPPATCH asks, in its order: a property set (to its
// element's text) or removed.
struct Patch {
    DavName name;
    bool remove = false;
    std::string text;
};
// The changes a PROPPATCH asks. False: not well-formed, or not a
// propertyupdate.
bool readProppatch(std::string_view body, std::vector<Patch>& changes);

// --- what the server answers --------------------------------------------

// Text as XML character data (&, <, >, " escaped).
std::string escaped(std::string_view text);
// The same, added to the end of out.
void appendEscaped(std::string& out, std::string_view text);
// "HTTP/1.1 404 Not Found".
std::string statusLine(int code);
void appendStatusLine(std::string& out, int code);
// The element of a property, with its value; a name outside DAV: carries
// its own namespace declaration, a name in none an empty default one.
std::string element(const DavProperty& property);

// The same, added to the end of out: a property of space and local with its
// value's XML.
void appendElement(std::string& out, std::string_view space, std::string_view local, std::string_view xml);

// A 207 multistatus, built one response at a time into one buffer.
class Multistatus {
public:
    Multistatus();
    // Room for the document ahead: a listing's size is known to grow.
    void reserve(std::size_t bytes) { text.reserve(bytes); }
    std::size_t size() const { return text.size(); }
    // A resource's answer: each group of properties with its status.
    void add(const std::string& href, const std::vector<std::pair<int, std::vector<DavProperty>>>& propstats);
    // The same written in place, a piece at a time: openResponse, then for
    // each group of properties openPropstat, property for each and
    // closePropstat with its status, then closeResponse. A large listing
    // writes its thousands of properties without a string of each.
    void openResponse(std::string_view href);
    // The same with the href of a storage path below prefix (DavPath's).
    void openResponse(std::string_view prefix, std::string_view path, bool folder);
    void openPropstat() { text += "<D:propstat><D:prop>"; }
    void property(std::string_view space, std::string_view local, std::string_view xml)
    {
        appendElement(text, space, local, xml);
    }
    // A property of DAV: with the value write(text) adds to the document
    // (none: an empty element), as property writes it, without a string
    // of the value on the way.
    template <typename Write>
    void davProperty(std::string_view local, Write write)
    {
        text += "<D:";
        text += local;
        text += '>';
        const std::size_t valueAt = text.size();
        write(text);
        if (text.size() == valueAt) {
            text.back() = '/';
            text += '>';
            return;
        }
        text += "</D:";
        text += local;
        text += '>';
    }
    void closePropstat(int code);
    void closeResponse();
    // A resource's answer with a status alone (a COPY's failed member).
    void addStatus(const std::string& href, int code);
    bool empty() const { return responses == 0; }
    // The document; the object is spent.
    std::string finish();

private:
    std::string text;
    std::string href;
    int responses = 0;
};

// LOCK's answer body: the prop element holding the lockdiscovery of the
// active lock (activeLock's XML).
std::string lockAnswer(const std::string& activeLock);

// Live properties' values.
// RFC 1123 ("Tue, 15 Nov 1994 08:12:31 GMT") of a Unix time.
std::string httpDate(std::int64_t unixSeconds);
void appendHttpDate(std::string& out, std::int64_t unixSeconds);
// An ISO 8601 date for creationdate ("1997-12-01T17:42:21Z").
std::string isoDate(std::int64_t unixSeconds);
void appendIsoDate(std::string& out, std::int64_t unixSeconds);

}  // namespace DavXml

}  // namespace orva3::webdav
