#pragma once
// What an account changes of itself from the web client (its password, its
// SSH public keys, its second factor), done by the administration's own
// operations with their checks and records (2000130, naming the account as
// who asked), which the web server's library cannot link: the part of the
// server that holds them hands the operation in at its start (the admin
// API's, AdminApi::start).
//
// Threads: set before the web port serves; called from any session's.
#include <functional>
#include <string>

namespace AccountSelfService {

// An edit of the account (its name in UTF-8): option "password" (word: the
// new password), "add-key" (word: an authorized_keys line), "remove-key"
// (word: a key's fingerprint) or "totp-secret" (word: the second factor's
// key; "" drops it). Answers "" when it is done, else why not (a line for
// the account to read).
using Edit = std::function<std::string(const std::string& account, const std::string& option,
                                       const std::string& word, const std::string& caller)>;

void set(Edit edit);
// The edit, done; "the server cannot change accounts from the web" when
// none is set.
std::string edit(const std::string& account, const std::string& option, const std::string& word,
                 const std::string& caller);

}  // namespace AccountSelfService
