/*
 * Keeps the accounts in one list that is searched from the front under DataLock, for logins and
 * editors alike. A login's checkPassword copies the account out, hashes outside the lock and notes
 * a right password in VerifiedPasswords; rewriteOldPassword may then replace an old stored form.
 * Assignment, clear, update and remove drop the remembered passwords their change affects, before
 * the list itself changes. Locked methods call each other, as add does exists, so DataLock has to
 * let the thread that holds it in again.
 */
#include "DataAccountList.h"

#include <limits>
#include <map>

#include "AccountPassword.h"
#include "DataLock.h"
#include "RecordIds.h"
#include "VerifiedPasswords.h"
#include "orva3/UtilityString.h"

namespace {
// Compared with a lower-cased name, so it has to stay in lower case itself.
const char* const ANONYMOUS_NAME = "anonymous";
}

DataAccountList::DataAccountList() : maxId_(0)
{
    DataAccountList::clear();
}

// The list and maxId_ are copied in the body, under one guard, so that they belong to the same
// moment.
DataAccountList::DataAccountList(const DataAccountList& other)
    : orva3::Object(other), orva3::data::Data(other), maxId_(0)
{
    DataLock::Guard guard(DataLock::get());
    list_ = other.list_;
    maxId_ = other.maxId_;
}

namespace {

// What a verified password of the account depends on besides the password.
std::string verifiedState(const DataAccount& account)
{
    // Status 1 with the stored form "abc" gives "1:abc". The number holds no colon, so two
    // different pairs never give the same text.
    return std::to_string(account.getStatus()) + ":" + account.getPassword().getStored();
}

// The accounts whose password, status or presence differ between the two
// lists lose their verified passwords.
void forgetChanged(const orva3::container::ArrayList<DataAccount>& before,
                   const orva3::container::ArrayList<DataAccount>& after)
{
    // What stays in the map is gone or changed. With a, b, c before and a, a changed b and d
    // after, a is erased as equal, b and d are forgotten in the loop, and b and c are forgotten
    // from the rest; forgetting b twice does no harm.
    std::map<std::string, std::string> states;
    for (const DataAccount& each : before) states[each.getName()] = verifiedState(each);
    for (const DataAccount& each : after) {
        const auto found = states.find(each.getName());
        if (found != states.end() && found->second == verifiedState(each)) {
            states.erase(found);
        } else {
            VerifiedPasswords::global().forget(each.getName());
        }
    }
    for (const auto& gone : states) VerifiedPasswords::global().forget(gone.first);
}

}  // namespace

DataAccountList& DataAccountList::operator=(const DataAccountList& other)
{
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        // Has to run before list_ is overwritten, since it compares the old accounts with the new
        // ones.
        forgetChanged(list_, other.list_);
        list_ = other.list_;
        maxId_ = other.maxId_;
    }
    return *this;
}

DataAccountList::~DataAccountList() {}

std::string DataAccountList::toString(std::string pairSeparator, std::string keySeparator,
                                      std::string valueOpen, std::string valueClose)
{
    DataLock::Guard guard(DataLock::get());
    return orva3::data::Data::toString(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataAccountList::addProperties(std::string pairSeparator, std::string keySeparator,
                                    std::string valueOpen, std::string valueClose)
{
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataAccountList::clear()
{
    DataLock::Guard guard(DataLock::get());
    // The names are needed to forget the passwords, so this comes before the list is emptied.
    for (const DataAccount& each : list_) VerifiedPasswords::global().forget(each.getName());
    list_.clear();
    maxId_ = 0;
}

// Taken unchecked: a value below an id in use does no harm, because add() also looks at the ids
// present.
void DataAccountList::setMaxId(int value)
{
    DataLock::Guard guard(DataLock::get());
    maxId_ = value;
}

int DataAccountList::getMaxId() const
{
    DataLock::Guard guard(DataLock::get());
    return maxId_;
}

int DataAccountList::add(DataAccount& account, int& id)
{
    DataLock::Guard guard(DataLock::get());
    if (exists(account.getName())) {
        return -1;
    }
    int highest = 0;
    for (const DataAccount& each : list_) {
        if (each.getId() > highest) {
            highest = each.getId();
        }
    }
    // With maxId_ 3 and ids 2 and 7 the next id is 8. With maxId_ 10 and the same ids it is 11, so
    // the id of a removed account is not handed out again.
    int next = 0;
    if (!RecordIds::next(maxId_, highest, next)) {
        return -1;
    }
    maxId_ = next;
    // The id is set before the copy is appended, so the caller's account and the list's entry
    // agree.
    account.setId(maxId_);
    id = maxId_;
    list_.add(account);
    return 1;
}

// Only the name is tested. Of two loaded accounts with the same id both stay, and findById answers
// the first.
int DataAccountList::addLoaded(const DataAccount& account)
{
    DataLock::Guard guard(DataLock::get());
    if (exists(account.getName())) {
        return -1;
    }
    list_.add(account);
    return 1;
}

// Works on a copy of counted's list and locks for each call, so the whole is not one step unless
// the caller holds a guard.
void DataAccountList::keepFailCounts(const DataAccountList& counted)
{
    for (const DataAccount& current : counted.getList()) {
        DataAccount mine = findById(current.getId());
        // A failed lookup brings id -1, which differs from the id searched for: the account was
        // removed here and is skipped.
        if (mine.getId() != current.getId()) continue;
        mine.setFailCount(current.getFailCount());
        // Written back under this list's own name, as the editor may have renamed the account: id
        // 5 may be "bob" in counted and "rob" here. The other edited fields stay, and a new count
        // alone forgets no verified password.
        update(mine.getName(), mine);
    }
}

// Does not test whether a new name is already taken; existsOther answers that beforehand.
int DataAccountList::update(std::string name, const DataAccount& account)
{
    DataLock::Guard guard(DataLock::get());
    for (DataAccount& each : list_) {
        if (each.getName() == name) {
            // Compared before the entry is overwritten, while its old state can still be read.
            if (account.getName() != name || verifiedState(account) != verifiedState(each)) {
                VerifiedPasswords::global().forget(name);
            }
            each = account;
            return 1;
        }
    }
    return 0;
}

int DataAccountList::remove(std::string name)
{
    DataLock::Guard guard(DataLock::get());
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if (it->getName() == name) {
            VerifiedPasswords::global().forget(name);
            // Erasing invalidates the iterator, so the loop is left at once.
            list_.erase(it);
            return 1;
        }
    }
    return 0;
}

bool DataAccountList::exists(std::string name) const
{
    DataLock::Guard guard(DataLock::get());
    for (const DataAccount& each : list_) {
        if (each.getName() == name) {
            return true;
        }
    }
    return false;
}

// Lets an account keep its own name when it is edited: if id 5 is "bob", asking for "bob" with id
// 5 is false and with id 6 true.
bool DataAccountList::existsOther(std::string name, int id) const
{
    DataLock::Guard guard(DataLock::get());
    for (const DataAccount& each : list_) {
        if (each.getId() != id && each.getName() == name) {
            return true;
        }
    }
    return false;
}

DataAccount DataAccountList::findById(int id) const
{
    DataLock::Guard guard(DataLock::get());
    for (const DataAccount& each : list_) {
        if (each.getId() == id) {
            return each;
        }
    }
    DataAccount none;
    none.setId(-1);
    return none;
}

DataAccount DataAccountList::findByName(std::string name) const
{
    DataLock::Guard guard(DataLock::get());
    for (const DataAccount& each : list_) {
        if (each.getName() == name) {
            return each;
        }
    }
    DataAccount none;
    none.setId(-1);
    return none;
}

orva3::container::ArrayList<DataAccount> DataAccountList::getList() const
{
    DataLock::Guard guard(DataLock::get());
    return list_;
}

// Changes the entry in place without update(): the count is no part of what a verified password
// depends on.
bool DataAccountList::incrementFailCount(std::string name)
{
    DataLock::Guard guard(DataLock::get());
    for (DataAccount& each : list_) {
        if (each.getName() == name) {
            // The count comes from the account file and from clients; it
            // stops at the largest value instead of overflowing.
            const int count = each.getFailCount();
            if (count < std::numeric_limits<int>::max()) each.setFailCount(count + 1);
            return true;
        }
    }
    return false;
}

bool DataAccountList::resetFailCount(std::string name)
{
    DataLock::Guard guard(DataLock::get());
    for (DataAccount& each : list_) {
        if (each.getName() == name) {
            each.setFailCount(0);
            return true;
        }
    }
    return false;
}

namespace {

// A copy of the named account, taken under the lock; false when none.
bool copyOf(const orva3::container::ArrayList<DataAccount>& list, const std::string& name, DataAccount& account)
{
    // The callers pass list_ without holding the lock; it is first read after this guard is taken.
    DataLock::Guard guard(DataLock::get());
    for (const DataAccount& each : list) {
        if (each.getName() == name) {
            account = each;
            return true;
        }
    }
    return false;
}

}  // namespace

bool DataAccountList::checkPassword(std::string name, std::string password) const
{
    DataAccount account;
    if (!copyOf(list_, name, account)) {
        return false;
    }
    // The account was already found by its exact name, so "Anonymous" gets in with any password
    // only if an account is spelled that way.
    if (orva3::UtilityString::toLower(name) == ANONYMOUS_NAME) {
        return true;
    }
    // The hash is slow on purpose: it works on a copy, outside the lock. A
    // stored form that decodes to nothing (empty or damaged) matches no
    // password, not even an empty one. A password that logged in lately
    // against the same stored form needs no hash again, nor does one that
    // comes while another login's check of it runs.
    const std::string stored = account.getPassword().getStored();
    // An empty stored form is kept out of VerifiedPasswords and goes straight to the check.
    if (stored.empty()) return AccountPassword::check(account.getPassword(), password) != AccountPassword::WRONG;
    VerifiedPasswords::Login login(VerifiedPasswords::global(), name, stored, password);
    if (login.verified()) return true;
    const AccountPassword::Check check = AccountPassword::check(account.getPassword(), password);
    // The old form is rewritten at this login: its stored form goes.
    login.checked(check == AccountPassword::RIGHT);
    // RIGHT_OLD lets the login through although it was not noted as verified above, so
    // rewriteOldPassword can follow.
    return check != AccountPassword::WRONG;
}

bool DataAccountList::rewriteOldPassword(std::string name, std::string password)
{
    DataAccount account;
    // Anonymous takes any password, so a rewrite would store whatever the client happened to send.
    if (!copyOf(list_, name, account) || orva3::UtilityString::toLower(name) == ANONYMOUS_NAME) {
        return false;
    }
    const std::string oldStored = account.getPassword().getStored();
    // A stored form already in the current form is left alone without
    // hashing again: the login that calls this has just checked it.
    orva3::type::Password stored(account.getPassword());
    if (AccountPassword::isCurrentForm(stored.decode())) {
        return false;
    }
    // Checked again rather than taken from the caller: a wrong password let through here would
    // become the account's password.
    if (AccountPassword::check(account.getPassword(), password) != AccountPassword::RIGHT_OLD) {
        return false;
    }
    const orva3::type::Password fresh = AccountPassword::make(password);
    // An empty result must not be stored, because it would match no password and shut the account
    // out.
    if (fresh.getStored().empty()) {
        return false;
    }
    // The hash was made without the lock, so the list is searched anew. If the account was removed
    // or given another password meanwhile, nothing matches and the newer state stands.
    DataLock::Guard guard(DataLock::get());
    for (DataAccount& each : list_) {
        // Only when nobody changed the password meanwhile.
        if (each.getName() == name && each.getPassword().getStored() == oldStored) {
            each.setPassword(fresh);
            return true;
        }
    }
    return false;
}
