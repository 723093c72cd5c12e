// api-token: a new bearer token for the admin API's TCP listener. Only its
// SHA-256 is stored (network.xml); the token itself is printed once.
#include <cstdio>

#include "../OrvaFtpServer/records/ApiToken.h"
#include "../OrvaFtpServer/records/NetworkSettings.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

int runApiToken(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    arguments.expectPositional(0, "api-token");
    const std::string token = ApiToken::make();
    if (token.empty()) refuseFailure("no random bytes for a token");
    tree.beginEdit();
    SettingsRecord network = tree.readSettings(NetworkSettings::file());
    network.setText(NetworkSettings::API_TOKEN_HASH, ApiToken::hash(token));
    tree.writeSettings(network);
    // The token is the first line of standard output, for a script to keep.
    std::printf("%s\n", token.c_str());
    std::fflush(stdout);
    tree.finishEdit();
    return 0;
}
