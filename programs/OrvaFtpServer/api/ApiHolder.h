#pragma once
// The API's routes of an account by itself, below "/holders/{name}": its
// password, SSH keys and second factor (ApiHolderRoutes.cpp) and its share
// links (ApiHolderShareRoutes.cpp). Their caller is the account holder a
// web client's login resolved (AccountHolder.h, ApiRequest::holder): a
// route serves only the account of its path's name, and only while the
// account may still log in (it is there, enabled and not locked; a
// directory user is found by the directory now). An administrator's
// request on the admin API's own listeners is refused them: an
// administrator changes an account through /accounts.
//
// Their answers are the web client's: {"error": word} for a refusal the
// page words itself, with "reason" when the administration's check gave
// one.
//
// Threads: any; the rows are made once, before the web port serves.
#include <functional>
#include <string>

#include "../web/AccountHolder.h"
#include "ApiExchange.h"
#include "ApiRoutes.h"

namespace ApiHolder {

using Handler = std::function<ApiResponse(const ApiRequest&, const AccountHolder&)>;

// The row's handler, for the holder of the path's account alone. admitted:
// the account's standing is checked first (a route that proves the
// password leaves that to the login, which refuses a locked account as
// a wrong password).
ApiHandler own(Handler handler, bool admitted = true);

// {"error": word}: a word the web client turns into its own language's
// text, never shown as it is; and {"error": "refused", "reason": why}.
ApiResponse errorWord(int status, const std::string& word);
ApiResponse refused(const std::string& reason);
ApiResponse answer(int status, const nlohmann::json& body);

// The records' Shift_JIS as UTF-8.
std::string utf8Of(const std::string& sjis);
// Who asked, for the administration's records: "web client: NAME".
std::string callerOf(const AccountHolder& holder);

// Hands the web client the router of these routes (AccountHolderApi).
void install();

}  // namespace ApiHolder
