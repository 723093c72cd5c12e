// The edge between a client's URL and the storage's paths: what reaches
// the storage, and what never does.
#include <gtest/gtest.h>

#include <string>

#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/DavRange.h"

namespace DavPath = orva3::webdav::DavPath;
using orva3::webdav::DavRange;

TEST(DavPath, UrlsBelowThePrefixBecomeStoragePathsAndWhatCouldLeaveOrSplitANameIsRefused)
{
    struct Case {
        const char* url;
        bool taken;
        const char* path;
    };
    // The prefix is cut off, the rest is decoded once, and a slash at the end is dropped, except
    // for the root. Checks have to see the decoded bytes: %2F looks harmless until it becomes a
    // slash. /davx/a begins with the prefix's characters but not with its whole name. The path of
    // a refused row is not compared.
    const Case cases[] = {
        {"/dav", true, "/"},
        {"/dav/", true, "/"},
        {"/dav/a%20b/c.txt", true, "/a b/c.txt"},
        {"/dav/folder/", true, "/folder"},
        {"/dav/%E6%97%A5%E6%9C%AC.txt", true, "/\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        // Steps stay for the storage, which never climbs above its root.
        {"/dav/../../etc/passwd", true, "/../../etc/passwd"},
        {"/dav/%2e%2e/x", true, "/../x"},
        // An escaped separator would split a name in two.
        {"/dav/a%2Fb", false, ""},
        {"/dav/a%2fb", false, ""},
        {"/dav/a%5Cb", false, ""},
        {"/dav/a\\b", false, ""},
        // Control bytes, NUL among them, and malformed escapes.
        {"/dav/a%00b", false, ""},
        {"/dav/a%0Ab", false, ""},
        {"/dav/a%zzb", false, ""},
        {"/dav/a%4", false, ""},
        // Bytes that are not UTF-8: a lone continuation, an overlong "/",
        // a surrogate.
        {"/dav/%80", false, ""},
        {"/dav/%C0%AF", false, ""},
        {"/dav/%ED%A0%80", false, ""},
        // Outside the prefix.
        {"/davx/a", false, ""},
        {"/other/a", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(c.taken, DavPath::fromUrl(c.url, "/dav", path)) << c.url;
        if (c.taken) {
            EXPECT_EQ(c.path, path) << c.url;
        }
    }
}

TEST(DavPath, HrefsEscapeEverythingButUnreservedBytesAndFoldersEndWithASlash)
{
    EXPECT_EQ("/dav/", DavPath::toHref("/dav", "/", true));
    EXPECT_EQ("/dav/a%20b/c.txt", DavPath::toHref("/dav", "/a b/c.txt", false));
    EXPECT_EQ("/dav/sub/", DavPath::toHref("/dav", "/sub", true));
    // The three bytes of the character are escaped one by one in upper-case hex. The percent sign
    // is escaped too, or the reader would take it for the start of an escape; a bare ? or # would
    // end the path.
    EXPECT_EQ("/dav/%E6%97%A5%25%3F%23", DavPath::toHref("/dav", "/\xE6\x97\xA5%?#", false));
    std::string back;
    // What toHref writes, fromUrl has to read back unchanged, or a client could not open the names
    // a listing gave it.
    ASSERT_TRUE(DavPath::fromUrl(DavPath::toHref("/dav", "/\xE6\x97\xA5 %?#&", false), "/dav", back));
    EXPECT_EQ("/\xE6\x97\xA5 %?#&", back);
}

TEST(DavPath, AnHrefAddedToADocumentIsTheHrefMadeAlone)
{
    // A listing adds each member's href to the text before it; the slash
    // a folder's href ends with depends on the href's own end, not the
    // text's.
    struct Case {
        const char* prefix;
        const char* path;
        bool folder;
        const char* href;
    };
    // An empty path stands for the root, which gets its slash even when it is not called a folder.
    // A slash already there, from the prefix or the path, is not doubled: "/dav/" with "" stays
    // "/dav/".
    const Case cases[] = {
        {"", "", false, "/"},
        {"/dav", "", false, "/dav/"},
        {"/dav/", "", true, "/dav/"},
        {"/dav", "/", true, "/dav/"},
        {"", "/a", true, "/a/"},
        {"/dav", "/a b/c.txt", false, "/dav/a%20b/c.txt"},
        {"/dav", "/d/", true, "/dav/d/"},
        {"/dav", "/%&", true, "/dav/%25%26/"},
        {"/dav", "/\xE6\x97\xA5", false, "/dav/%E6%97%A5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.href, DavPath::toHref(c.prefix, c.path, c.folder)) << c.prefix << c.path;
        // With "/" before it, the first row must give "//": the slash in the text is no part of
        // the href and does not stand in for its own.
        for (const char* before : {"", "x", "/"}) {
            std::string text = before;
            DavPath::appendHref(text, c.prefix, c.path, c.folder);
            EXPECT_EQ(std::string(before) + c.href, text) << c.prefix << c.path << " after " << before;
        }
    }
}

TEST(DavPath, ADestinationIsTakenOnlyOnTheSameHostAndBelowThePrefix)
{
    struct Case {
        const char* destination;
        bool taken;
        const char* path;
    };
    // The authority must be equal with its port, so 9999 is another host. The scheme may be in
    // either case or missing along with the host, a query is dropped, and the remaining path goes
    // by the rules of fromUrl, the escaped slash included. A URL that ends at its host names
    // nothing below the prefix, and a relative name is refused.
    const Case cases[] = {
        {"https://127.0.0.1:8443/dav/b.txt", true, "/b.txt"},
        {"HTTPS://127.0.0.1:8443/dav/new%20name/", true, "/new name"},
        {"/dav/b.txt", true, "/b.txt"},
        {"https://127.0.0.1:8443/dav/b.txt?x=1", true, "/b.txt"},
        {"https://evil.example:8443/dav/b.txt", false, ""},
        {"https://127.0.0.1:9999/dav/b.txt", false, ""},
        {"ftp://127.0.0.1:8443/dav/b.txt", false, ""},
        {"https://127.0.0.1:8443/other/b.txt", false, ""},
        {"https://127.0.0.1:8443", false, ""},
        {"b.txt", false, ""},
        {"https://127.0.0.1:8443/dav/a%2Fb", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(c.taken, DavPath::fromDestination(c.destination, "127.0.0.1:8443", "/dav", path)) << c.destination;
        if (c.taken) {
            EXPECT_EQ(c.path, path) << c.destination;
        }
    }
}

TEST(DavPath, ParentsAndLastNames)
{
    // A slash at the end is no name of its own: "/a/b/" has the parent "/a" and the last name "b".
    // The root is its own parent, so a climb upwards has to stop at "/" and not wait for an empty
    // path.
    EXPECT_EQ("/", DavPath::parentOf("/a"));
    EXPECT_EQ("/a", DavPath::parentOf("/a/b"));
    EXPECT_EQ("/a", DavPath::parentOf("/a/b/"));
    EXPECT_EQ("/", DavPath::parentOf("/"));
    EXPECT_EQ("b", DavPath::lastName("/a/b/"));
    EXPECT_EQ("a.txt", DavPath::lastName("/a.txt"));
}

TEST(DavRange, OneRangeIsServedAsAPartOthersWholeAndOnePastTheEndIsUnsatisfiable)
{
    struct Case {
        const char* header;
        std::int64_t size;
        DavRange::Kind kind;
        std::int64_t first;
        std::int64_t last;
    };
    using Kind = DavRange::Kind;
    // Both ends are inclusive and are held to the size: of 1000 bytes, "-100" is 1000 - 100 = 900
    // to 999, "-5000" starts at 0, and "900-5000" ends at 999. A suffix of no bytes and any start
    // in an empty file are unsatisfiable. A number too large for 64 bits makes the header
    // nonsense, not a start past the end.
    const Case cases[] = {
        {"", 1000, Kind::WHOLE, 0, -1},
        {"bytes=0-99", 1000, Kind::PART, 0, 99},
        {"bytes=500-", 1000, Kind::PART, 500, 999},
        {"bytes=-100", 1000, Kind::PART, 900, 999},
        {"bytes=-5000", 1000, Kind::PART, 0, 999},
        {"bytes=900-5000", 1000, Kind::PART, 900, 999},
        {"Bytes = 1-1", 1000, Kind::WHOLE, 0, -1},
        {"BYTES=1-1", 1000, Kind::PART, 1, 1},
        {"bytes=1000-", 1000, Kind::UNSATISFIABLE, 0, -1},
        {"bytes=2000-3000", 1000, Kind::UNSATISFIABLE, 0, -1},
        {"bytes=-0", 1000, Kind::UNSATISFIABLE, 0, -1},
        {"bytes=0-", 0, Kind::UNSATISFIABLE, 0, -1},
        // Several ranges, other units, nonsense: the whole file.
        {"bytes=0-1,5-6", 1000, Kind::WHOLE, 0, -1},
        {"items=0-1", 1000, Kind::WHOLE, 0, -1},
        {"bytes=5-1", 1000, Kind::WHOLE, 0, -1},
        {"bytes=a-b", 1000, Kind::WHOLE, 0, -1},
        {"bytes=99999999999999999999-", 1000, Kind::WHOLE, 0, -1},
    };
    for (const Case& c : cases) {
        const DavRange range = DavRange::of(c.header, c.size);
        EXPECT_EQ(c.kind, range.kind) << c.header;
        // For the other kinds the ends in the table are placeholders and are not compared.
        if (c.kind == Kind::PART) {
            EXPECT_EQ(c.first, range.first) << c.header;
            EXPECT_EQ(c.last, range.last) << c.header;
        }
    }
    EXPECT_EQ("bytes 0-99/1000", DavRange::of("bytes=0-99", 1000).contentRange(1000));
    // With no part to name, the star takes its place and the size tells the client what it could
    // ask for.
    EXPECT_EQ("bytes */1000", DavRange::of("bytes=1000-", 1000).contentRange(1000));
}
