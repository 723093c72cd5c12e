/*
 * Answers a request for a page from the table of files built into the program: the bytes are
 * copied out and the content type is chosen by the name's ending.
 */
#include "WebClientPages.h"

#include "orva3/lib/EmbeddedFile.h"

extern const EmbeddedFile WEB_CLIENT_FILES[];

namespace {

const char* typeOf(const std::string& name)
{
    const auto endsWith = [&name](const char* end) {
        const std::string tail = end;
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

namespace WebClientPages {

const char* const PREFIX = "/app";
const char* const SHARE_PREFIX = "/s";

bool find(const std::string& name, std::string& body, std::string& type)
{
    // A name not in the table returns before body or type is written, so the caller's strings stay
    // as they were.
    const EmbeddedFile* file = findEmbedded(WEB_CLIENT_FILES, name);
    if (file == nullptr) return false;
    body.assign(reinterpret_cast<const char*>(file->data), file->size);
    type = typeOf(name);
    return true;
}

}  // namespace WebClientPages
