/*
 * Turns a store's name into the endpoint, limits and keys needed to reach it. find checks the
 * name, loads the settings record below the data folder and passes it to fromSettings, which fills
 * the Store and fetches the keys last. setDataFolder must have run before find can succeed; that
 * folder is the one state threads share here, and a mutex guards it. A step that fails ends the
 * lookup with a reason, and the Store may then be only partly filled.
 */
#include "ObjectStores.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "../records/AccessSettings.h"
#include "../records/ObjectStoreSettings.h"
#include "../records/StorageChoice.h"
#include "orva3/storage/ObjectKeys.h"

namespace ObjectStores {

namespace {

// A static inside the function is built on first use, so it is ready whatever the order in which
// other statics are set up.
std::mutex& lock()
{
    static std::mutex kept;
    return kept;
}

// The reference is to shared text: callers hold lock() while they use it.
std::string& dataFolder()
{
    static std::string kept;
    return kept;
}

// Carriage returns are cut too, so a file with CRLF line ends reads the same. For " ab " first is
// 1 and last is 2, giving substr(1, 2); text of blanks alone is caught by npos and gives an empty
// string.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The "name = value" lines of a keys file.
std::map<std::string, std::string> keyLines(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // Only the first = splits the line, so a value may hold more of them: "account_key = ab=="
        // gives "ab==".
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        // A name given twice keeps its last value.
        values[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
    return values;
}

// Fits a store's name into an environment variable's: "main-eu" becomes "MAIN_EU". The cast to
// unsigned char is needed because toupper is undefined for most negative values.
std::string upper(std::string text)
{
    for (char& c : text) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The keys from the environment or from a file only its owner reads.
bool credentials(const std::string& from, const std::string& name, Store& store, std::string& reason)
{
    // An Azure store takes a single key here, its account name coming from the settings; an S3
    // store needs a pair, and half a pair is refused.
    if (store.azure && from == ObjectStoreSettings::FROM_ENVIRONMENT) {
        const std::string variable = "ORVA_AZURE_" + upper(name) + "_ACCOUNT_KEY";
        const char* key = std::getenv(variable.c_str());
        if (key == nullptr) {
            reason = variable + " is not set";
            return false;
        }
        store.blob.accountKey = key;
        return true;
    }
    if (from == ObjectStoreSettings::FROM_ENVIRONMENT) {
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
    // stat follows links, so a link to a regular file passes, while a folder or a device is
    // refused.
    if (from.empty() || ::stat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = "no credentials file " + from;
        return false;
    }
    // 077 covers the bits of the group and of others: 0640 & 077 is 040 and is refused, 0600 & 077
    // is 0 and passes.
    if ((status.st_mode & 077) != 0) {
        reason = "the credentials file " + from + " may be read by others than its owner (mode 0600 is needed)";
        return false;
    }
    std::ifstream file(from);
    std::stringstream text;
    text << file.rdbuf();
    const std::map<std::string, std::string> keys = keyLines(text.str());
    if (store.azure) {
        const auto key = keys.find("account_key");
        if (key == keys.end()) {
            reason = "the credentials file " + from + " holds no account_key";
            return false;
        }
        store.blob.accountKey = key->second;
        return true;
    }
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
        // Held for the copy alone, so that reading the settings file keeps no other thread
        // waiting.
        std::lock_guard<std::mutex> guard(lock());
        folder = dataFolder();
    }
    // Comes before the name is used to choose the settings file and the environment variables.
    if (!StorageChoice::isStoreName(name)) {
        reason = "no object store may be named " + name;
        return false;
    }
    const SettingsFile& table = ObjectStoreSettings::file(name);
    SettingsRecord settings(table);
    AccessSettings reader;
    // The path is appended as it stands, with no separator put between. An empty folder means that
    // none has been set yet.
    if (folder.empty() || reader.read(folder + table.path, settings) != 0) {
        reason = "no object store " + name + " (its settings file cnf/object-store-" + name + ".xml does not read)";
        return false;
    }
    return fromSettings(settings, name, store, reason);
}

bool fromSettings(const SettingsRecord& settings, const std::string& name, Store& store, std::string& reason)
{
    using namespace ObjectStoreSettings;
    // Starts from the defaults, so that nothing the caller's Store held before, keys included,
    // survives into this one.
    store = Store();
    store.endpoint.endpoint = settings.getText(ENDPOINT);
    store.endpoint.bucket = settings.getText(BUCKET);
    store.endpoint.region = settings.getText(REGION);
    store.endpoint.pathStyle = settings.isOn(PATH_STYLE);
    store.endpoint.verifyTls = settings.isOn(VERIFY_TLS);
    store.limits.renameObjects = settings.getNumber(RENAME_MOST_OBJECTS);
    store.limits.renameBytes = settings.getNumber(RENAME_MOST_BYTES);
    store.limits.copyWholeBytes = settings.getNumber(COPY_IN_PARTS_ABOVE);
    store.abortInterval = settings.getNumber(ABORT_INTERVAL);
    // Its multipart uploads go into this node's ledger under this name.
    store.endpoint.store = name;
    store.azure = settings.getText(KIND) == KIND_AZURE;
    if (store.endpoint.endpoint.empty()) {
        reason = "the object store " + name + " has no endpoint";
        return false;
    }
    // The blob endpoint is a type of its own, so the address and the TLS choice read above are
    // copied into it.
    if (store.azure) {
        store.blob.endpoint = store.endpoint.endpoint;
        store.blob.account = settings.getText(ACCOUNT);
        store.blob.container = settings.getText(CONTAINER);
        store.blob.verifyTls = store.endpoint.verifyTls;
        if (store.blob.account.empty() || store.blob.container.empty()) {
            reason = "the object store " + name + " names no Azure account and container";
            return false;
        }
    } else if (store.endpoint.bucket.empty()) {
        reason = "the object store " + name + " names no bucket";
        return false;
    }
    // This call also fills store.prefix, besides judging the text.
    if (!orva3::storage::ObjectKeys::normalPrefix(settings.getText(PREFIX), store.prefix)) {
        reason = "the object store " + name + " has a prefix with \".\" or \"..\"";
        return false;
    }
    // Last, so that keys are read only for a store whose other settings have passed.
    return credentials(settings.getText(CREDENTIALS), name, store, reason);
}

}  // namespace ObjectStores
