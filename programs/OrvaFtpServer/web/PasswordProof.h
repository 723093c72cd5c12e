#pragma once
// The password an account logged in to the web client gives again on its
// own page (the current one before a new one, the one that removes its
// second factor), proven by the login every protocol makes (AccountLogin,
// the password alone): a locked or disabled account is refused its right
// password as its logins are, a directory user's is asked of the
// directory, and a wrong one is recorded, scored and counted towards the
// account's lock as a wrong login's. The session's own party writes what
// the login writes.
//
// Threads: the session's own.
#include <string>

#include "../login/AccountLogin.h"

namespace PasswordProof {

enum class Answer {
    PROVEN,
    REFUSED,      // wrong, or the account may not log in now
    UNAVAILABLE,  // the directory did not answer: nothing was scored
};

struct Proof {
    Answer answer = Answer::REFUSED;
    // The account is a directory user's (the directory proved it).
    bool fromDirectory = false;
};

// Where the session's client is, as its login named it.
struct Client {
    std::string address;
    int port = 0;
    std::string listener;
};

// user: the account's name as the accounts hold names (Shift_JIS, the
// session's own); password: as the page sent it (UTF-8).
Proof prove(const std::string& user, const std::string& password, const Client& client, LoginParty& party);

}  // namespace PasswordProof
