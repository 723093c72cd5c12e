#pragma once
// The SSH methods an account (or its group) asks in order over SFTP, its
// sshSteps: "publickey,password", "publickey,keyboard-interactive" or
// "password,keyboard-interactive"; empty: one method of its sshMethods is
// enough, as before. keyboard-interactive is the second factor's code and
// comes last; an account with a TOTP key whose steps do not name it is
// asked its code after the last of them all the same, and one whose steps
// name it without a key can never give a right code (its steps are not met
// by the key or password alone).
//
// Each step is answered by SSH's partial success naming the next method;
// the login decides on every method given so far at once (LoginSteps'
// prove step), so a later step never stands on an earlier one's word.
//
// Threads: any; values only.
#include <string>
#include <vector>

#include "../records/DataAccount.h"
#include "AccountLogin.h"

namespace SshLoginSteps {

inline constexpr const char* PASSWORD = "password";
inline constexpr const char* PUBLIC_KEY = "publickey";
inline constexpr const char* CODE = "keyboard-interactive";

struct Required {
    // The first factors in their order ("publickey", "password"); empty:
    // any one of the account's sshMethods.
    std::vector<std::string> factors;
    // The steps end with the code (named, or the account's TOTP key).
    bool code = false;
};

Required of(const DataAccount& account);
// The first factors the request brings, in the order given: its methods,
// else the one its key or password makes.
std::vector<std::string> given(const AccountLogin::Request& request);
// The request brings a password among its factors.
bool bringsPassword(const AccountLogin::Request& request);
// The methods given are the account's first steps in their order (or,
// without steps, one method its sshMethods allows).
bool inOrder(const DataAccount& account, const AccountLogin::Request& request);
// The first factor asked next after those given ("" when they are all
// given).
std::string nextFactor(const DataAccount& account, const AccountLogin::Request& request);
// Whether the account may begin by the method (a key offered before the
// login: only an account whose first step is a key takes one).
bool beginsWith(const DataAccount& account, const std::string& method);
// "a,b,c".
std::string joined(const std::vector<std::string>& methods);

}  // namespace SshLoginSteps
