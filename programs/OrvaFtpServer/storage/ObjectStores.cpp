#include "ObjectStores.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <win32/path.h>

#include "orva3/storage/ObjectKeys.h"

namespace ObjectStores {

namespace {

std::mutex& lock()
{
    static std::mutex kept;
    return kept;
}

std::string& dataFolder()
{
    static std::string kept;
    return kept;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The "name = value" lines of one section (or of a whole keys file when
// section is empty).
std::map<std::string, std::string> section(const std::string& text, const std::string& wanted, bool& found)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    std::string current;
    found = wanted.empty();
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = trimmed(line.substr(1, line.size() - 2));
            if (current == wanted) found = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current != wanted || equals == std::string::npos) continue;
        values[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
    return values;
}

bool yes(const std::map<std::string, std::string>& values, const char* name, bool otherwise)
{
    const auto found = values.find(name);
    if (found == values.end()) return otherwise;
    return found->second == "yes" || found->second == "true" || found->second == "1";
}

std::int64_t number(const std::map<std::string, std::string>& values, const char* name, std::int64_t otherwise)
{
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty() ||
        found->second.find_first_not_of("0123456789") != std::string::npos || found->second.size() > 18)
        return otherwise;
    return std::stoll(found->second);
}

std::string upper(std::string text)
{
    for (char& c : text) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The keys from the environment or from a file only its owner reads.
bool credentials(const std::string& from, const std::string& name, Store& store, std::string& reason)
{
    if (from == "env") {
        const std::string stem = "ORVA_S3_" + upper(name) + "_";
        const char* access = std::getenv((stem + "ACCESS_KEY").c_str());
        const char* secret = std::getenv((stem + "SECRET_KEY").c_str());
        if (access == nullptr || secret == nullptr) {
            reason = stem + "ACCESS_KEY and " + stem + "SECRET_KEY are not both set";
            return false;
        }
        store.endpoint.accessKey = access;
        store.endpoint.secretKey = secret;
        return true;
    }
    struct stat status {};
    if (from.empty() || ::stat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = "no credentials file " + from;
        return false;
    }
    if ((status.st_mode & 077) != 0) {
        reason = "the credentials file " + from + " may be read by others than its owner (mode 0600 is needed)";
        return false;
    }
    std::ifstream file(from);
    std::stringstream text;
    text << file.rdbuf();
    bool all = false;
    const std::map<std::string, std::string> keys = section(text.str(), "", all);
    const auto access = keys.find("access_key");
    const auto secret = keys.find("secret_key");
    if (access == keys.end() || secret == keys.end()) {
        reason = "the credentials file " + from + " holds no access_key and secret_key";
        return false;
    }
    store.endpoint.accessKey = access->second;
    store.endpoint.secretKey = secret->second;
    return true;
}

}  // namespace

void setDataFolder(const std::string& dataDir)
{
    std::lock_guard<std::mutex> guard(lock());
    dataFolder() = dataDir;
}

bool find(const std::string& name, Store& store, std::string& reason)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(lock());
        folder = dataFolder();
    }
    std::string path;
    if (folder.empty() || !win32::toLinuxPath(folder + FILE_NAME, path)) {
        reason = "no data folder to read cnf/object-stores.conf in";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        reason = "no " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return findIn(text.str(), name, store, reason);
}

bool findIn(const std::string& text, const std::string& name, Store& store, std::string& reason)
{
    bool found = false;
    const std::map<std::string, std::string> values = section(text, name, found);
    if (!found) {
        reason = "no store [" + name + "] in cnf/object-stores.conf";
        return false;
    }
    store = Store();
    const auto value = [&](const char* key) {
        const auto at = values.find(key);
        return at == values.end() ? std::string() : at->second;
    };
    store.endpoint.endpoint = value("endpoint");
    store.endpoint.bucket = value("bucket");
    if (!value("region").empty()) store.endpoint.region = value("region");
    store.endpoint.pathStyle = yes(values, "path_style", true);
    store.endpoint.verifyTls = yes(values, "verify_tls", true);
    store.limits.renameObjects = number(values, "rename_most_objects", store.limits.renameObjects);
    store.limits.renameBytes = number(values, "rename_most_bytes", store.limits.renameBytes);
    if (store.endpoint.endpoint.compare(0, 7, "http://") != 0 && store.endpoint.endpoint.compare(0, 8, "https://") != 0) {
        reason = "the store [" + name + "] has no http:// or https:// endpoint";
        return false;
    }
    if (store.endpoint.bucket.empty()) {
        reason = "the store [" + name + "] names no bucket";
        return false;
    }
    if (!orva3::storage::ObjectKeys::normalPrefix(value("prefix"), store.prefix)) {
        reason = "the store [" + name + "] has a prefix with \".\" or \"..\"";
        return false;
    }
    return credentials(value("credentials"), name, store, reason);
}

}  // namespace ObjectStores
