#pragma once
// The check of an entry of a list (an account, a failure rule) that an
// editor gives whole, as the settings window's Apply does: every field it
// changed is held to its row (RecordField.h), the check the account and
// rule dialogs and the command line's options make. A field it left as it
// was is not looked at again: what the lists held before stays theirs.
#include <span>
#include <string>

#include "../records/RecordField.h"
#include "AdminError.h"
#include "AdminWords.h"

namespace EntryChecks {

// The field's name in a refusal, as the API's JSON names its member: its
// option's word ("download_limit" of "--download-limit"), else its element.
inline std::string fieldName(const SettingRow& row)
{
    if (row.adminKey == nullptr) return row.element;
    std::string key = std::string(row.adminKey).substr(2);
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

// Refuses (INPUT, naming the field) the first changed field its row does
// not take; before: the entry as the list held it, null for a new one.
// skip: the element of a field the caller checks itself ("": none).
template <typename Record>
void changedFields(std::span<const RecordField<Record>> fields, const Record& entry, const Record* before,
                   const std::string& skip = {})
{
    for (const RecordField<Record>& field : fields) {
        if (skip == field.row.element) continue;
        const std::string text = field.get(entry);
        if (before != nullptr && field.get(*before) == text) continue;
        if (SettingRows::accepts(field.row, SettingRows::fromFile(field.row, text))) continue;
        refuseAdmin(AdminRefusal::INPUT, SettingRows::adminRefusal(field.row, AdminWords::toShown(text)),
                    fieldName(field.row));
    }
}

}  // namespace EntryChecks
