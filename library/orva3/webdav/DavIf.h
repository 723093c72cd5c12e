#pragma once
// WebDAV's If header (RFC 4918 10.4): lists of conditions, each a lock's
// state token or an entity tag, optionally negated, tagged with the
// resource they are about or about the request's own. The header holds
// when any list holds; a list holds when all its conditions do. Its state
// tokens are also the tokens the client submits for the locks it holds.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva3::webdav {

struct DavIf {
    struct Condition {
        bool negated = false;
        bool entityTag = false;  // [etag], else <state-token>
        std::string value;       // the token, or the tag with its quotes
    };
    struct List {
        std::string resource;  // the tag's URL; "" the request's resource
        std::vector<Condition> conditions;
    };
    std::vector<List> lists;

    // False for a header that does not parse (400).
    static bool parse(std::string_view header, DavIf& parsed);
    // The state tokens it names, negated or not.
    std::vector<std::string> tokens() const;
    // Whether it holds: tokenHolds(resource, token) answers whether the
    // token is a current lock's covering the resource; entityTag(resource)
    // gives its tag ("" when it has none).
    bool holds(const std::function<bool(const std::string&, const std::string&)>& tokenHolds,
               const std::function<std::string(const std::string&)>& entityTag) const;
};

}  // namespace orva3::webdav
