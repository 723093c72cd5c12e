// GET /backup: the installation's backup (Backup.h) as the running server
// holds it, a download. POST /restore {"backup": {...}, "dryRun": true,
// "only": ["accounts", ...]}: the backup compared with the running records
// and, unless a dry run, restored through the edits every writer makes;
// answered {"dryRun": bool, "changes": [{"kind", "name", "change"}],
// "told": [...], "warnings": [...]}. The bans are the running defender's,
// so a restored ban holds at once. Both need a console administrator's
// full role (RoleRights.h): the file holds every hash and wrapped secret.
#include "../administration/Backup.h"
#include "../defender/Defender.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"

namespace {

using ApiEditing::refusal;

Backup::Bans runningBans()
{
    Backup::Bans bans;
    bans.list = [] { return Defender::global().activeBans(); };
    bans.add = [](const std::string& address, long long seconds) {
        Ban made;
        if (!Defender::global().banByAdministrator(address, seconds, &made))
            refuseAdmin(AdminRefusal::FAILED, "the ban list cannot be written; the ban of " + address +
                                                  " holds until the server stops");
    };
    bans.lift = [](const std::string& address) { Defender::global().lift(address); };
    return bans;
}

ApiResponse makeBackup(const ApiRequest& request)
{
    ApiInstallation installation(request.caller);
    nlohmann::json backup;
    const AdminOutcome outcome = Backup::make(installation, runningBans(), backup);
    if (!outcome.done()) return refusal(*outcome.refusal);
    ApiResponse answer = ApiResponse::json(200, backup);
    answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"orva-ftpd-backup.json\"");
    return answer;
}

ApiResponse restoreBackup(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    if (!body.contains("backup") || !body["backup"].is_object())
        return refusal(400, "the body names the backup as its member backup", "backup");
    Backup::Options options;
    if (body.contains("dryRun") && !ApiEditing::switchOf(body["dryRun"], options.dryRun))
        return ApiEditing::notA("dryRun", "boolean");
    if (body.contains("only")) {
        std::string words;
        if (!ApiEditing::wordOf(body["only"], words)) return ApiEditing::notA("only", "list of kinds");
        const AdminOutcome chosen = adminAttempt([&] { options.only = Backup::kindsOf(words); });
        if (!chosen.done()) return refusal(*chosen.refusal);
    }
    ApiInstallation installation(request.caller);
    std::vector<Backup::Change> changes;
    const AdminOutcome outcome = Backup::restore(installation, runningBans(), body["backup"], options, changes);
    installation.record();
    if (!outcome.done()) return refusal(*outcome.refusal);
    nlohmann::json listed = nlohmann::json::array();
    for (const Backup::Change& change : changes)
        listed.push_back({{"kind", change.kind}, {"name", change.name}, {"change", change.change}});
    return installation.answer(ApiResponse::json(200, {{"dryRun", options.dryRun}, {"changes", listed}}));
}

}  // namespace

void addBackupRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/backup", [](const ApiRequest& request) { return makeBackup(request); }});
    routes.add({"POST", "/restore", [](const ApiRequest& request) { return restoreBackup(request); }});
}
