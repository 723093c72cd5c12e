#pragma once
// A session's place among the sessions logged in to an account
// (AccountActivity, which holds each account's session limit): taken at a
// login, given back when the session logs out, logs in again or ends.
//
// Threads: the session's own.
#include <string>

class AccountSeat {
public:
    AccountSeat() = default;
    ~AccountSeat();
    AccountSeat(const AccountSeat&) = delete;
    AccountSeat& operator=(const AccountSeat&) = delete;

    // Takes a place among the account's sessions (the one held before given
    // back first): false, and none held, when `most` sessions (above 0)
    // hold one already. first: no other session of the account holds one.
    bool take(const std::string& account, int most, bool& first);
    // Gives the place back (nothing when none is held).
    void leave();
    const std::string& account() const { return account_; }

private:
    std::string account_;
};
