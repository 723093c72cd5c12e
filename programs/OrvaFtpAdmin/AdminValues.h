#pragma once
// The command line's side of a row (SettingRow.h, RecordField.h): a word
// taken as the row's value and a value shown as the command line writes it
// (AdminWords.h). Entries' options (--dir, --code...) are the rows of their
// fields that carry an admin key.
#include <set>
#include <span>
#include <string>

#include "../OrvaFtpServer/administration/AdminWords.h"
#include "../OrvaFtpServer/records/RecordField.h"

using AdminWords::parseValue;
using AdminWords::showValue;

// The options of the fields that carry one.
template <typename Record>
std::set<std::string> fieldOptions(std::span<const RecordField<Record>> fields)
{
    std::set<std::string> options;
    for (const RecordField<Record>& field : fields)
        if (field.row.adminKey != nullptr) options.insert(field.row.adminKey);
    return options;
}
