// WebDAV's If header's entity tags, compared strongly against the
// resource's tag (its lists and tokens: DavLocksTest).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/webdav/DavIf.h"

using orva3::webdav::DavIf;

namespace {

// The quotes belong to the value, because an entity tag is compared with them; the cases below add
// the brackets of a list, or W/ in front.
const std::string TAG = "\"801-5e3-1f-5a1c3b2d001234567\"";

// Whether the header holds of a resource whose tag is tag (no locks).
bool holds(const std::string& header, const std::string& tag)
{
    // A header that does not parse gives false too, so a false row alone does not tell a refused
    // header from a failed condition.
    DavIf parsed;
    if (!DavIf::parse(header, parsed)) return false;
    // No token is held, and the tag is the same for any resource asked about, so a list tagged
    // with a URL is compared with it as well.
    return parsed.holds([](const std::string&, const std::string&) { return false; },
                        [&](const std::string&) { return tag; });
}

}  // namespace

TEST(DavIfTest, EntityTagsCompareStronglyWithTheResourcesTag)
{
    struct Case {
        const char* what;
        std::string header;
        std::string tag;
        bool holds;
    };
    // In "([\"other\"]) ([TAG])" the first list fails and the second holds, which is enough.
    const std::vector<Case> cases = {
        {"the tag", "([" + TAG + "])", TAG, true},
        {"a stale tag", "([\"801-5e3-1f-5a1c3b2d000000001\"])", TAG, false},
        {"the tag made weak", "([W/" + TAG + "])", TAG, false},
        {"the tag against a weak one of the storage", "([" + TAG + "])", "W/" + TAG, false},
        {"the tag of a resource with none", "([" + TAG + "])", "", false},
        {"not a stale tag", "(Not [\"other\"])", TAG, true},
        {"a stale tag or the tag", "([\"other\"]) ([" + TAG + "])", TAG, true},
        {"a lock's token not held and the tag", "(<opaquelocktoken:x> [" + TAG + "])", TAG, false},
        {"a tagged list of the tag", "<https://h/dav/a> ([" + TAG + "])", TAG, true},
    };
    for (const Case& one : cases) EXPECT_EQ(one.holds, holds(one.header, one.tag)) << one.what;
}
