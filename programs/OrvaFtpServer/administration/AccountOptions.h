#pragma once
// The options of an account edit (AccountEdit.h) as one table: each one's
// key (the command line's option without "--"), the member the admin API's
// JSON and the web console call it, whether it may be given more than once,
// whether the command line takes it, and how its word is checked and put
// into the account. The fields set as they are come from the account
// table's rows (AccountFields.h: --dir, --login-dir, --deny, the limits,
// the quota...), in its order; then the options that edit rather than set
// a field (--allow, --folder-rule, the whole set of folder rules that the
// API and the console give, an SFTP key added or removed). A new option is
// one more row here.
#include <span>
#include <string>
#include <vector>

#include "../records/DataAccount.h"
#include "../records/SettingRow.h"
#include "AccountEdit.h"

struct AccountOption {
    std::string key;     // "download-limit"
    std::string member;  // "download_limit"
    bool repeated = false;
    bool onCommandLine = true;
    // The field's row when the option sets one as it is (its type, bounds
    // and check); null for the others.
    const SettingRow* row = nullptr;
    // Checks the words (the last one, or each of a repeated option) and
    // puts them into the account; refusals name the member.
    void (*apply)(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit& edit,
                  DataAccount& account) = nullptr;
};

namespace AccountOptions {

std::span<const AccountOption> all();
// The option of a key, or of a JSON member; null when none.
const AccountOption* byKey(const std::string& key);
const AccountOption* byMember(const std::string& member);

// Whether the edit gives any option of the table.
bool anyGiven(const AccountEdit& edit);
// The edit's options into the account, in the table's order; an option
// the table does not know is refused.
void apply(const AccountEdit& edit, DataAccount& account);
// The anonymous account's operations unless the edit names them: download
// and list only.
void applyAnonymousDefault(const AccountEdit& edit, DataAccount& account);

}  // namespace AccountOptions
