#include "GroupFields.h"

#include <cstring>
#include <vector>

#include "AccountFields.h"

namespace {

// An account's fields that are no group's: its credentials, its own state,
// its keys, its groups.
const char* const ACCOUNT_ONLY[] = {"password", "changeDate", "failCount", "status", "sshKeys", "groups"};

bool isAccountOnly(const char* element)
{
    for (const char* only : ACCOUNT_ONLY)
        if (std::strcmp(only, element) == 0) return true;
    return false;
}

}  // namespace

namespace GroupFields {

std::span<const RecordField<DataAccount>> all()
{
    static const std::vector<RecordField<DataAccount>> fields = [] {
        std::vector<RecordField<DataAccount>> kept;
        for (const RecordField<DataAccount>& field : AccountFields::all())
            if (!isAccountOnly(field.row.element)) kept.push_back(field);
        return kept;
    }();
    return fields;
}

}  // namespace GroupFields
