/*
 * Makes and keeps one settings table for each named object store, all from the same row templates.
 * A store's name is woven into its file's path, its keys and its site group, and the functions at
 * the end take it out of such texts again. Tables live in one map behind one mutex, are made when
 * first asked for and are not removed, so references to them stay good after the lock is released.
 * Asking for a table does not make its store a listed one: keep() does, and discover() calls it
 * for each store file found in cnf.
 */
#include "ObjectStoreSettings.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include <win32/path.h>

#include "SettingChecks.h"
#include "StorageChoice.h"
#include "orva3/storage/ObjectKeys.h"

namespace ObjectStoreSettings {

const char* const FROM_ENVIRONMENT = "env";
// These two words must stay the same as the kind row's choices, "s3|azure", and its default below;
// nothing ties them together at build time.
const char* const KIND_S3 = "s3";
const char* const KIND_AZURE = "azure";

}  // namespace ObjectStoreSettings

using namespace ObjectStoreSettings;

namespace {

const std::string KEY_LEAD = "object-store.";
const std::string FILE_LEAD = "object-store-";
const std::string FILE_TAIL = ".xml";

bool isEndpointOrEmpty(const std::string& text)
{
    for (const char* scheme : {"https://", "http://"}) {
        const std::string lead(scheme);
        if (text.compare(0, lead.size(), lead) != 0) continue;
        const std::string rest = text.substr(lead.size());
        return !rest.empty() && rest.find_first_of("?# ") == std::string::npos;
    }
    // Reached when neither scheme leads the text, so only the empty text passes: "s3.example.net"
    // without a scheme is refused.
    return text.empty();
}

// Only asks whether the prefix has a normal form; the form itself is dropped, so the setting's
// text is not changed by this check.
bool isStorePrefix(const std::string& text)
{
    std::string normal;
    return orva3::storage::ObjectKeys::normalPrefix(text, normal);
}

bool isCredentials(const std::string& text)
{
    // The empty text is let through first because front() needs at least one character. A path
    // must be absolute and hold no NUL, at which a C string would end early. The file is not
    // opened here: a path to nothing passes.
    return text.empty() || text == FROM_ENVIRONMENT || (text.front() == '/' && text.find('\0') == std::string::npos);
}

// Azure's names: an account of 3-24 lower-case letters and digits, a
// container of 3-63 of those and single hyphens between them.
bool isAccountOrEmpty(const std::string& text)
{
    return text.empty() || (text.size() >= 3 && text.size() <= 24 &&
                            text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos);
}

bool isContainerOrEmpty(const std::string& text)
{
    // Must come before the next test, which calls front() and back().
    if (text.empty()) return true;
    // "my-files" passes; "ab" is too short, and "-files", "files-" and "my--files" break the
    // hyphen rule.
    if (text.size() < 3 || text.size() > 63 || text.front() == '-' || text.back() == '-' ||
        text.find("--") != std::string::npos)
        return false;
    return text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
}

// Every store's rows but their keys, which carry the store's name.
constexpr SettingRow ROWS[] = {
    {.element = "endpoint", .type = SettingType::TEXT, .check = isEndpointOrEmpty,
     .checkText = "an http:// or https:// URL without a path, or \"\"", .adminName = "the object store's endpoint",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "where the store answers (https://s3.example.net, http://127.0.0.1:7480); empty: the store is "
                    "not set up"},
    {.element = "region", .type = SettingType::TEXT, .defaultText = "us-east-1", .check = SettingChecks::isNotEmpty,
     .checkText = "a region's name", .adminName = "the object store's region", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "the region the requests are signed for"},
    {.element = "bucket", .type = SettingType::TEXT, .adminName = "the object store's bucket",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the bucket that holds the accounts' files"},
    {.element = "prefix", .type = SettingType::TEXT, .check = isStorePrefix,
     .checkText = "names joined by \"/\", none \".\" or \"..\"", .adminName = "the object store's prefix",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the keys below which every account's prefix is (orva/); empty: the bucket's top"},
    {.element = "credentials", .type = SettingType::TEXT, .check = isCredentials,
     .checkText = "env or an absolute path", .adminName = "the object store's credentials",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "where the keys are: a file of mode 0600 with access_key = and secret_key = lines, or env "
                    "(ORVA_S3_NAME_ACCESS_KEY and ORVA_S3_NAME_SECRET_KEY); never the secret itself"},
    {.element = "pathStyle", .type = SettingType::SWITCH, .defaultNumber = 1,
     .adminName = "the object store's path style", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "the bucket is named in the path (host/bucket/key); off: in the host name (bucket.host/key)"},
    {.element = "verifyTls", .type = SettingType::SWITCH, .defaultNumber = 1,
     .adminName = "the object store's TLS verification", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "an https:// endpoint's certificate must be valid for its name"},
    {.element = "renameMostObjects", .type = SettingType::NUMBER, .defaultNumber = 10000, .minimum = 0,
     .maximum = 100000000, .unit = "objects", .adminName = "the object store's most objects a rename copies",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "a folder's rename copies at most so many objects; 0: any"},
    {.element = "renameMostBytes", .type = SettingType::NUMBER, .defaultNumber = 10LL * 1024 * 1024 * 1024,
     .minimum = 0, .maximum = 1LL << 50, .unit = "bytes", .suffixes = true,
     .adminName = "the object store's most bytes a rename copies", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "a folder's rename copies at most so many bytes; 0: any"},
    {.element = "copyInPartsAbove", .type = SettingType::NUMBER, .defaultNumber = 5LL * 1024 * 1024 * 1024,
     .minimum = 5LL * 1024 * 1024, .maximum = 5LL * 1024 * 1024 * 1024, .unit = "bytes", .suffixes = true,
     .adminName = "the object store's size copied in parts", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "a renamed object larger than this is copied in parts (S3 copies at most 5 GiB at once)"},
    {.element = "kind", .type = SettingType::CHOICE, .defaultText = "s3", .choices = "s3|azure",
     .adminName = "the object store's kind", .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "s3: a bucket of an S3 store; azure: a container of Azure Blob Storage (account and container "
                    "name it, its account key is account_key = in the credentials file or "
                    "ORVA_AZURE_NAME_ACCOUNT_KEY)"},
    {.element = "account", .type = SettingType::TEXT, .check = isAccountOrEmpty,
     .checkText = "3-24 lower-case letters and digits, or \"\"", .adminName = "the object store's account",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the Azure storage account that holds the container (azure only)"},
    {.element = "container", .type = SettingType::TEXT, .check = isContainerOrEmpty,
     .checkText = "3-63 lower-case letters, digits and single hyphens, or \"\"",
     .adminName = "the object store's container", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "the Azure container that holds the accounts' files (azure only)"},
    {.element = "abortInterval", .type = SettingType::NUMBER, .defaultNumber = 3600, .minimum = 60, .maximum = 86400,
     .unit = "seconds", .adminName = "the object store's abort interval", .effect = SettingEffect::AT_ONCE,
     .group = SettingGroup::SITE,
     .description = "how often a node tries again to abort the multipart uploads it left unfinished in the store "
                    "(a kill, the store away); each node aborts its own at its start"},
};
static_assert(std::size(ROWS) == ROW_COUNT);

// The last word of each row's key (object-store.NAME.WORD).
constexpr const char* KEY_WORDS[] = {"endpoint",   "region",     "bucket",
                                     "prefix",     "credentials", "path-style",
                                     "verify-tls", "rename-most-objects", "rename-most-bytes",
                                     "copy-in-parts-above", "kind", "account", "container",
                                     "abort-interval"};
// KEY_WORDS and ROWS are matched by position: word 5, "path-style", becomes the key of row 5,
// pathStyle. The count is all that is checked, so a swapped pair would build and give each setting
// the other's key.
static_assert(std::size(KEY_WORDS) == ROW_COUNT);

// One store's table and the texts it points at.
struct StoreTable {
    std::string name;
    std::string path;
    std::string title;
    std::string siteGroup;
    // False while the store has only been asked for; keep() sets it, and nothing here clears it.
    bool kept = false;
    // The rows' adminKey pointers lead into these strings, so they must not be changed or moved
    // once the table is made. A short string may hold its characters inside the object itself, so
    // even a move of the StoreTable could leave the pointers dangling.
    std::array<std::string, ROW_COUNT> keys;
    std::array<SettingRow, ROW_COUNT> rows;
    SettingsFile file;
};

struct Tables {
    // Guards the map and the kept flags of its tables. It is not recursive: a function that holds
    // it must not call another that takes it, such as keep() or files().
    std::mutex lock;
    // Holds pointers so that each table has a fixed address however the map grows.
    std::map<std::string, std::unique_ptr<StoreTable>> byName;
};

Tables& tables()
{
    // Built at the first call, so the map is ready whenever it is first needed.
    static Tables kept;
    return kept;
}

// Fills the strings first and takes their c_str() afterwards, since a later assignment could move
// the characters. Returning the unique_ptr moves only the pointer, not the table.
std::unique_ptr<StoreTable> made(const std::string& name)
{
    auto table = std::make_unique<StoreTable>();
    table->name = name;
    table->path = "\\cnf\\" + FILE_LEAD + name + FILE_TAIL;
    table->title = "the object store " + name + "'s settings file";
    table->siteGroup = KEY_LEAD + name;
    for (std::size_t i = 0; i < ROW_COUNT; ++i) {
        table->keys[i] = KEY_LEAD + name + "." + KEY_WORDS[i];
        table->rows[i] = ROWS[i];
        table->rows[i].adminKey = table->keys[i].c_str();
    }
    table->file = SettingsFile{.path = table->path.c_str(), .group = "objectStore", .rows = table->rows,
                               .title = table->title.c_str(), .siteGroup = table->siteGroup.c_str()};
    return table;
}

// The store's table, made if need be (the caller holds the lock).
StoreTable& tableOf(Tables& kept, const std::string& name)
{
    // For a new name, operator[] puts in an empty pointer, which the next line fills.
    std::unique_ptr<StoreTable>& table = kept.byName[name];
    if (table == nullptr) table = made(name);
    return *table;
}

}  // namespace

namespace ObjectStoreSettings {

// The name is not checked here and goes into the file's path as it is, so it must have passed
// StorageChoice::isStoreName, as discover() and storeOfKey() see to for theirs.
const SettingsFile& file(const std::string& name)
{
    Tables& kept = tables();
    std::lock_guard<std::mutex> guard(kept.lock);
    return tableOf(kept, name).file;
}

// May be called again for the same store with no further effect. A store stays listed until the
// process ends, even when its file is gone at a later discover().
const SettingsFile& keep(const std::string& name)
{
    Tables& kept = tables();
    std::lock_guard<std::mutex> guard(kept.lock);
    StoreTable& table = tableOf(kept, name);
    table.kept = true;
    return table.file;
}

bool isStoreFile(const SettingsFile& file, std::string* name)
{
    Tables& kept = tables();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (const auto& [storeName, table] : kept.byName)
        if (&table->file == &file) {
            if (name != nullptr) *name = storeName;
            return true;
        }
    return false;
}

bool storeOfKey(const std::string& key, std::string& name)
{
    if (key.compare(0, KEY_LEAD.size(), KEY_LEAD) != 0) return false;
    const std::size_t dot = key.rfind('.');
    // The lead's own dot is at 12 and the lead is 13 long. In "object-store.main" the last dot is
    // that one, so no key word follows a name; in "object-store..endpoint" it is at 13 and the
    // name would be empty. Both are refused.
    if (dot <= KEY_LEAD.size()) return false;
    // Only a store's own key makes one: a typing error names no store.
    const std::string word = key.substr(dot + 1);
    if (std::none_of(std::begin(KEY_WORDS), std::end(KEY_WORDS), [&](const char* known) { return word == known; }))
        return false;
    // In "object-store.main.endpoint" the last dot is at 17, so 4 characters from 13 on give
    // "main". The name is written before it is judged: use it only when the result is true.
    name = key.substr(KEY_LEAD.size(), dot - KEY_LEAD.size());
    return StorageChoice::isStoreName(name);
}

// A snapshot in the map's order, by name. The pointers stay valid, but a store kept later is not
// in a list already returned.
std::vector<const SettingsFile*> files()
{
    Tables& kept = tables();
    std::lock_guard<std::mutex> guard(kept.lock);
    std::vector<const SettingsFile*> listed;
    for (const auto& [name, table] : kept.byName)
        if (table->kept) listed.push_back(&table->file);
    return listed;
}

void discover(const std::string& dataDir)
{
    std::string folder;
    // A folder that cannot be converted or opened adds no store and reports nothing.
    if (!win32::toLinuxPath(dataDir + "\\cnf", folder)) return;
    DIR* scan = ::opendir(folder.c_str());
    if (scan == nullptr) return;
    while (const dirent* entry = ::readdir(scan)) {
        const std::string found = entry->d_name;
        // The length is tested first: without it, a name shorter than ".xml", such as ".", would
        // make the subtraction wrap round and compare() throw. "object-store-.xml" is just 17
        // long, lead and tail with no name between, and is passed over.
        if (found.size() <= FILE_LEAD.size() + FILE_TAIL.size() || found.compare(0, FILE_LEAD.size(), FILE_LEAD) != 0 ||
            found.compare(found.size() - FILE_TAIL.size(), FILE_TAIL.size(), FILE_TAIL) != 0)
            continue;
        const std::string name = found.substr(FILE_LEAD.size(), found.size() - FILE_LEAD.size() - FILE_TAIL.size());
        // keep() takes the lock itself, so it is not held during the scan.
        if (StorageChoice::isStoreName(name)) keep(name);
    }
    ::closedir(scan);
}

// Undoes the siteGroup made() builds: all that follows the lead is the name, with no key word to
// cut off. As in storeOfKey(), the name may have been written even when the result is false.
bool storeOfGroup(const std::string& group, std::string& name)
{
    if (group.compare(0, KEY_LEAD.size(), KEY_LEAD) != 0) return false;
    name = group.substr(KEY_LEAD.size());
    return StorageChoice::isStoreName(name);
}

}  // namespace ObjectStoreSettings
