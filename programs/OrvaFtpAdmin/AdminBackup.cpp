// backup [--output FILE] and restore FILE [--only KINDS] [--dry-run]: one
// file of every record and setting (Backup.h), made and brought back. A
// server that runs on the data folder makes and restores it itself
// (GET /backup, POST /restore), so that its running records are the ones
// saved and every restored edit is taken at once; otherwise the
// installation's files or store are read and edited here.
#include <cstdio>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "../OrvaFtpServer/administration/Backup.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "orva3/file/SecretFile.h"

namespace {

// What a backup file may be: far beyond any installation's records.
constexpr std::size_t BACKUP_LIMIT = 256u << 20;

nlohmann::json made(AdminTree& tree)
{
    if (serverRuns(tree)) {
        AdminApiAnswer answer;
        if (askRunningServer(tree, "GET", "/backup", answer)) {
            if (answer.status != 200 || !answer.body.is_object())
                refuseFailure("the server did not make the backup (HTTP " + std::to_string(answer.status) + ")");
            return answer.body;
        }
    }
    nlohmann::json backup;
    require(Backup::make(tree, Backup::bansOf(tree), backup));
    return backup;
}

nlohmann::json readBackup(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) refuseInput("cannot read " + path);
    std::string text;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > BACKUP_LIMIT) refuseInput("not a backup (too large): " + path);
    }
    nlohmann::json backup = nlohmann::json::parse(text, nullptr, false);
    if (backup.is_discarded()) refuseInput("not a backup (no JSON): " + path);
    return backup;
}

}  // namespace

int runBackup(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--output"}, {});
    arguments.expectPositional(0, "backup [--output FILE]");
    const std::string text = made(tree).dump(1) + "\n";
    std::string output;
    if (!arguments.value("--output", output)) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    // It holds password hashes and wrapped secrets: its owner's alone.
    std::string reason;
    if (!orva3::file::replaceSecretFile(output, text, 0600, reason))
        refuseFailure("cannot write " + output + ": " + reason);
    std::printf("backup written to %s\n", output.c_str());
    return 0;
}

int runRestore(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--only"}, {"--dry-run"});
    arguments.expectPositional(1, "restore FILE [--only KINDS] [--dry-run]");
    std::string only;
    arguments.value("--only", only);
    Backup::Options options;
    require(adminAttempt([&] { options.only = Backup::kindsOf(only); }));
    options.dryRun = arguments.has("--dry-run");
    const nlohmann::json backup = readBackup(arguments.positional(0));
    if (serverRuns(tree)) {
        nlohmann::json body = {{"backup", backup}, {"dryRun", options.dryRun}};
        if (!options.only.empty()) body["only"] = options.only;
        if (forwardEdit(tree, "POST", "/restore", body)) return 0;
    }
    std::vector<Backup::Change> changes;
    require(Backup::restore(tree, Backup::bansOf(tree), backup, options, changes));
    return 0;
}
