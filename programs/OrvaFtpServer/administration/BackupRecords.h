#pragma once
// The records of a backup (Backup.h) as JSON and back, kind by kind: the
// fields of each record's table by their elements, texts from Shift_JIS to
// UTF-8 (a text without a UTF-8 form as {"sjis": HEX}), secrets wrapped.
// Reading refuses (INPUT) a member that is not of its kind.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../defender/BanStore.h"
#include "../records/DataAccountList.h"
#include "../records/DataFailureList.h"
#include "../records/SettingsRecord.h"
#include "../records/ShareList.h"
#include "ConsoleAdmins.h"

namespace BackupRecords {

// A secret in the installation's stored form, {"wrapped": STORED}; the
// empty text stays "" (no secret). unwrap answers the plain text, and
// false when the stored form does not decode under this installation's key.
nlohmann::json wrap(const std::string& plain);
bool unwrap(const nlohmann::json& value, std::string& plain);
// The same for a value already in its stored form (a stored password).
nlohmann::json wrapped(const std::string& stored);

// A record's text (Shift_JIS) as JSON, and back.
nlohmann::json textOf(const std::string& sjis);
std::string recordText(const nlohmann::json& value, const std::string& what);

// groups: the group table's fields (GroupFields.h), else the account's.
nlohmann::json accounts(const DataAccountList& list, bool groups);
DataAccountList accountsFrom(const nlohmann::json& value, bool groups);
// The fields the records of a kind (accounts, groups, rules) hold that
// this program's tables do not know, each named once, sorted: a newer
// program's of the same format. Reading leaves them out; a restore warns.
std::vector<std::string> unknownFields(const std::string& kind, const nlohmann::json& value);
nlohmann::json rules(const DataFailureList& list);
DataFailureList rulesFrom(const nlohmann::json& value);
// Hooks without their versions.
nlohmann::json hooks(const std::vector<SettingsRecord>& list);
std::vector<SettingsRecord> hooksFrom(const nlohmann::json& value);
nlohmann::json bans(const std::vector<Ban>& list);
std::vector<Ban> bansFrom(const nlohmann::json& value);
nlohmann::json shares(const std::vector<Share>& list);
std::vector<Share> sharesFrom(const nlohmann::json& value);
nlohmann::json admins(const std::vector<ConsoleAdmins::Admin>& list);
std::vector<ConsoleAdmins::Admin> adminsFrom(const nlohmann::json& value);
// One settings file's rows by element, a path below the data folder
// (Win32 form) as {"inDataDir": "{DATA}\\cnf\\..."}; and a record of the
// file from them, such a path put below dataDir (a row the document leaves
// out keeps the record's value; keyedOnly: so does every row without an
// admin key, the installation's own folders among them).
nlohmann::json settings(const SettingsRecord& record, const std::string& dataDir);
void settingsInto(const nlohmann::json& value, SettingsRecord& record, const std::string& dataDir, bool keyedOnly);

// A record's JSON with every wrapped secret in the clear, for comparing
// two records in memory only (never written anywhere).
nlohmann::json plain(const nlohmann::json& value);

}  // namespace BackupRecords
