/*
 * Decides what a role may write, from the role's name and, for a custom role, its own list of
 * permissions. neededFor turns a request into the one permission it needs, and permits holds that
 * against what held gives for the role. check is the gate for roles as given, and fromWord sends
 * what it reads through it, so both apply the same rules. The permission names must stay equal to
 * the first path segments of the routes, as neededFor compares them directly.
 */
#include "RoleRights.h"

#include <algorithm>

#include "AdminError.h"

namespace RoleRights {

const char* const FULL = "full";
const char* const ACCOUNTS_AND_SHARES = "accounts-and-shares";
const char* const READ_ONLY = "read-only";
const char* const CUSTOM = "custom";

namespace {

bool known(const std::string& permission)
{
    const std::vector<std::string>& all = permissions();
    return std::find(all.begin(), all.end(), permission) != all.end();
}

// The permissions in permissions()'s order, each once.
std::vector<std::string> ordered(const std::vector<std::string>& given)
{
    std::vector<std::string> kept;
    for (const std::string& permission : permissions())
        if (std::find(given.begin(), given.end(), permission) != given.end()) kept.push_back(permission);
    return kept;
}

}  // namespace

// The order here is the one ordered() gives to custom permissions, and so the one a checked role
// is written in by word().
const std::vector<std::string>& permissions()
{
    // The admin API's route groups that have writes (/status, /nodes,
    // /metrics, /log and /openapi.json are read alone).
    static const std::vector<std::string> all = {"accounts", "groups",   "shares", "sessions", "rules",
                                                 "bans",     "hooks",    "settings", "reload", "admins"};
    return all;
}

const std::vector<std::string>& roles()
{
    static const std::vector<std::string> all = {FULL, ACCOUNTS_AND_SHARES, READ_ONLY, CUSTOM};
    return all;
}

void check(const std::string& role, std::vector<std::string>& given)
{
    if (role != CUSTOM) {
        const std::vector<std::string>& all = roles();
        if (std::find(all.begin(), all.end(), role) == all.end())
            refuseAdmin(AdminRefusal::INPUT,
                        "a role is full, accounts-and-shares, read-only or custom: " + role, "role");
        if (!given.empty())
            refuseAdmin(AdminRefusal::INPUT, "the role " + role + " takes no permissions of its own (custom does)",
                        "permissions");
        return;
    }
    // Unknown names are refused before ordered() runs, since it would drop them silently. After
    // it, hooks, bans, hooks has become bans, hooks.
    for (const std::string& permission : given)
        if (!known(permission))
            refuseAdmin(AdminRefusal::INPUT, "no permission " + permission + " (one of accounts, groups, shares, "
                                             "sessions, rules, bans, hooks, settings, reload, admins)",
                        "permissions");
    given = ordered(given);
    if (given.empty()) refuseAdmin(AdminRefusal::INPUT, "a custom role names one permission or more", "permissions");
}

std::vector<std::string> held(const std::string& role, const std::vector<std::string>& custom)
{
    if (role == FULL) return permissions();
    if (role == ACCOUNTS_AND_SHARES) return {"accounts", "groups", "shares"};
    // Filtered again on use, so a name that is not in permissions() grants nothing, even if it was
    // never checked.
    if (role == CUSTOM) return ordered(custom);
    // Read-only holds nothing, and neither does a role name that is not known.
    return {};
}

bool permits(const std::string& role, const std::vector<std::string>& custom, const std::string& permission)
{
    // An empty permission is a read open to every role. "full" as a permission is not in
    // permissions(), so no custom list can hold it and only the role full passes.
    if (permission.empty() || role == FULL) return true;
    const std::vector<std::string> all = held(role, custom);
    return std::find(all.begin(), all.end(), permission) != all.end();
}

std::string neededFor(const std::string& method, const std::string& path)
{
    // A backup holds every hash and wrapped secret: read by full alone.
    if (path == "/backup") return FULL;
    if (method == "GET" || method == "HEAD") return "";
    const std::size_t start = path.find_first_not_of('/');
    // For /accounts/bob the segment runs from 1 up to the slash at 9, giving "accounts". With no
    // second slash the length is huge and substr stops at the end of the path.
    const std::string group = start == std::string::npos ? "" : path.substr(start, path.find('/', start) - start);
    // A write of a path no group holds (a mistyped one) answers 404 or 405
    // as it would for anyone: full's permissions cover every group.
    return known(group) ? group : std::string(FULL);
}

std::string word(const std::string& role, const std::vector<std::string>& custom)
{
    if (role != CUSTOM) return role;
    std::string text = std::string(CUSTOM) + "=";
    for (std::size_t each = 0; each < custom.size(); ++each) text += (each == 0 ? "" : "+") + custom[each];
    return text;
}

bool fromWord(const std::string& text, std::string& role, std::vector<std::string>& custom)
{
    custom.clear();
    const std::size_t equals = text.find('=');
    role = text.substr(0, equals);
    if (equals != std::string::npos) {
        // In "custom=bans+hooks" the first round takes 7 to 11, "bans", the second 12 to 17,
        // "hooks", and start 18 then ends the loop. Empty pieces are skipped, so "custom=" yields
        // an empty list, which check refuses.
        for (std::size_t start = equals + 1; start <= text.size();) {
            const std::size_t plus = std::min(text.find('+', start), text.size());
            if (plus > start) custom.push_back(text.substr(start, plus - start));
            start = plus + 1;
        }
    }
    // On false, role and custom still hold what was read, so callers must look at the result
    // first.
    return adminAttempt([&] { check(role, custom); }).done();
}

}  // namespace RoleRights
