#pragma once
// The versions of the records the admin API answers and edits
// (RecordVersions.h) as HTTP's: each record is answered with an ETag
// ("\"v7\""; a list gives each record's "version"), and each write of a
// record takes If-Match with the ETag its writer read. A write whose
// If-Match names another version is refused with 412 and changes nothing;
// its answer holds the record as it now stands ("current") and its ETag,
// so that the writer can show what the other changed and write again over
// it. A write without If-Match (a script's) is taken as before; "*" is
// any version.
#include <functional>
#include <optional>
#include <string>

#include "../administration/AdminError.h"
#include "ApiExchange.h"

namespace ApiVersions {

// "\"v7\"".
std::string etag(long long version);
// The answer with the record's ETag header.
ApiResponse tagged(ApiResponse answer, long long version);
// The request's If-Match as a version (none when it has none or "*");
// false, answer a 400, when it names no version of ours.
bool expected(const ApiRequest& request, std::optional<int>& version, ApiResponse& answer);
// The same for a record whose versions are wider than int (a ban's).
bool expected(const ApiRequest& request, std::optional<long long>& version, ApiResponse& answer);
// A refusal's answer: a stale version's 412 holds the record as current
// gives it now (as GET gives it, ETag and all); any other refusal is
// ApiEditing::refusal's.
ApiResponse refusal(const AdminError& error, const std::function<ApiResponse()>& current);

}  // namespace ApiVersions
