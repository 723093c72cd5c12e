/*
 * Turns a file name into a media type through a binary search of a constant table keyed by
 * lower-case extension, without its dot. The compiler checks the order that search relies on, so a
 * row added in the wrong place stops the build. A name with no usable extension and an extension
 * with no row both end in the same default.
 */
#include "ContentTypes.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace orva3::storage {

namespace {

struct Known {
    const char* extension;
    const char* type;
};

// The kinds people keep on a file server; text that is mostly UTF-8 today
// says so, so that a browser shows it as it is.
constexpr Known KNOWN[] = {
    {"7z", "application/x-7z-compressed"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"bz2", "application/x-bzip2"},
    {"css", "text/css; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"heic", "image/heic"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"log", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tsv", "text/tab-separated-values; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"xz", "application/x-xz"},
    {"zip", "application/zip"},
};

// Byte order as unsigned values, the order std::string_view compares in, so the check and the
// search agree. A prefix comes first: "htm" is before "html" because its ending zero is less than
// 'l'.
constexpr bool before(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool sorted()
{
    // Equal neighbours fail too, so an extension can't be listed twice.
    for (std::size_t at = 1; at < std::size(KNOWN); ++at)
        if (!before(KNOWN[at - 1].extension, KNOWN[at].extension)) return false;
    return true;
}
// Looked up by halves: the table stays in its extensions' order.
static_assert(sorted(), "KNOWN is sorted by extension");

}  // namespace

const char* const ContentTypes::UNKNOWN = "application/octet-stream";

std::string ContentTypes::ofName(std::string_view name)
{
    // Folders are cut off before the dot is sought: "v1.2/readme" has no extension, while
    // "a/backup.tar.gz" gives "gz".
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name that is only an extension (".profile") has none.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return UNKNOWN;
    std::string extension(name.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // UTF-8 bytes would be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = std::lower_bound(std::begin(KNOWN), std::end(KNOWN), extension,
                                        [](const Known& known, const std::string& wanted) {
                                            return std::string_view(known.extension) < wanted;
                                        });
    // The search gives the first row not below the extension, which may be another one ("jp" lands
    // on "jpeg") or the table's end ("zzz"), so the end is ruled out before the row is read and
    // compared.
    return found != std::end(KNOWN) && extension == found->extension ? found->type : UNKNOWN;
}

}  // namespace orva3::storage
