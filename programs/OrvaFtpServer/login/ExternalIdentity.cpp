/*
 * Turns a login into a JSON question for a program or URL and its reply into a checked Answer. ask
 * looks in the cache first, under a digest of the question; failing that it builds the text with
 * questionText, sends it through HookAction::ask and hands the output to readAnswer, which leaves
 * the fields of an "allow" to readAllowed. A reply that fails a check becomes UNAVAILABLE with a
 * reason, and its half-read fields are dropped. The cache is the one state shared between threads:
 * its lock is held for the lookup and for the store, not while the source is asked.
 */
#include "ExternalIdentity.h"

#include <openssl/evp.h>

#include <win32/codepage.h>
#include <win32/path.h>

#include <ctime>
#include <time.h>
#include <deque>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "../hooks/HookAction.h"
#include "../records/AccountProtocols.h"
#include "../records/OperationNames.h"
#include "../records/StorageChoice.h"
#include "orva3/storage/ObjectKeys.h"

namespace {

using Answer = ExternalIdentity::Answer;
using Found = AccountDirectory::Answer;

// What an answer may hold: enough for any account's, never a flood.
constexpr std::size_t ANSWER_LIMIT = 65536;
// Counted in bytes of UTF-8, not characters: of letters that take three bytes each, 21 fit.
constexpr std::size_t NAME_LIMIT = 64;
constexpr std::size_t MOST_GROUPS = 1000;
const char* const KIND = "identity";

// A new Answer starts as UNAVAILABLE, so the reason is all there is to set.
Answer unavailable(const std::string& reason)
{
    Answer answer;
    answer.reason = reason;
    return answer;
}

// A name an account may have: 1 to NAME_LIMIT bytes of UTF-8 the system's
// text takes, no control character, none of the characters a path or the
// records give a meaning, no blank at either end.
bool isAccountName(const std::string& name)
{
    if (name.empty() || name.size() > NAME_LIMIT || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        // A plain char may be signed: without the cast a byte of 0x80 or more could be negative,
        // fall below 0x20 and make names outside ASCII fail.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
        if (std::string("/\\:*?\"<>|%").find(c) != std::string::npos) return false;
    }
    std::string system;
    // The converted text is thrown away, the verdict is what counts: the login code converts the
    // name with the same function later and gets an empty one where this fails.
    return win32::cp932::fromUtf8Reversible(name, system);
}

// A folder below the FTP root: absolute, names joined by "/", none of them
// "." or "..", no backslash or control character, not the root itself.
bool isFolderBelowRoot(const std::string& folder)
{
    if (folder.empty() || folder.front() != '/') return false;
    bool named = false;
    std::size_t start = 1;
    // The bound is <= so that a start just past the last "/" still gives one empty part, which is
    // harmless. "/a/" gives "a" and "", and passes; "/" gives "" alone, so named stays false and
    // the root is refused.
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        const std::string part = folder.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (!part.empty()) named = true;
        start = end + 1;
    }
    for (char c : folder) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    std::string system;
    return named && win32::cp932::fromUtf8Reversible(folder, system);
}

// Takes a string as a folder, an object as a store and prefix. It writes into answer before
// checking, so after false the answer must not be used; readAnswer drops it.
bool readHome(const nlohmann::json& home, Answer& answer, std::string& why)
{
    if (home.is_string()) {
        answer.folder = home.get<std::string>();
        if (isFolderBelowRoot(answer.folder)) return true;
        why = "its home is no folder below the FTP root";
        return false;
    }
    if (!home.is_object() || !home.contains("store") || !home["store"].is_string() || !home.contains("prefix") ||
        !home["prefix"].is_string()) {
        why = "its home is neither a folder nor a store and a prefix";
        return false;
    }
    // The text is put together as the records write a store, so that their own reader judges it:
    // store "s" and prefix "a/b" are read as "object:s/a/b" and kept as "a/b/". A prefix that
    // normalises to nothing would be the store's top and is refused.
    answer.store = home["store"].get<std::string>();
    const std::string given = home["prefix"].get<std::string>();
    StorageChoice::Object object;
    std::string normal;
    // readObject refuses ".", ".." and backslashes among the prefix's names.
    if (!StorageChoice::isStoreName(answer.store) ||
        !StorageChoice::readObject("object:" + answer.store + "/" + given, object) ||
        !orva3::storage::ObjectKeys::normalPrefix(object.prefix, normal) || normal.empty()) {
        why = "its home's store or prefix is not one the server takes";
        return false;
    }
    answer.prefix = normal;
    return true;
}

// One item that is no string fails the whole list, with the strings before it already in items.
// The limit is on the number of items, not on their length.
bool readStrings(const nlohmann::json& list, std::vector<std::string>& items)
{
    if (!list.is_array() || list.size() > MOST_GROUPS) return false;
    for (const nlohmann::json& item : list) {
        if (!item.is_string()) return false;
        items.push_back(item.get<std::string>());
    }
    return true;
}

// Checks the fields of an "allow" one after another and stops at the first bad one, with why
// saying which. Fields the reply leaves out keep the Answer's defaults, and the has* flags tell
// the account code that a value was given, so that a given 0 differs from none.
bool readAllowed(const nlohmann::json& json, bool amendment, Answer& answer, std::string& why)
{
    if (json.contains("name") && !amendment) {
        if (!json["name"].is_string() || !isAccountName(json["name"].get<std::string>())) {
            why = "its name is not one an account may have";
            return false;
        }
        answer.name = json["name"].get<std::string>();
    }
    // An amendment leaves the account's own home where it names none.
    if ((!amendment || json.contains("home")) && (!json.contains("home") || !readHome(json["home"], answer, why))) {
        // An empty why means that readHome was never called, as it sets a reason whenever it
        // fails; its own reason must not be overwritten.
        if (why.empty()) why = "it names no home";
        return false;
    }
    if (json.contains("disabled")) {
        if (!json["disabled"].is_boolean()) {
            why = "its disabled is not true or false";
            return false;
        }
        answer.disabled = json["disabled"].get<bool>();
    }
    if (json.contains("deny")) {
        std::vector<std::string> names;
        std::string text;
        if (readStrings(json["deny"], names))
            for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
        answer.hasDenied = true;
        // The English names are ASCII: the system's text as they stand.
        if (names.empty() && json["deny"].is_array()) {
            answer.denied = 0;
        } else if (text.empty() || !OperationNames::parse(text, answer.denied)) {
            why = "its deny names no operations";
            return false;
        }
    }
    if (json.contains("quota")) {
        const nlohmann::json& quota = json["quota"];
        // A count that is left out passes and keeps its 0; a negative one, one above most, or a
        // number such as 1.5 fails. As hasQuota covers both counts, {"bytes": 1000} also puts 0 in
        // place of the account's number of files.
        const auto count = [&quota](const char* key, long long most, long long& value) {
            if (!quota.contains(key)) return true;
            if (!quota[key].is_number_integer() || quota[key].get<long long>() < 0 || quota[key].get<long long>() > most)
                return false;
            value = quota[key].get<long long>();
            return true;
        };
        // Read as a long long first, as count needs; the limit of 1 << 30 is what lets the value
        // fit the int it is cast to below.
        long long files = 0;
        if (!quota.is_object() || !count("bytes", 1LL << 60, answer.quotaBytes) || !count("files", 1 << 30, files)) {
            why = "its quota is not two counts";
            return false;
        }
        answer.quotaFiles = static_cast<int>(files);
        answer.hasQuota = true;
    }
    if (json.contains("groups") && !readStrings(json["groups"], answer.groups)) {
        why = "its groups are not a list of names";
        return false;
    }
    if (json.contains("protocols")) {
        std::vector<std::string> names;
        if (!readStrings(json["protocols"], names)) {
            why = "its protocols are not a list of names";
            return false;
        }
        for (const std::string& name : names) {
            if (!AccountProtocols::isName(name)) {
                why = "its protocols name one the server does not know";
                return false;
            }
            // Joined with commas into the form the account's limits take: ["ftp", "sftp"] becomes
            // "ftp,sftp". Names are checked first, so no unknown one gets into the field.
            answer.protocols += (answer.protocols.empty() ? "" : ",") + name;
        }
        answer.hasProtocols = true;
        // No protocol at all is none, not every one (an account's empty
        // field's meaning).
        if (names.empty()) {
            why = "it allows no protocol";
            return false;
        }
    }
    return true;
}

// Two lower-case digits a byte, the high half first: 0xa7 gives "a7".
std::string hexOf(const unsigned char* bytes, unsigned int length)
{
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 15];
    }
    return text;
}

// The cache's key: a digest of the question's parts and of the source
// asked, so that no secret is kept in the clear.
std::string keyOf(const DataLdap& settings, const ExternalIdentity::Question& question)
{
    // The length before each part keeps different questions apart: "ab" and "c" give "2:ab1:c",
    // "a" and "bc" give "1:a2:bc", where bare joining would make both "abc". amend is among the
    // parts, so an answer to an amendment is not served to an ordinary login. Port, time and nonce
    // are left out: the last two differ at every asking and would keep the cache from ever
    // matching.
    std::string material;
    for (const std::string& part :
         {settings.getExternalProgram(), settings.getExternalUrl(), question.user, question.password,
          question.fingerprint, question.protocol, question.address, question.amend}) {
        material += std::to_string(part.size()) + ":" + part;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr);
    return hexOf(digest, length);
}

// Seconds of the monotonic clock (<chrono> does not build with the
// system's execution character set).
long long nowSeconds()
{
    // A clock that setting the system's time does not move, so such a change neither prolongs nor
    // ends a kept answer's life.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec);
}

// answers and order must hold the same keys, each once in order; code that changes one changes the
// other under the same lock. An answer past its time stays until it is replaced or pushed out.
struct Cache {
    struct Kept {
        Answer answer;
        long long until = 0;  // nowSeconds()
    };
    std::mutex lock;
    std::map<std::string, Kept> answers;
    std::deque<std::string> order;  // oldest first
};

// Made at the first call, which the language guards against several threads at once.
Cache& cache()
{
    static Cache kept;
    return kept;
}

// A path of the records' form as the disk's ("" stays "").
std::string linuxPath(const std::string& recordPath)
{
    std::string path;
    // A path that cannot be converted comes back empty just as an unset one does; a caller that
    // must tell them apart has to look at the setting too.
    if (recordPath.empty() || !win32::toLinuxPath(recordPath, path)) return std::string();
    return path;
}

}  // namespace

namespace ExternalIdentity {

bool isSet(const DataLdap& settings)
{
    return settings.isExternalSet();
}

std::string questionText(const Question& question, long long time, const std::string& nonce)
{
    nlohmann::json secret;
    // The fingerprint alone decides the kind: with one set, a password in the question is not
    // sent.
    if (question.fingerprint.empty()) {
        secret["type"] = "password";
        // The server proved an amendment's password itself: it is the
        // account's, never the source's to see.
        if (question.amend.empty()) secret["password"] = question.password;
    } else {
        secret["type"] = "publickey";
        secret["fingerprint"] = question.fingerprint;
    }
    const nlohmann::json body = {{"version", 1},        {"user", question.user},       {"secret", secret},
                                 {"protocol", question.protocol}, {"address", question.address},
                                 {"port", question.port}, {"time", time},          {"nonce", nonce}};
    if (question.amend.empty()) return HookAction::textOf(body);
    // "account" is added for an amendment alone, so its presence tells the source which of the two
    // questions it got.
    nlohmann::json amendment = body;
    amendment["account"] = question.amend;
    return HookAction::textOf(amendment);
}

Answer readAnswer(const std::string& text, const std::string& user, bool amendment)
{
    // With false as the last argument a parse error throws nothing but gives a discarded value;
    // that is no object, so the test below catches it along with arrays and bare values.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("result") || !json["result"].is_string())
        return unavailable("its answer is not JSON with a result");
    const std::string result = json["result"].get<std::string>();
    Answer answer;
    // Set before the result is looked at, so that a "deny" carries the name asked for too; an
    // "allow" may replace it with its own.
    answer.name = user;
    if (result == "deny") {
        answer.answer = Found::WRONG_SECRET;
        return answer;
    }
    if (result == "unknown") {
        answer.answer = Found::NOT_FOUND;
        return answer;
    }
    if (result != "allow") return unavailable("its answer's result is none of allow, deny and unknown");
    std::string why;
    if (!readAllowed(json, amendment, answer, why)) return unavailable("its answer is refused: " + why);
    answer.answer = Found::FOUND;
    return answer;
}

Answer ask(const DataLdap& settings, const Question& question)
{
    const std::string key = keyOf(settings, question);
    const int lifetime = settings.getExternalCacheSeconds();
    const int bound = settings.getExternalCacheEntries();
    Cache& kept = cache();
    // Either setting at 0 or below turns the cache off, for reading here and for storing at the
    // end.
    if (lifetime > 0 && bound > 0) {
        std::lock_guard<std::mutex> guard(kept.lock);
        const auto found = kept.answers.find(key);
        if (found != kept.answers.end() && found->second.until > nowSeconds())
            return found->second.answer;
    }

    Hook source;
    source.command = linuxPath(settings.getExternalProgram());
    // The program goes before the URL, which is taken when no program path came out.
    if (source.command.empty()) source.url = settings.getExternalUrl();
    source.timeoutSeconds = settings.getExternalTimeout();
    source.secretFile = linuxPath(settings.getExternalSecretFile());
    source.caFile = linuxPath(settings.getExternalCaFile());
    // Without this the source would be asked as though no secret file were set.
    if (!settings.getExternalSecretFile().empty() && source.secretFile.empty())
        return unavailable("the secret file's path is not one of the disk");
    if (source.command.empty() && source.url.empty()) return unavailable("no program or URL is set");

    const std::string body = questionText(question, static_cast<long long>(std::time(nullptr)),
                                          HookAction::newEventId());
    const HookAction::Outcome outcome = HookAction::ask(source, KIND, body, ANSWER_LIMIT);
    if (outcome.result != HookAction::Result::OK)
        return unavailable((source.command.empty() ? "the URL: " : "the program: ") + outcome.detail);
    const Answer answer = readAnswer(outcome.output, question.user, !question.amend.empty());
    // No answer is not kept, so the next login asks again; a "deny" or "unknown" is kept like an
    // "allow".
    if (answer.answer == Found::UNAVAILABLE || lifetime <= 0 || bound <= 0) return answer;

    std::lock_guard<std::mutex> guard(kept.lock);
    // Another thread may have stored the same question meanwhile, or an outdated answer may still
    // be there. The key then keeps its old place: a second entry in order would later erase the
    // newer answer too early.
    if (kept.answers.find(key) == kept.answers.end()) kept.order.push_back(key);
    kept.answers[key] = {answer, nowSeconds() + lifetime};
    // A loop, as the setting may have been lowered since the last store: with 100 kept and a bound
    // of 10, a new answer drops 91.
    while (kept.order.size() > static_cast<std::size_t>(bound)) {
        kept.answers.erase(kept.order.front());
        kept.order.pop_front();
    }
    return answer;
}

void forget()
{
    Cache& kept = cache();
    std::lock_guard<std::mutex> guard(kept.lock);
    // Both go together: keys left in order would count against the bound with no answers behind
    // them.
    kept.answers.clear();
    kept.order.clear();
}

}  // namespace ExternalIdentity
