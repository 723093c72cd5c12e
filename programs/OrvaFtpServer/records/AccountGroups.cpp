/*
 * Works out an account's effective policy by comparing each field's text with that of a default
 * account. resolve looks the groups up once, then lets the first group with a set value fill each
 * field the account leaves unset, and records where every value came from.
 */
#include "AccountGroups.h"

#include "AccountFields.h"
#include "SettingRow.h"
#include "orva3/UtilityString.h"

namespace {

// Each name must be an element in AccountFields::all(), because resolve uses the field it finds
// without a null test.
const char* const POLICY[] = {"permission", "userDir",  "loginDir",   "folderRules", "downloadLimit",
                              "uploadLimit", "maxSessions", "allowFrom", "quotaBytes", "quotaFiles",
                              "expires",    "requireTls", "sshMethods", "sshSteps",
                              "protocols"};

const char* const HOME_ELEMENT = "userDir";
const char* const NAME_PLACEHOLDER = "%u";

}  // namespace

namespace AccountGroups {

std::string Source::text() const
{
    if (fromAccount) return "account";
    return group.empty() ? "default" : "group " + group;
}

std::span<const char* const> policyElements()
{
    return POLICY;
}

std::vector<std::string> namesOf(const DataAccount& account)
{
    return SettingRows::splitList(account.getGroups());
}

// With the pattern "/home/%u", the name "a/b" gives "/home/a_b", so a name cannot add a folder
// level.
std::string homeOf(const std::string& pattern, const std::string& accountName)
{
    std::string segment;
    for (int i = 0; i < static_cast<int>(accountName.size()); ++i) {
        const char c = accountName[i];
        // A trail byte of a double-byte character is never a separator.
        const bool single = orva3::UtilityString::getByteKind(accountName, i) == orva3::UtilityString::KIND_SINGLE;
        segment += single && (c == '/' || c == '\\') ? '_' : c;
    }
    // An empty name becomes "_" too; otherwise the home would be the pattern's parent folder.
    if (segment.empty() || segment == "." || segment == "..") segment = "_";
    return orva3::UtilityString::replaceAll(pattern, NAME_PLACEHOLDER, segment);
}

Resolved resolve(const DataAccount& account, const std::vector<std::string>& groupNames,
                 const DataAccountList& groups)
{
    Resolved resolved;
    resolved.account = account;
    std::vector<DataAccount> found;
    for (const std::string& name : groupNames) {
        DataAccount group = groups.findByName(name);
        if (group.getId() == -1)
            resolved.missing.push_back(name);
        else
            found.push_back(group);
    }
    // A default account supplies the text that means unset: quotaBytes "0" falls through to the
    // groups, "1000" stays.
    const DataAccount unset;
    for (const char* element : POLICY) {
        const RecordField<DataAccount>* field = RecordFields::find(AccountFields::all(), element);
        Source source;
        source.element = element;
        const std::string none = field->get(unset);
        if (field->get(account) != none) {
            source.fromAccount = true;
        } else {
            for (const DataAccount& group : found) {
                std::string value = field->get(group);
                // Tested before the home pattern is expanded, so a group without a home is passed
                // over.
                if (value == none) continue;
                if (source.element == HOME_ELEMENT) value = homeOf(value, account.getName());
                field->set(resolved.account, value);
                source.group = group.getName();
                break;
            }
        }
        resolved.sources.push_back(source);
    }
    return resolved;
}

}  // namespace AccountGroups
