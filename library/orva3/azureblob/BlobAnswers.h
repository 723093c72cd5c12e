#pragma once
// The XML answers of Azure Blob Storage this storage reads, through
// Xerces-C: a page of List Blobs, read into the same page a listing of S3
// gives (its walk bounded alike, ListingWalk), and an error's code. A body
// that does not parse, or holds a document type, reads as nothing (false).
#include <string>
#include <string_view>

#include "orva3/objectstore/S3Answers.h"

namespace orva3::azureblob::BlobAnswers {

// EnumerationResults: its blobs as objects, its BlobPrefix names as
// prefixes, its NextMarker as the next token (truncated when there is one).
bool readListPage(std::string_view body, objectstore::S3Answers::ListPage& page);
// An error answer's Code ("BlobNotFound", "AuthenticationFailed"); empty
// for none.
std::string errorCode(std::string_view body);

}  // namespace orva3::azureblob::BlobAnswers
