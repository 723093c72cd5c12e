/*
 * Turns the records of an installation into the JSON of a backup and back, one writer and one
 * reader for each kind. Writers put texts in UTF-8 and secrets in wrapped form; readers undo both
 * and refuse, by the kind's name, a member that is missing or of the wrong type. Accounts, groups
 * and rules share the table-driven fieldsOf and fieldsInto, and hooks go through settings and
 * settingsInto. Bans, shares and admins are spelled out member by member, so a new member there
 * needs a line in both directions. Nothing is saved here: the readers fill lists or a record that
 * the caller then applies.
 */
#include "BackupRecords.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <span>

#include <win32/codepage.h>

#include "../hooks/HookFields.h"
#include "../records/AccountFields.h"
#include "../records/FailureFields.h"
#include "../records/GroupFields.h"
#include "../records/RecordField.h"
#include "AdminError.h"
#include "orva3/type/Password.h"

namespace {

using nlohmann::json;

// Where a setting's text named the data folder the backup was made of.
const char* const IN_DATA_DIR = "{DATA}\\";

// The fields whose text is a secret (wrapped) or already a stored form
// (a password, kept as it is and wrapped as such).
bool isSecretField(const std::string& element)
{
    return element == "totpSecret";
}

bool isStoredField(const std::string& element)
{
    return element == "password";
}

// Does not return, and the readers count on it: the line after each check uses the value as if the
// check had passed.
[[noreturn]] void refuseMember(const std::string& what)
{
    refuseAdmin(AdminRefusal::INPUT, "the backup's " + what + " does not read");
}

// The result is a reference into object, so the document has to outlive it. A value that is no
// object is refused just as a missing member is.
const json& member(const json& object, const char* name, const std::string& what)
{
    if (!object.is_object() || !object.contains(name)) refuseMember(what);
    return object.at(name);
}

std::string textMember(const json& object, const char* name, const std::string& what)
{
    const json& value = member(object, name, what);
    if (!value.is_string()) refuseMember(what + " " + name);
    return value.get<std::string>();
}

// A fraction is refused even when it is whole: 5 passes, 5.0 does not.
long long numberMember(const json& object, const char* name, const std::string& what)
{
    const json& value = member(object, name, what);
    if (!value.is_number_integer()) refuseMember(what + " " + name);
    return value.get<long long>();
}

const json& arrayOf(const json& value, const std::string& what)
{
    if (!value.is_array()) refuseMember(what);
    return value;
}

// Two lower-case digits for each byte, so the bytes 83 41 give "8341". The loop variable is
// unsigned because a plain char of 83 could be widened to ffffff83, and the three-byte buffer
// would then keep "ff".
std::string hex(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        text += two;
    }
    return text;
}

// Reads pairs of digits, so an odd length is refused before the loop: "8341" gives the bytes 83
// and 41, and empty text gives no bytes.
std::string unhex(const std::string& text, const std::string& what)
{
    if (text.size() % 2 != 0) refuseMember(what);
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        unsigned value = 0;
        if (std::sscanf(text.substr(at, 2).c_str(), "%2x", &value) != 1) refuseMember(what);
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Picks one of three forms by the element's name. A password is already in its stored form and is
// put in the object without encoding, since wrap would encode it a second time; fieldsInto sets it
// back the same way, without decoding.
template <typename Record>
json fieldsOf(std::span<const RecordField<Record>> fields, const Record& record)
{
    json object = json::object();
    for (const RecordField<Record>& field : fields) {
        const std::string element = field.row.element;
        const std::string text = field.get(record);
        if (isStoredField(element))
            object[element] = BackupRecords::wrapped(text);
        else if (isSecretField(element))
            object[element] = BackupRecords::wrap(text);
        else
            object[element] = BackupRecords::textOf(text);
    }
    return object;
}

// Goes by the members of the object, not by the table: a field the backup lacks keeps the value
// record came with.
template <typename Record>
void fieldsInto(std::span<const RecordField<Record>> fields, const json& object, Record& record,
                const std::string& what)
{
    if (!object.is_object()) refuseMember(what);
    for (const auto& [element, value] : object.items()) {
        const RecordField<Record>* field = RecordFields::find(fields, element);
        // A field of a newer program of the same format: left out here.
        if (field == nullptr) continue;
        std::string text;
        // Bare text passes for a password when it is empty, meaning none. Any other bare text is
        // refused, so a password in the clear cannot end up where a stored form is expected.
        if (isStoredField(element)) {
            if (value.is_object() && value.contains("wrapped") && value["wrapped"].is_string())
                text = value["wrapped"].template get<std::string>();
            else if (!value.is_string() || !value.template get<std::string>().empty())
                refuseMember(what + " " + element);
        } else if (isSecretField(element)) {
            if (!BackupRecords::unwrap(value, text)) refuseMember(what + " " + element);
        } else {
            text = BackupRecords::recordText(value, what + " " + element);
        }
        field->set(record, text);
    }
}

}  // namespace

namespace BackupRecords {

json wrap(const std::string& plain)
{
    // Empty text stays a bare "" because unwrap takes a wrapped value that decodes to nothing as a
    // failure. Wrapping it would make a record without a secret unreadable.
    if (plain.empty()) return "";
    orva3::type::Password password;
    password.encode(plain);
    return wrapped(password.getStored());
}

json wrapped(const std::string& stored)
{
    if (stored.empty()) return "";
    // The doubled braces matter: the JSON library reads a list of name and value pairs as an
    // object, here with the single member "wrapped".
    return {{"wrapped", stored}};
}

// False means the value cannot be used, true with an empty plain means there was no secret. Bare
// text that is not empty is false too, so a secret written in the clear is not taken.
bool unwrap(const json& value, std::string& plain)
{
    plain.clear();
    if (value.is_string()) return value.get<std::string>().empty();
    if (!value.is_object() || !value.contains("wrapped") || !value["wrapped"].is_string()) return false;
    orva3::type::Password password;
    password.setStored(value["wrapped"].get<std::string>());
    plain = password.decode();
    return !plain.empty();
}

// Bytes that do not convert to UTF-8 are kept as {"sjis": hex}. They could not go in as they are:
// the JSON library by default throws when it writes out a string that is not valid UTF-8.
json textOf(const std::string& sjis)
{
    std::string utf8;
    if (win32::cp932::toUtf8(sjis, utf8)) return utf8;
    return {{"sjis", hex(sjis)}};
}

std::string recordText(const json& value, const std::string& what)
{
    // The hex form gives its bytes back with no conversion, which is how text that textOf could
    // not convert returns unchanged.
    if (value.is_object() && value.contains("sjis") && value["sjis"].is_string())
        return unhex(value["sjis"].get<std::string>(), what);
    if (!value.is_string()) refuseMember(what);
    std::string sjis;
    if (!win32::cp932::fromUtf8Reversible(value.get<std::string>(), sjis))
        refuseAdmin(AdminRefusal::INPUT, "the backup's " + what + " holds a character that Shift_JIS has not");
    return sjis;
}

// Groups are held as DataAccount too, so the flag only chooses the table of fields. It must be the
// same flag in accountsFrom, or fields would be looked up in the wrong table.
json accounts(const DataAccountList& list, bool groups)
{
    const std::span<const RecordField<DataAccount>> fields = groups ? GroupFields::all() : AccountFields::all();
    json records = json::array();
    for (const DataAccount& account : list.getList())
        records.push_back({{"id", account.getId()}, {"fields", fieldsOf(fields, account)}});
    return {{"maxId", list.getMaxId()}, {"records", records}};
}

DataAccountList accountsFrom(const json& value, bool groups)
{
    const std::string what = groups ? "groups" : "accounts";
    const std::span<const RecordField<DataAccount>> fields = groups ? GroupFields::all() : AccountFields::all();
    DataAccountList list;
    for (const json& record : arrayOf(member(value, "records", what), what)) {
        DataAccount account;
        account.setId(static_cast<int>(numberMember(record, "id", what)));
        fieldsInto(fields, member(record, "fields", what), account, what);
        // addLoaded has to report exactly one record added; any other result refuses the whole
        // backup, as does a number below 1.
        if (account.getId() < 1 || list.addLoaded(account) != 1)
            refuseAdmin(AdminRefusal::INPUT, "the backup's " + what + " hold a name or a number twice");
    }
    list.setMaxId(static_cast<int>(numberMember(value, "maxId", what)));
    return list;
}

// Names, sorted and without repeats, the fields that fieldsInto passes over in silence. Badly
// formed parts are skipped here, as refusing them is left to the readers. Kinds other than
// accounts, groups and rules give an empty list.
std::vector<std::string> unknownFields(const std::string& kind, const json& value)
{
    std::set<std::string> unknown;
    // Generic over its argument because the account tables and the rule table hold fields of
    // different record types.
    const auto collect = [&](auto fields) {
        if (!value.is_object() || !value.contains("records") || !value["records"].is_array()) return;
        for (const json& record : value["records"]) {
            if (!record.is_object() || !record.contains("fields") || !record["fields"].is_object()) continue;
            for (const auto& [element, ignored] : record["fields"].items())
                if (RecordFields::find(fields, element) == nullptr) unknown.insert(element);
        }
    };
    if (kind == "accounts") collect(AccountFields::all());
    if (kind == "groups") collect(GroupFields::all());
    if (kind == "rules") collect(FailureFields::all());
    return {unknown.begin(), unknown.end()};
}

json rules(const DataFailureList& list)
{
    json records = json::array();
    for (const DataFailure& rule : list.getList())
        records.push_back({{"id", rule.getId()}, {"fields", fieldsOf(FailureFields::all(), rule)}});
    return {{"maxId", list.getMaxId()}, {"records", records}};
}

DataFailureList rulesFrom(const json& value)
{
    DataFailureList list;
    for (const json& record : arrayOf(member(value, "records", "rules"), "rules")) {
        DataFailure rule;
        rule.setId(static_cast<int>(numberMember(record, "id", "rules")));
        fieldsInto(FailureFields::all(), member(record, "fields", "rules"), rule, "rules");
        // The result of findById is used without asking whether there was a match, so a hit is
        // told by its number being the one looked for.
        if (rule.getId() < 1 || list.findById(rule.getId()).getId() == rule.getId())
            refuseAdmin(AdminRefusal::INPUT, "the backup's rules hold a number twice");
        list.append(rule);
    }
    list.setMaxId(static_cast<int>(numberMember(value, "maxId", "rules")));
    return list;
}

json hooks(const std::vector<SettingsRecord>& list)
{
    json records = json::array();
    for (const SettingsRecord& hook : list) {
        // An empty data folder turns the folder replacement off: paths in a hook are written
        // exactly as they stand.
        json fields = settings(hook, std::string());
        // The version counts edits of this one installation, so it is taken out again after
        // settings has written every row.
        fields.erase(HookFields::table().rows[HookFields::VERSION].element);
        records.push_back(fields);
    }
    return records;
}

std::vector<SettingsRecord> hooksFrom(const json& value)
{
    std::vector<SettingsRecord> list;
    for (const json& fields : arrayOf(value, "hooks")) {
        SettingsRecord hook(HookFields::table());
        settingsInto(fields, hook, std::string(), false);
        list.push_back(hook);
    }
    return list;
}

json bans(const std::vector<Ban>& list)
{
    json records = json::array();
    for (const Ban& ban : list)
        records.push_back({{"address", ban.address},
                           {"since", ban.since},
                           {"until", ban.until},
                           {"repeat", ban.repeat},
                           {"score", ban.score},
                           {"causes", textOf(ban.causes)}});
    return records;
}

// Only address and until are required; a member left out of the others keeps the value a new Ban
// starts with. The address is read first, which also refuses a record that is no object before
// contains is asked.
std::vector<Ban> bansFrom(const json& value)
{
    std::vector<Ban> list;
    for (const json& record : arrayOf(value, "bans")) {
        Ban ban;
        ban.address = textMember(record, "address", "bans");
        ban.until = numberMember(record, "until", "bans");
        if (record.contains("since")) ban.since = numberMember(record, "since", "bans");
        if (record.contains("repeat")) ban.repeat = static_cast<int>(numberMember(record, "repeat", "bans"));
        if (record.contains("score")) ban.score = static_cast<int>(numberMember(record, "score", "bans"));
        if (record.contains("causes")) ban.causes = recordText(record["causes"], "bans causes");
        list.push_back(ban);
    }
    return list;
}

// The token is wrapped, while the password's hash goes in as it is. Account and madeBy pass
// through textOf and must be read with recordText; path and addresses are written and read as
// plain JSON strings.
json shares(const std::vector<Share>& list)
{
    json records = json::array();
    for (const Share& share : list)
        records.push_back({{"id", share.id},
                           {"token", wrap(share.token)},
                           {"account", textOf(share.account)},
                           {"path", share.path},
                           {"kind", Share::kindName(share.kind)},
                           {"folder", share.folder},
                           {"created", share.created},
                           {"expires", share.expires},
                           {"passwordHash", share.passwordHash},
                           {"limit", share.limit},
                           {"uses", share.uses},
                           {"addresses", share.addresses},
                           {"madeBy", textOf(share.madeBy)}});
    return records;
}

std::vector<Share> sharesFrom(const json& value)
{
    std::vector<Share> list;
    for (const json& record : arrayOf(value, "shares")) {
        Share share;
        share.id = textMember(record, "id", "shares");
        // unwrap accepts "" as no secret, so the token is tested for emptiness as well: a share
        // without one is refused.
        if (!unwrap(member(record, "token", "shares"), share.token) || share.token.empty())
            refuseMember("shares token");
        share.account = recordText(member(record, "account", "shares"), "shares account");
        share.path = textMember(record, "path", "shares");
        const std::string kind = textMember(record, "kind", "shares");
        // Checked before the choice below, which would turn any word other than "drop" into READ.
        if (kind != "read" && kind != "drop") refuseMember("shares kind");
        share.kind = kind == "drop" ? Share::Kind::DROP : Share::Kind::READ;
        const json& folder = member(record, "folder", "shares");
        if (!folder.is_boolean()) refuseMember("shares folder");
        share.folder = folder.get<bool>();
        share.created = numberMember(record, "created", "shares");
        share.expires = numberMember(record, "expires", "shares");
        share.passwordHash = textMember(record, "passwordHash", "shares");
        share.limit = numberMember(record, "limit", "shares");
        share.uses = numberMember(record, "uses", "shares");
        share.addresses = textMember(record, "addresses", "shares");
        share.madeBy = recordText(member(record, "madeBy", "shares"), "shares madeBy");
        list.push_back(share);
    }
    return list;
}

json admins(const std::vector<ConsoleAdmins::Admin>& list)
{
    json records = json::array();
    for (const ConsoleAdmins::Admin& admin : list)
        records.push_back({{"name", admin.name},
                           {"hash", admin.hash},
                           {"totpSecret", wrap(admin.secret)},
                           {"mark", admin.mark},
                           {"recovery", admin.recovery},
                           {"role", admin.role},
                           {"permissions", admin.permissions},
                           {"enabled", admin.enabled}});
    return records;
}

std::vector<ConsoleAdmins::Admin> adminsFrom(const json& value)
{
    std::vector<ConsoleAdmins::Admin> list;
    for (const json& record : arrayOf(value, "admins")) {
        ConsoleAdmins::Admin admin;
        admin.name = textMember(record, "name", "admins");
        admin.hash = textMember(record, "hash", "admins");
        // Unlike a share's token, an empty secret is accepted here: it stands for an admin without
        // one.
        if (!unwrap(member(record, "totpSecret", "admins"), admin.secret)) refuseMember("admins totpSecret");
        admin.mark = textMember(record, "mark", "admins");
        admin.role = textMember(record, "role", "admins");
        const json& enabled = member(record, "enabled", "admins");
        if (!enabled.is_boolean()) refuseMember("admins enabled");
        admin.enabled = enabled.get<bool>();
        // Both members are arrays of strings and take the same checks; the name then decides which
        // list receives the item. It is made a std::string because comparing the bare pointer
        // would compare addresses.
        for (const char* name : {"recovery", "permissions"})
            for (const json& item : arrayOf(member(record, name, "admins"), "admins " + std::string(name))) {
                if (!item.is_string()) refuseMember("admins " + std::string(name));
                (std::string(name) == "recovery" ? admin.recovery : admin.permissions).push_back(item.get<std::string>());
            }
        list.push_back(admin);
    }
    return list;
}

json settings(const SettingsRecord& record, const std::string& dataDir)
{
    json object = json::object();
    const SettingsFile& file = record.getFile();
    // The closing backslash keeps a neighbour from matching: with the data folder D:\srv,
    // D:\srv2\a.pem is left alone.
    const std::string folder = dataDir + "\\";
    for (std::size_t row = 0; row < file.rows.size(); ++row) {
        std::string text = SettingRows::toFile(file.rows[row], record.get(static_cast<int>(row)));
        // A file of this data folder (a certificate, a host key) is the
        // same file of the data folder it is restored into.
        if (dataDir.empty() || text.find(folder) == std::string::npos) {
            object[file.rows[row].element] = textOf(text);
            continue;
        }
        // With the data folder D:\srv, D:\srv\a.pem becomes {DATA}\a.pem. Every occurrence is
        // replaced, and the search goes on behind the marker just put in.
        for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + std::strlen(IN_DATA_DIR)))
            text.replace(at, folder.size(), IN_DATA_DIR);
        object[file.rows[row].element] = {{"inDataDir", textOf(text)}};
    }
    return object;
}

// Changes the caller's record in place: a setting the backup lacks keeps its present value, and a
// refusal midway leaves the rows before it already set.
void settingsInto(const json& value, SettingsRecord& record, const std::string& dataDir, bool keyedOnly)
{
    const SettingsFile& file = record.getFile();
    if (!value.is_object()) refuseMember(std::string("settings of ") + file.group);
    for (const auto& [element, given] : value.items()) {
        const int row = file.rowOfElement(element);
        if (row < 0) continue;
        const SettingRow& setting = file.rows[static_cast<std::size_t>(row)];
        // With keyedOnly, rows that have no adminKey keep what the record holds, whatever the
        // backup says of them.
        if (keyedOnly && setting.adminKey == nullptr) continue;
        const std::string what = std::string(file.group) + " " + element;
        std::string text;
        if (given.is_object() && given.contains("inDataDir")) {
            text = recordText(given["inDataDir"], what);
            const std::string marker = IN_DATA_DIR;
            // The reverse of the replacement in settings, with the folder given now: {DATA}\a.pem
            // restored into E:\ftp becomes E:\ftp\a.pem.
            for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
                text.replace(at, marker.size(), dataDir + "\\");
        } else {
            text = recordText(given, what);
        }
        record.set(row, SettingRows::fromFile(setting, text));
    }
}

// Copies the value with each {"wrapped": ...} at any depth replaced by {"plain": text}, so the
// result holds secrets in the clear and is not a form the readers take.
json plain(const json& value)
{
    // Only an object with "wrapped" as its sole member counts as a secret; one with further
    // members is copied member by member.
    if (value.is_object() && value.size() == 1 && value.contains("wrapped")) {
        std::string text;
        // The result is not looked at: a value that does not unwrap becomes an empty "plain".
        unwrap(value, text);
        return {{"plain", text}};
    }
    if (value.is_object()) {
        json copy = json::object();
        for (const auto& [key, item] : value.items()) copy[key] = plain(item);
        return copy;
    }
    if (value.is_array()) {
        json copy = json::array();
        for (const json& item : value) copy.push_back(plain(item));
        return copy;
    }
    return value;
}

}  // namespace BackupRecords
