// GET /accounts and GET /accounts/{name}: each account with its status, its
// home and its policy (the fields AccountShown names, so a field added to
// the account table is answered too; never a password or its hash), with
// the home's usage: the count the server keeps for a quota; for one
// account, otherwise counted now. The list answers from kept counts alone
// (null where none is kept): counting every home would walk the whole root
// for each request. POST /accounts/{name}/rescan counts the home again and
// corrects the server's kept count. One account of groups is answered
// with where each value comes from and what its groups give.
#include "../records/AccountGroups.h"
#include "../records/AccountMounts.h"
#include "../services/AccountActivity.h"
#include "../services/AccountHomeCount.h"
#include "../services/ProgramGlobals.h"
#include "../records/AccountShown.h"
#include "../records/DataLock.h"
#include "../records/RecoveryCodes.h"
#include "ApiAccountAnswer.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"


using orva3::session::SessionPolicy;

namespace {

// The accounts and the root, copied under the records' lock.
struct Accounts {
    std::vector<DataAccount> list;
    std::string rootDir;
    DataAccountList groups;
};

Accounts readAccounts()
{
    Accounts copy;
    DataLock::Guard guard(DataLock::get());
    copy.list = dataAccountList.getList();
    copy.rootDir = dataConfig.getRootDir();
    copy.groups = dataGroupList;
    return copy;
}

const DataAccount* findAccount(const Accounts& accounts, const std::string& utf8)
{
    std::string name;
    if (!apiRecordText(utf8, name)) return nullptr;
    for (const DataAccount& account : accounts.list)
        if (account.getName() == name) return &account;
    return nullptr;
}

nlohmann::json operationsJson(int operations)
{
    nlohmann::json names = nlohmann::json::array();
    for (int bit = 1; bit <= SessionPolicy::ALL_OPERATIONS; bit <<= 1)
        if ((operations & bit) != 0) names.push_back(SessionPolicy::name(bit));
    return names;
}

nlohmann::json countsJson(const AccountHomeCount::Counts& counts)
{
    return {{"bytes", counts.bytes}, {"files", counts.files}};
}

// countNow: a home without a kept count is counted now (else null).
nlohmann::json usageJson(const DataAccount& account, const std::string& rootDir, bool countNow)
{
    AccountHomeCount::Counts counts;
    if (AccountHomeCount::isKept(account) && AccountActivity::global().countedUsage(account.getName(), counts)) {
        nlohmann::json usage = countsJson(counts);
        usage["kept"] = true;
        return usage;
    }
    if (!countNow || !AccountHomeCount::measure(account, rootDir, counts)) return nullptr;
    nlohmann::json usage = countsJson(counts);
    usage["kept"] = false;
    return usage;
}

// The account as its logins meet it: through its groups.
DataAccount effectiveOf(const DataAccount& account, const DataAccountList& groups)
{
    const std::vector<std::string> names = AccountGroups::namesOf(account);
    return names.empty() ? account : AccountGroups::resolve(account, names, groups).account;
}

nlohmann::json accountJson(const DataAccount& account, const Accounts& accounts, bool countNow)
{
    const DataAccount effective = effectiveOf(account, accounts.groups);
    // The home its logins meet, a group's pattern made its own.
    nlohmann::json value = {
        {"name", apiText(account.getName())},
        {"status", AccountShown::statusText(account)},
        {"home", apiText(AccountShown::homeText(effective))},
        // The version a write names in If-Match (ApiVersions.h).
        {"version", account.getVersion()},
    };
    for (const AccountShown::Field& field : AccountShown::fields(account))
        value[accountFieldMember(field.key)] = accountFieldJson(account, field);
    // Whether its logins ask for a second factor; never its key.
    value["totp"] = !account.getLimits().totpSecret.empty();
    // With a factor, how many of its recovery codes are left (as account
    // show prints it); never the codes.
    if (!account.getLimits().totpSecret.empty())
        value["recovery_codes_left"] = RecoveryCodes::split(account.getLimits().totpRecovery).size();
    // Counted in the home and against the quota its logins meet.
    value["usage"] = usageJson(effective, accounts.rootDir, countNow);
    return value;
}

// What the account's groups give it: each field's source, the values from
// a group and the groups named that do not exist.
void addGroupsJson(nlohmann::json& value, const DataAccount& account, const DataAccountList& groups)
{
    const std::vector<std::string> names = AccountGroups::namesOf(account);
    if (names.empty()) return;
    const AccountGroups::Resolved resolved = AccountGroups::resolve(account, names, groups);
    nlohmann::json sources = nlohmann::json::object();
    nlohmann::json effective = nlohmann::json::object();
    for (const AccountShown::Field& field : AccountShown::fields(resolved.account)) {
        for (const AccountGroups::Source& source : resolved.sources) {
            if (field.row == nullptr || source.element != field.row->element) continue;
            const std::string member = accountFieldMember(field.key);
            sources[member] = apiText(source.text());
            if (!source.group.empty()) effective[member] = accountFieldJson(resolved.account, field);
        }
    }
    nlohmann::json missing = nlohmann::json::array();
    for (const std::string& name : resolved.missing) missing.push_back(apiText(name));
    value["sources"] = sources;
    value["effective"] = effective;
    value["missing_groups"] = missing;
}

}  // namespace

nlohmann::json accountFieldJson(const DataAccount& account, const AccountShown::Field& field)
{
    if (field.key == AccountShown::FOLDER_RULE_KEY) {
        nlohmann::json rules = nlohmann::json::array();
        for (const SessionPolicy::FolderRule& rule : AccountShown::folderRules(account))
            rules.push_back({{"path", apiText(rule.path)}, {"allow", operationsJson(rule.allowed)}});
        return rules;
    }
    if (field.key == AccountShown::MOUNT_KEY) {
        nlohmann::json mounts = nlohmann::json::array();
        for (const AccountMounts::Mount& mount : AccountMounts::read(account.getLimits().mounts))
            mounts.push_back({{"path", apiText(mount.path)}, {"storage", apiText(mount.storage)},
                              {"quota_bytes", mount.quotaBytes}, {"quota_files", mount.quotaFiles}});
        return mounts;
    }
    if (field.key == AccountShown::SSH_KEY_KEY) {
        // By their fingerprints: the key lines stay in the account's file.
        nlohmann::json keys = nlohmann::json::array();
        for (const orva3::sshkey::SshKeyText::Facts& key : AccountShown::sshKeys(account))
            keys.push_back({{"type", key.type}, {"fingerprint", key.fingerprint}, {"comment", apiText(key.comment)}});
        return keys;
    }
    switch (field.row->type) {
    case SettingType::SWITCH:
        return field.value.number != 0;
    case SettingType::NUMBER:
        return field.value.number;
    case SettingType::LIST: {
        nlohmann::json items = nlohmann::json::array();
        for (const std::string& item : SettingRows::splitList(field.value.text)) items.push_back(apiText(item));
        return items;
    }
    default:
        return apiText(field.value.text);
    }
}

std::string accountFieldMember(std::string key)
{
    for (char& c : key)
        if (c == '-') c = '_';
    if (key == "ssh_key") return "ssh_keys";
    if (key == "mount") return "mounts";
    return key == "folder_rule" ? "folder_rules" : key;
}

ApiResponse accountAnswer(const std::string& name, int status)
{
    const Accounts accounts = readAccounts();
    const DataAccount* account = findAccount(accounts, name);
    if (account == nullptr) return ApiResponse::error(404, "no account " + name);
    nlohmann::json value = accountJson(*account, accounts, true);
    addGroupsJson(value, *account, accounts.groups);
    return ApiVersions::tagged(ApiResponse::json(status, value), account->getVersion());
}

void addAccountRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/accounts", [](const ApiRequest&) {
                    const Accounts accounts = readAccounts();
                    nlohmann::json list = nlohmann::json::array();
                    for (const DataAccount& account : accounts.list)
                        list.push_back(accountJson(account, accounts, false));
                    return ApiResponse::json(200, {{"accounts", list}});
                }});
    routes.add({"GET", "/accounts/{}",
                [](const ApiRequest& request) { return accountAnswer(request.parameters.at(0), 200); }});
    routes.add({"POST", "/accounts/{}/rescan", [](const ApiRequest& request) {
                    const Accounts accounts = readAccounts();
                    const DataAccount* account = findAccount(accounts, request.parameters.at(0));
                    if (account == nullptr) return ApiResponse::error(404, "no account " + request.parameters.at(0));
                    const AccountHomeCount::Rescan done =
                        AccountHomeCount::rescan(effectiveOf(*account, accounts.groups), accounts.rootDir);
                    if (!done.measured)
                        return ApiResponse::error(409, "the home of " + request.parameters.at(0) +
                                                           " does not open below the root");
                    return ApiResponse::json(
                        200, {{"account", apiText(account->getName())},
                              {"usage", countsJson(done.counts)},
                              {"kept", done.kept},
                              {"before", done.hadCount ? countsJson(done.before) : nlohmann::json(nullptr)}});
                }});
}
