// GET /accounts and GET /accounts/{name}: each account with its status, its
// home and its policy (the fields AccountShown names, so a field added to
// the account table is answered too; never a password or its hash), with
// the home's usage: the count the server keeps for a quota; for one
// account, otherwise counted now. The list answers from kept counts alone
// (null where none is kept): counting every home would walk the whole root
// for each request. POST /accounts/{name}/rescan counts the home again and
// corrects the server's kept count.
#include "../services/AccountActivity.h"
#include "../services/AccountHomeCount.h"
#include "../services/ProgramGlobals.h"
#include "../records/AccountShown.h"
#include "../records/DataLock.h"
#include "ApiAccountAnswer.h"
#include "ApiRouteTable.h"


using orva3::session::SessionPolicy;

namespace {

// The accounts and the root, copied under the records' lock.
struct Accounts {
    std::vector<DataAccount> list;
    std::string rootDir;
};

Accounts readAccounts()
{
    Accounts copy;
    DataLock::Guard guard(DataLock::get());
    copy.list = dataAccountList.getList();
    copy.rootDir = dataConfig.getRootDir();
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

// The field's value by its row's type: numbers and switches as JSON's
// own, lists as arrays of their items, texts as UTF-8.
nlohmann::json valueJson(const DataAccount& account, const AccountShown::Field& field)
{
    if (field.key == AccountShown::FOLDER_RULE_KEY) {
        nlohmann::json rules = nlohmann::json::array();
        for (const SessionPolicy::FolderRule& rule : AccountShown::folderRules(account))
            rules.push_back({{"path", apiText(rule.path)}, {"allow", operationsJson(rule.allowed)}});
        return rules;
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

// The key as JSON names it: "download-limit" as "download_limit".
std::string jsonKey(std::string key)
{
    for (char& c : key)
        if (c == '-') c = '_';
    if (key == "ssh_key") return "ssh_keys";
    return key == "folder_rule" ? "folder_rules" : key;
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

nlohmann::json accountJson(const DataAccount& account, const std::string& rootDir, bool countNow)
{
    nlohmann::json value = {
        {"name", apiText(account.getName())},
        {"status", AccountShown::statusText(account)},
        {"home", apiText(AccountShown::homeText(account))},
    };
    for (const AccountShown::Field& field : AccountShown::fields(account))
        value[jsonKey(field.key)] = valueJson(account, field);
    // Whether its logins ask for a second factor; never its key.
    value["totp"] = !account.getLimits().totpSecret.empty();
    value["usage"] = usageJson(account, rootDir, countNow);
    return value;
}

}  // namespace

ApiResponse accountAnswer(const std::string& name, int status)
{
    const Accounts accounts = readAccounts();
    const DataAccount* account = findAccount(accounts, name);
    if (account == nullptr) return ApiResponse::error(404, "no account " + name);
    return ApiResponse::json(status, accountJson(*account, accounts.rootDir, true));
}

void addAccountRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/accounts", [](const ApiRequest&) {
                    const Accounts accounts = readAccounts();
                    nlohmann::json list = nlohmann::json::array();
                    for (const DataAccount& account : accounts.list)
                        list.push_back(accountJson(account, accounts.rootDir, false));
                    return ApiResponse::json(200, {{"accounts", list}});
                }});
    routes.add({"GET", "/accounts/{}",
                [](const ApiRequest& request) { return accountAnswer(request.parameters.at(0), 200); }});
    routes.add({"POST", "/accounts/{}/rescan", [](const ApiRequest& request) {
                    const Accounts accounts = readAccounts();
                    const DataAccount* account = findAccount(accounts, request.parameters.at(0));
                    if (account == nullptr) return ApiResponse::error(404, "no account " + request.parameters.at(0));
                    const AccountHomeCount::Rescan done = AccountHomeCount::rescan(*account, accounts.rootDir);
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
