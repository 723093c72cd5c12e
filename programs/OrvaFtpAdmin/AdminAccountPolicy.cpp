/*
 * Prints an account as "key: value" lines and counts afresh what its home holds. showAccount
 * merges the account with its groups and passes the result to printFields, with a callback that
 * tells where each value comes from. rescanAccount prefers a running server, which can correct the
 * count it keeps, and measures the home itself only when no server takes the request. Both depend
 * on the refuse calls not returning, since the code after them uses the account that was just
 * looked for.
 */
#include "AdminAccountPolicy.h"

#include <cstdio>

#include "../OrvaFtpServer/administration/GroupOperations.h"
#include "../OrvaFtpServer/records/AccountGroups.h"
#include "../OrvaFtpServer/records/AccountMounts.h"
#include "../OrvaFtpServer/records/AccountShown.h"
#include "../OrvaFtpServer/records/ConfigSettings.h"
#include "../OrvaFtpServer/records/OperationNames.h"
#include "../OrvaFtpServer/records/RecoveryCodes.h"
#include "../OrvaFtpServer/services/AccountHomeCount.h"
#include "AdminApiClient.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"
#include "orva3/session/SessionPolicy.h"

using orva3::session::SessionPolicy;
using orva3::sshkey::SshKeyText;

namespace {

// The home's usage as the server would count it, through the storage a
// login opens; false when it does not open.
bool measureHome(AdminTree& tree, const DataAccount& account, std::int64_t& bytes, std::int64_t& files)
{
    // The root folder is read from the settings at each call, so a changed setting counts at once.
    // bytes and files are written only on success; on false they keep the caller's values.
    const std::string root = tree.readSettings(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
    AccountHomeCount::Counts counts;
    if (!AccountHomeCount::measure(account, root, counts)) return false;
    bytes = counts.bytes;
    files = counts.files;
    return true;
}

}  // namespace

// The callback is asked once a field, by the row's element, and its answer steers the line:
// SKIPPED drops the field, an empty string prints the value alone, and other text follows in
// brackets, so "staff" ends the line in " (staff)".
void printFields(const DataAccount& shown, const std::function<std::string(const char* element)>& from)
{
    for (const AccountShown::Field& field : AccountShown::fields(shown)) {
        std::string source = from(field.row->element);
        if (source == SKIPPED) continue;
        if (!source.empty()) source = " (" + source + ")";
        // Fields that hold a list print one line an entry under the same key and then skip the
        // general line below. An empty list therefore prints nothing, not even its key.
        if (field.key == AccountShown::FOLDER_RULE_KEY) {
            for (const SessionPolicy::FolderRule& rule : AccountShown::folderRules(shown))
                std::printf("%s: %s=%s%s\n", field.key.c_str(), toTerminal(rule.path).c_str(),
                            SessionPolicy::format(rule.allowed).c_str(), source.c_str());
            continue;
        }
        if (field.key == AccountShown::MOUNT_KEY) {
            // One line a mount, as --mount takes it.
            for (const AccountMounts::Mount& mount : AccountMounts::read(shown.getLimits().mounts))
                std::printf("%s: %s%s\n", field.key.c_str(), toTerminal(AccountMounts::line(mount)).c_str(),
                            source.c_str());
            continue;
        }
        if (field.key == AccountShown::SSH_KEY_KEY) {
            // One line a key: its type, its fingerprint, its comment.
            for (const SshKeyText::Facts& key : AccountShown::sshKeys(shown))
                std::printf("%s: %s %s%s%s\n", field.key.c_str(), key.type.c_str(), key.fingerprint.c_str(),
                            key.comment.empty() ? "" : " ", toTerminal(key.comment).c_str());
            continue;
        }
        // An empty deny list is spelled out as "none", so that the line does not end after the
        // colon as if the value were lost.
        const bool noneDenied = field.key == "deny" && field.value.text.empty();
        std::printf("%s: %s%s\n", field.key.c_str(), noneDenied ? "none" : showValue(*field.row, field.value).c_str(),
                    source.c_str());
    }
}

int showAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name)
{
    arguments.expectPositional(2, "account show NAME");
    const DataAccountList accounts = tree.readAccounts();
    if (!accounts.exists(name)) refuseInput("no account " + toTerminal(name));
    // Two accounts are in play from here on: own, as it is stored, gives the name, status, version
    // and code settings, while the resolved one below gives the fields and the home to measure.
    const DataAccount own = accounts.findByName(name);
    std::printf("name: %s\n", toTerminal(own.getName()).c_str());
    std::printf("status: %s\n", AccountShown::statusText(own));
    // What --if-version names: the edit is refused once another wrote it.
    std::printf("version: %d\n", own.getVersion());
    // An account of groups shows the values a login meets, each with where
    // it comes from; one of none shows its own, as it always has.
    const AccountGroups::Resolved resolved =
        AccountGroups::resolve(own, AccountGroups::namesOf(own), GroupOperations::read(tree));
    const DataAccount& account = resolved.account;
    // A group that no longer exists is only warned about; the account is still shown with what the
    // other groups and its own record give.
    for (const std::string& missing : resolved.missing)
        tree.warn("the account names the group " + toTerminal(missing) + ", which does not exist");
    // An account without groups gets an empty source for every field, so its lines carry no
    // brackets. With groups, a field that has no entry in the sources also prints bare.
    printFields(account, [&](const char* element) -> std::string {
        if (own.getGroups().empty()) return {};
        for (const AccountGroups::Source& source : resolved.sources)
            if (source.element == element) return source.text();
        return {};
    });
    // Whether a login asks for a code; the key itself is never shown.
    std::printf("totp: %s\n", own.getLimits().totpSecret.empty() ? "none" : "required");
    // How many of its recovery codes are left to take; never the codes.
    if (!own.getLimits().totpSecret.empty())
        std::printf("recovery-codes-left: %zu\n", RecoveryCodes::split(own.getLimits().totpRecovery).size());
    // A home that does not open prints "-" for both figures, which keeps it apart from an empty
    // home with 0, and the command still ends with 0 because the rest was shown.
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    if (measureHome(tree, account, bytes, files)) {
        std::printf("usage-bytes: %lld\nusage-files: %lld\n", static_cast<long long>(bytes),
                    static_cast<long long>(files));
    } else {
        std::printf("usage-bytes: -\nusage-files: -\n");
    }
    return 0;
}

int rescanAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name)
{
    arguments.expectPositional(2, "account rescan NAME");
    const DataAccountList accounts = tree.readAccounts();
    if (!accounts.exists(name)) refuseInput("no account " + toTerminal(name));
    AdminApiAnswer answer;
    // False leads on to the local count below; true means that a server answered, though perhaps
    // with a refusal, so the status is looked at before the body is used.
    if (askRunningServer(tree, "POST", "/accounts/" + escapeQueryValue(toTerminal(name)) + "/rescan", answer)) {
        if (answer.status != 200) {
            // On this non-const object, operator[] adds a null for a key that is not there. An
            // answer without an error text thus fails is_string and is reported by its number, as
            // in "status 500".
            const nlohmann::json& why = answer.body["error"];
            refuseFailure("the server refused: " +
                          (why.is_string() ? why.get<std::string>() : "status " + std::to_string(answer.status)));
        }
        const nlohmann::json& usage = answer.body["usage"];
        const nlohmann::json& before = answer.body["before"];
        std::printf("usage-bytes: %lld\nusage-files: %lld\n", usage.value("bytes", 0LL), usage.value("files", 0LL));
        // A missing "kept" counts as false. When the server does keep a count, "before" is an
        // object if it had one already, and its old figures are printed; otherwise the count was
        // set for the first time.
        if (!answer.body.value("kept", false)) {
            std::printf("the server keeps no count for %s: it has no quota\n", toTerminal(name).c_str());
        } else if (before.is_object()) {
            std::printf("the server's count corrected from %lld bytes in %lld files\n", before.value("bytes", 0LL),
                        before.value("files", 0LL));
        } else {
            std::printf("the server's count set\n");
        }
        return 0;
    }
    // No server runs: nothing is kept to correct; a login counts afresh.
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    // Here a home that does not open is a failure, unlike in showAccount, because the count is all
    // that was asked for.
    if (!measureHome(tree, accounts.findByName(name), bytes, files))
        refuseFailure("the home of " + toTerminal(name) + " does not open");
    // The figures are printed and stored nowhere, which the last line tells the administrator.
    std::printf("usage-bytes: %lld\nusage-files: %lld\nno server runs: the first login counts the home again\n",
                static_cast<long long>(bytes), static_cast<long long>(files));
    return 0;
}
