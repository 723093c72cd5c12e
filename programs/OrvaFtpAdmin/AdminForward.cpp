/*
 * Lets an edit be made by the server that holds the data folder, or else here. Callers ask
 * serverRuns, then forwardEdit, which sends the request and turns the answer into the tree's
 * output or a thrown AdminError. False from either leaves the edit to the caller, who can wrap it
 * in editHere; accountEditMembers builds the request body for account and group edits.
 */
#include "AdminForward.h"

#include "../OrvaFtpServer/administration/AccountOptions.h"
#include "../OrvaFtpServer/records/ServerRunFile.h"
#include "AdminApiClient.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

// What the API's status says of a refusal.
AdminRefusal kindOf(long status)
{
    switch (status) {
    case 400:
        return AdminRefusal::INPUT;
    case 404:
        return AdminRefusal::UNKNOWN;
    case 409:
        return AdminRefusal::TAKEN;
    case 412:
        return AdminRefusal::STALE;
    case 503:
        return AdminRefusal::UNAVAILABLE;
    default:
        return AdminRefusal::FAILED;
    }
}

void sayEach(const nlohmann::json& lines, void (AdminTree::*say)(const std::string&), AdminTree& tree)
{
    // A member the answer lacks arrives as null, which is no array, so nothing is said for it.
    if (!lines.is_array()) return;
    for (const nlohmann::json& line : lines)
        if (line.is_string()) (tree.*say)(line.get<std::string>());
}

}  // namespace

bool serverRuns(AdminTree& tree)
{
    pid_t pid = 0;
    std::string mode;
    // A probe that succeeds but leaves pid at 0 counts as no running server.
    return ServerRunFile::probe(tree.getDataDir(), pid, mode) && pid != 0;
}

bool forwardEdit(AdminTree& tree, const std::string& method, const std::string& target, const nlohmann::json& body,
                 const std::string& ifMatch)
{
    AdminApiAnswer answer;
    // False means only that no server answered. A refusal throws instead, so the caller cannot go
    // on to make an edit the server has turned down.
    if (!askRunningServer(tree, method, target, answer, body, ifMatch)) return false;
    if (answer.status >= 400) {
        const std::string message = answer.body.is_object() && answer.body.contains("error") &&
                                            answer.body["error"].is_string()
                                        ? answer.body["error"].get<std::string>()
                                        : "the server refused the edit (HTTP " + std::to_string(answer.status) + ")";
        const std::string field = answer.body.is_object() && answer.body.contains("field") &&
                                          answer.body["field"].is_string()
                                      ? answer.body["field"].get<std::string>()
                                      : std::string();
        throw AdminError(kindOf(answer.status), message, field);
    }
    if (answer.body.is_object()) {
        sayEach(answer.body.value("told", nlohmann::json()), &AdminTree::tell, tree);
        sayEach(answer.body.value("warnings", nlohmann::json()), &AdminTree::warn, tree);
    }
    return true;
}

void editHere(AdminTree& tree, const std::function<void()>& edit)
{
    // When edit() throws, finishEdit is not reached.
    tree.beginEdit();
    edit();
    tree.finishEdit();
}

nlohmann::json accountEditMembers(const AccountEdit& edit)
{
    nlohmann::json body = nlohmann::json::object();
    for (const AccountOption& option : AccountOptions::all()) {
        const std::vector<std::string> words = edit.every(option.key);
        if (words.empty()) continue;
        // With the words a and b, a repeated option sends the array of both, another option only
        // b.
        body[option.member] = option.repeated ? nlohmann::json(words) : nlohmann::json(words.back());
    }
    // Presence is tested, not the value, so an enabled of false is sent too.
    if (edit.rename) body["name"] = *edit.rename;
    if (edit.enabled) body["enabled"] = *edit.enabled;
    return body;
}
