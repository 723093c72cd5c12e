/*
 * Reads the version an edit is conditional on and writes it in the form the API compares.
 */
#include "AdminVersions.h"

#include "../OrvaFtpServer/administration/RecordVersions.h"
#include "../OrvaFtpServer/api/ApiVersions.h"
#include "AdminArguments.h"
#include "AdminText.h"

std::optional<int> ifVersionOf(const AdminArguments& arguments)
{
    std::string word;
    if (!arguments.value("--if-version", word)) return std::nullopt;
    // parse fills this only from a well-formed word. An empty result means an edit without a
    // condition, which differs from version 0.
    std::optional<int> version;
    if (!RecordVersions::parse(word, version)) refuseInput("--if-version takes a version, a whole number from 0 on");
    return version;
}

std::string ifMatchOf(const std::optional<int>& version)
{
    return version ? ApiVersions::etag(*version) : std::string();
}
