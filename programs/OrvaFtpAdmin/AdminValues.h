#pragma once
// The command line's side of a row (SettingRow.h, RecordField.h): a word
// taken as the row's value, by its type (on/off, a number with its bounds,
// a Linux path, a folder below the FTP root, a choice, a list, a text) and
// held to the row's check, with the row's messages; a value shown as the
// command line writes it. Entries' options (--dir, --code...) are the rows
// of their fields that carry an admin key.
#include <set>
#include <span>
#include <string>

#include "../OrvaFtpServer/records/RecordField.h"
#include "AdminArguments.h"

// Refused as bad input (status 2) when the row does not take the word.
SettingValue parseValue(const SettingRow& row, const std::string& word);
std::string showValue(const SettingRow& row, const SettingValue& value);

// The options of the fields that carry one.
template <typename Record>
std::set<std::string> fieldOptions(std::span<const RecordField<Record>> fields)
{
    std::set<std::string> options;
    for (const RecordField<Record>& field : fields)
        if (field.row.adminKey != nullptr) options.insert(field.row.adminKey);
    return options;
}

// Whether any field's option was given.
template <typename Record>
bool anyFieldOption(const AdminArguments& arguments, std::span<const RecordField<Record>> fields)
{
    std::string given;
    for (const std::string& option : fieldOptions(fields))
        if (arguments.value(option, given)) return true;
    return false;
}

// The given options' values into the entry's fields.
template <typename Record>
void applyFieldOptions(const AdminArguments& arguments, std::span<const RecordField<Record>> fields, Record& record)
{
    for (const RecordField<Record>& field : fields) {
        std::string word;
        if (field.row.adminKey == nullptr || !arguments.value(field.row.adminKey, word)) continue;
        field.set(record, SettingRows::toFile(field.row, parseValue(field.row, word)));
    }
}
