#pragma once
// The account holder of a web client's login, as the API's routes of an
// account by itself take their caller (api/ApiHolderRoutes.cpp): its
// password, SSH keys, second factor and share links are changed there,
// through the login and the administration's own operations, never by
// the WebDAV session, which only hands over who its login resolved. The
// routes' rights are over this account alone.
//
// The web server's library cannot link the API: the API hands its router
// in at its start (set), before the web port serves.
//
// Threads: set before the web port serves; answer is called from any
// session's thread, with that session's holder.
#include <functional>
#include <string>

#include "../login/AccountLogin.h"
#include "PasswordProof.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/storage/Storage.h"

struct AccountHolder {
    // The account's name as the accounts hold names (Shift_JIS): the
    // login's, a directory user's as the directory holds it.
    std::string name;
    // A directory user: its password, keys and second factor are the
    // directory's.
    bool fromDirectory = false;
    // An anonymous login ("anonymous|address"), which owns no share.
    bool anonymous = false;
    // The web login (its cookie) the page's changes are made under.
    std::string cookie;
    // Where the client is, for the login's proof of a password.
    PasswordProof::Client client;
    // The session's party: a wrong password or code given to a route is
    // scored and recorded as a wrong login's.
    LoginParty* party = nullptr;
    // The home and the policy the login resolved: a share's path is found
    // and judged there.
    orva3::storage::Storage* storage = nullptr;
    const orva3::session::SessionPolicy* policy = nullptr;
};

namespace AccountHolderApi {

struct Answer {
    int status = 404;
    std::string json;
};

// path: the API's ("/holders/NAME/keys"), the name in UTF-8.
using Router = std::function<Answer(const std::string& method, const std::string& path, const std::string& body,
                                    const AccountHolder& holder)>;

void set(Router router);
// The route's answer; 503 when no router is set (the server runs without
// its API).
Answer answer(const std::string& method, const std::string& path, const std::string& body,
              const AccountHolder& holder);

}  // namespace AccountHolderApi
