#pragma once
// HTTP's conditional requests (RFC 9110 section 13) of one request against
// the resource it names as it is now: If-Match, If-Unmodified-Since,
// If-None-Match, If-Modified-Since and If-Range, evaluated in the order of
// 13.2.2. A client that read a file and writes it back names the version it
// read; a write over another version fails (412) and changes nothing, and a
// resumed download of a file that changed since gets the whole new file
// (200), never a part of it joined to a part of the old one.
//
// Entity tags: the server gives strong ones only (what Entry::entityTag
// makes). If-Match and If-Range compare strongly (a weak tag never
// matches), If-None-Match weakly, as 8.8.3.2 says. Dates are whole
// seconds: a date condition cannot tell two versions of one second apart,
// which is why a client that has the tag is better served by it.
//
// Threads: any; nothing is shared.
#include <cstdint>
#include <string>
#include <string_view>

namespace orva3::webdav {

struct DavConditions {
    // The request's headers; an absent one is empty.
    struct Asked {
        std::string ifMatch;
        std::string ifNoneMatch;
        std::string ifModifiedSince;
        std::string ifUnmodifiedSince;
        std::string ifRange;
        // A Range header came (If-Range is about it alone).
        bool range = false;
    };
    // The resource the request names, as it is now.
    struct Resource {
        bool exists = false;
        // Its entity tag with its quotes ("\"abc\""); empty when it has none
        // (a folder), W/ before it when it is weak.
        std::string entityTag;
        // Its last write, Unix seconds; -1 when it has none.
        std::int64_t modified = -1;
    };
    enum class Outcome {
        PROCEED,       // serve the request
        NOT_MODIFIED,  // 304: a GET or HEAD of what the client holds
        FAILED,        // 412: nothing is done
    };
    struct Verdict {
        Outcome outcome = Outcome::PROCEED;
        // A GET's Range applies (no If-Range, or one that holds); false:
        // the whole file is served.
        bool rangeApplies = true;
    };

    // safe: the method is GET or HEAD (a failed If-None-Match is then 304,
    // If-Modified-Since and If-Range are asked).
    static Verdict evaluate(bool safe, const Asked& asked, const Resource& resource);

    // Whether a field's list of entity tags ("*", or tags separated by
    // commas) names the resource's tag; weak: compared weakly. "*" names
    // any resource that exists. A list that does not parse names nothing.
    static bool listNames(std::string_view list, const Resource& resource, bool weak);
    // An HTTP-date (IMF-fixdate, RFC 850's or asctime's form) as Unix
    // seconds; false when the text is none of them.
    static bool httpDate(std::string_view text, std::int64_t& seconds);
};

}  // namespace orva3::webdav
