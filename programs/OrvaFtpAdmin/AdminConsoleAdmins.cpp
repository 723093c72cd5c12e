// admin add NAME [--password-stdin] [--role ROLE] [--permissions LIST] |
// list | show NAME | change NAME --role ROLE [--permissions LIST] |
// enable NAME | disable NAME | remove NAME | password NAME
// [--password-stdin] | totp NAME [--off]: the web console's
// administrators (dat/console-admins.txt), apart from the FTP accounts,
// each with a role (RoleRights.h). The edits of a record take
// --if-version N. The console reads the file at each request: no reload;
// a role or state changed here is the console's at its next request, and a
// password or second factor changed here ends the administrator's open
// sessions.
#include <cstdio>

#include "../OrvaFtpServer/administration/ConsoleAdmins.h"
#include "../OrvaFtpServer/administration/RoleRights.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminVersions.h"
#include "PasswordInput.h"

namespace {

// --permissions a,b (a custom role's) as a list.
std::vector<std::string> permissionsOf(const AdminArguments& arguments)
{
    std::string text;
    std::vector<std::string> permissions;
    if (!arguments.value("--permissions", text)) return permissions;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) permissions.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return permissions;
}

// The role the options give: --role, or custom when --permissions comes alone.
std::string roleOf(const AdminArguments& arguments, const std::string& otherwise)
{
    std::string role;
    if (arguments.value("--role", role)) return role;
    return arguments.value("--permissions", role) ? RoleRights::CUSTOM : otherwise;
}

int show(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin show NAME");
    std::vector<ConsoleAdmins::Admin> admins;
    require(ConsoleAdmins::list(tree.getDataDir(), admins));
    for (const ConsoleAdmins::Admin& admin : admins) {
        if (admin.name != arguments.positional(1)) continue;
        std::string permissions;
        for (const std::string& each : RoleRights::held(admin.role, admin.permissions))
            permissions += (permissions.empty() ? "" : ",") + each;
        std::printf("name: %s\nrole: %s\npermissions: %s\nstate: %s\nsecond factor: %s\nrecovery codes left: %zu\n"
                    "version: %d\n",
                    admin.name.c_str(), admin.role.c_str(), permissions.empty() ? "(none)" : permissions.c_str(),
                    admin.enabled ? "enabled" : "disabled", admin.secret.empty() ? "none" : "TOTP",
                    admin.recovery.size(), admin.version);
        return 0;
    }
    throw AdminError(AdminRefusal::UNKNOWN, "no console administrator " + arguments.positional(1), "name");
}

int change(AdminTree& tree, const AdminArguments& arguments, const char* action)
{
    ConsoleAdmins::Change change;
    change.version = ifVersionOf(arguments);
    if (std::string(action) == "change") {
        arguments.expectPositional(2, "admin change NAME --role ROLE [--permissions LIST] [--if-version N]");
        std::string given;
        if (!arguments.value("--role", given) && !arguments.value("--permissions", given))
            refuseInput("admin change takes --role ROLE or --permissions LIST");
        change.role = roleOf(arguments, RoleRights::CUSTOM);
        change.permissions = permissionsOf(arguments);
    } else {
        arguments.expectPositional(2, "admin enable|disable NAME [--if-version N]");
        change.enabled = std::string(action) == "enable";
    }
    const std::string name = arguments.positional(1);
    require(ConsoleAdmins::change(tree.getDataDir(), name, change));
    if (change.role)
        std::printf("console administrator %s has the role %s\n", name.c_str(), change.role->c_str());
    else
        std::printf("console administrator %s %sd\n", name.c_str(), action);
    return 0;
}

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "admin list");
    std::vector<ConsoleAdmins::Admin> admins;
    require(ConsoleAdmins::list(tree.getDataDir(), admins));
    // The columns scripts read stay first and last; role and state are
    // between (admin show gives the permissions and the version).
    std::printf("%-32s %-20s %-8s %s\n", "NAME", "ROLE", "STATE", "SECOND FACTOR");
    for (const ConsoleAdmins::Admin& admin : admins)
        std::printf("%-32s %-20s %-8s %s\n", admin.name.c_str(), admin.role.c_str(),
                    admin.enabled ? "enabled" : "disabled", admin.secret.empty() ? "none" : "TOTP");
    return 0;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin add NAME [--password-stdin] [--role ROLE] [--permissions LIST]");
    const bool fromStandardInput = arguments.has("--password-stdin");
    const std::string role = roleOf(arguments, RoleRights::FULL);
    require(ConsoleAdmins::add(tree.getDataDir(), arguments.positional(1),
                               [fromStandardInput] { return readNewPassword(fromStandardInput); }, role,
                               permissionsOf(arguments)));
    std::printf("console administrator %s added (%s)\n", arguments.positional(1).c_str(), role.c_str());
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin remove NAME [--if-version N]");
    require(ConsoleAdmins::remove(tree.getDataDir(), arguments.positional(1), ifVersionOf(arguments)));
    std::printf("console administrator %s removed\n", arguments.positional(1).c_str());
    return 0;
}

int password(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin password NAME [--password-stdin] [--if-version N]");
    const bool fromStandardInput = arguments.has("--password-stdin");
    require(ConsoleAdmins::changePassword(tree.getDataDir(), arguments.positional(1),
                                          [fromStandardInput] { return readNewPassword(fromStandardInput); },
                                          ifVersionOf(arguments)));
    std::printf("console administrator %s has a new password; its console sessions are ended\n",
                arguments.positional(1).c_str());
    return 0;
}

int totp(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin totp NAME [--off]");
    const std::string& name = arguments.positional(1);
    if (arguments.has("--off")) {
        require(ConsoleAdmins::dropTotp(tree.getDataDir(), name));
        std::printf("console administrator %s logs in with a password alone\n", name.c_str());
        return 0;
    }
    std::string secret;
    require(ConsoleAdmins::enrolTotp(tree.getDataDir(), name, secret));
    // The key is the first line, for a script; the address is what an
    // authenticator app takes (typed, or as a QR code made from it).
    std::printf("%s\n%s\n", secret.c_str(), ConsoleAdmins::totpAddress(name, secret, ConsoleAdmins::ISSUER).c_str());
    return 0;
}

}  // namespace

int runAdmin(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--role", "--permissions", "--if-version"}, {"--password-stdin", "--off"});
    if (arguments.count() == 0)
        refuseInput("usage: orva-ftpd-admin admin list|show|add|change|enable|disable|remove|password|totp ...");
    const std::string& action = arguments.positional(0);
    if (action == "list") return list(tree, arguments);
    if (action == "show") return show(tree, arguments);
    if (action == "change" || action == "enable" || action == "disable")
        return change(tree, arguments, action.c_str());
    if (action == "add") return add(tree, arguments);
    if (action == "remove") return remove(tree, arguments);
    if (action == "password") return password(tree, arguments);
    if (action == "totp") return totp(tree, arguments);
    refuseInput("unknown admin action " + action);
}
