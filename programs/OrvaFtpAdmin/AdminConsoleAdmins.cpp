// admin add NAME [--password-stdin] | list | remove NAME |
// password NAME [--password-stdin] | totp NAME [--off]: the web console's
// administrators (dat/console-admins.txt), apart from the FTP accounts.
// The console reads the file at each request: no reload, and a password
// or second factor changed here ends the administrator's open sessions.
#include <cstdio>

#include "../OrvaFtpServer/administration/ConsoleAdmins.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "PasswordInput.h"

namespace {

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "admin list");
    std::vector<ConsoleAdmins::Admin> admins;
    require(ConsoleAdmins::list(tree.getDataDir(), admins));
    std::printf("%-32s %s\n", "NAME", "SECOND FACTOR");
    for (const ConsoleAdmins::Admin& admin : admins)
        std::printf("%-32s %s\n", admin.name.c_str(), admin.secret.empty() ? "none" : "TOTP");
    return 0;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin add NAME [--password-stdin]");
    const bool fromStandardInput = arguments.has("--password-stdin");
    require(ConsoleAdmins::add(tree.getDataDir(), arguments.positional(1),
                               [fromStandardInput] { return readNewPassword(fromStandardInput); }));
    std::printf("console administrator %s added\n", arguments.positional(1).c_str());
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin remove NAME");
    require(ConsoleAdmins::remove(tree.getDataDir(), arguments.positional(1)));
    std::printf("console administrator %s removed\n", arguments.positional(1).c_str());
    return 0;
}

int password(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "admin password NAME [--password-stdin]");
    const bool fromStandardInput = arguments.has("--password-stdin");
    require(ConsoleAdmins::changePassword(tree.getDataDir(), arguments.positional(1),
                                          [fromStandardInput] { return readNewPassword(fromStandardInput); }));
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
    const AdminArguments arguments(words, {}, {"--password-stdin", "--off"});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin admin list|add|remove|password|totp ...");
    const std::string& action = arguments.positional(0);
    if (action == "list") return list(tree, arguments);
    if (action == "add") return add(tree, arguments);
    if (action == "remove") return remove(tree, arguments);
    if (action == "password") return password(tree, arguments);
    if (action == "totp") return totp(tree, arguments);
    refuseInput("unknown admin action " + action);
}
