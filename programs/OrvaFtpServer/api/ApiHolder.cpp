#include "ApiHolder.h"

#include <win32/codepage.h>

#include "../defender/Defender.h"
#include "../edits/AccountRecoverySpend.h"
#include "../login/AccountSecondFactor.h"
#include "../login/ShareOwner.h"
#include "ApiRouteTable.h"

namespace ApiHolder {

namespace {

constexpr int STATUS_ENABLED = 1;

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The path names the holder's own account. A directory user's name is
// the one the directory compares, whatever case the login was typed in.
bool isOwn(const std::string& named, const AccountHolder& holder)
{
    const std::string own = utf8Of(holder.name);
    return named == own || (holder.fromDirectory && lower(named) == lower(own));
}

// Whether the account may still do what its login let it do: there (a
// directory user: the directory finds it now), enabled, not locked.
ApiResponse standing(const AccountHolder& holder, bool& stands)
{
    stands = false;
    // An anonymous login is the anonymous account's.
    const std::string name = holder.anonymous ? holder.name.substr(0, holder.name.find('|')) : holder.name;
    DataAccount account;
    const ShareOwner::Found found = ShareOwner::find(name, account);
    if (found == ShareOwner::Found::UNAVAILABLE) return errorWord(503, "unavailable");
    if (found == ShareOwner::Found::GONE || account.getStatus() != STATUS_ENABLED ||
        Defender::global().isAccountLocked(account.getName()))
        return errorWord(403, "locked");
    stands = true;
    return {};
}

}  // namespace

std::string utf8Of(const std::string& sjis)
{
    std::string text;
    return win32::cp932::toUtf8(sjis, text) ? text : sjis;
}

std::string callerOf(const AccountHolder& holder)
{
    return "web client: " + utf8Of(holder.name);
}

ApiResponse answer(int status, const nlohmann::json& body)
{
    ApiResponse response;
    response.status = status;
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

ApiResponse errorWord(int status, const std::string& word)
{
    ApiResponse response = answer(status, {{"error", word}});
    response.reason = word;
    return response;
}

ApiResponse refused(const std::string& reason)
{
    ApiResponse response = answer(400, {{"error", "refused"}, {"reason", reason}});
    response.reason = reason;
    return response;
}

ApiHandler own(Handler handler, bool admitted)
{
    return [handler = std::move(handler), admitted](const ApiRequest& request) -> ApiResponse {
        if (request.holder == nullptr)
            return ApiResponse::error(403, "an account's own route: only the account, logged in to the web "
                                           "client, uses it (an administrator changes it through /accounts)");
        const AccountHolder& holder = *request.holder;
        if (request.parameters.empty() || !isOwn(request.parameters.front(), holder))
            return errorWord(403, "holder");
        if (admitted) {
            bool stands = false;
            ApiResponse refusedStanding = standing(holder, stands);
            if (!stands) return refusedStanding;
        }
        return handler(request, holder);
    };
}

void install()
{
    // These rows alone: a holder's request never reaches an
    // administrator's route.
    static ApiContext context;
    static const ApiRoutes routes = [] {
        ApiRoutes made;
        addHolderRoutes(made, context);
        addHolderShareRoutes(made, context);
        return made;
    }();
    // A recovery code given at a login is taken out of the account's record
    // by an edit of the running server's.
    AccountSecondFactor::setRecoverySpender(AccountRecoverySpend::spend);
    AccountHolderApi::set([](const std::string& method, const std::string& path, const std::string& body,
                             const AccountHolder& holder) -> AccountHolderApi::Answer {
        ApiRequest request;
        request.method = method;
        request.path = path;
        request.body = body;
        request.caller = callerOf(holder);
        request.holder = &holder;
        const ApiResponse answered = routes.dispatch(request);
        return {answered.status, answered.body};
    });
}

}  // namespace ApiHolder
