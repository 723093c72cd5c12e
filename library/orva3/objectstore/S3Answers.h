#pragma once
// The XML answers of the S3 API this storage reads, through Xerces-C: a
// page of ListObjectsV2, the upload id of CreateMultipartUpload, a copied
// part's ETag, and an
// error's code. Names by their local part, whatever namespace the gateway
// writes; a body that does not parse, or holds a document type, reads as
// nothing (false).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva3::objectstore::S3Answers {

struct Object {
    std::string key;
    std::int64_t size = 0;
    // LastModified as Unix seconds (0 when unreadable).
    std::int64_t modified = 0;
    // The store's ETag of this version, as it writes it (quotes kept).
    std::string etag;
};

struct ListPage {
    std::vector<Object> objects;
    // CommonPrefixes: the folders below the listed prefix (with their "/").
    std::vector<std::string> prefixes;
    bool truncated = false;
    std::string nextToken;
};

bool readListPage(std::string_view body, ListPage& page);
bool readUploadId(std::string_view body, std::string& uploadId);
// The ETag of UploadPartCopy's CopyPartResult, quotes kept as the
// completion wants them.
bool readCopyPartEtag(std::string_view body, std::string& etag);
// An error answer's Code ("NoSuchKey", "AccessDenied"); empty for none.
std::string errorCode(std::string_view body);
// An ISO 8601 time of S3's ("2026-12-16T23:10:05.000Z") or an HTTP date
// ("Wed, 16 Dec 2026 23:10:05 GMT") as Unix seconds; 0 when unreadable.
std::int64_t unixSeconds(const std::string& text);

}  // namespace orva3::objectstore::S3Answers
