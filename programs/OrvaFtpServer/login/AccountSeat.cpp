/*
 * Keeps the joined account's name as the mark of a held place.
 */
#include "AccountSeat.h"

#include "../services/AccountActivity.h"

AccountSeat::~AccountSeat()
{
    leave();
}

bool AccountSeat::take(const std::string& account, int most, bool& first)
{
    leave();
    if (!AccountActivity::global().join(account, most, first)) return false;
    account_ = account;
    return true;
}

void AccountSeat::leave()
{
    if (account_.empty()) return;
    AccountActivity::global().leave(account_);
    // Emptied so that a later call, the destructor's included, returns at once.
    account_.clear();
}
