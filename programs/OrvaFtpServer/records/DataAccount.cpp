/*
 * Holds the fields of one account and copies, clears and lists them. The copy constructor, the
 * assignment and clear() each name the members by hand, so a new field has to be added to all
 * three. DataAccountList depends on that: its lookups hand out copies, and its update() overwrites
 * an entry by assignment. The setters store what they get without a check and take no lock.
 */
#include "DataAccount.h"

const char* const DataAccount::HIDDEN_PASSWORD = "********";

// The numbers get a value here, and clear() then sets the whole record, so a new account and a
// cleared one are alike.
DataAccount::DataAccount() : id_(0), permission_(0), failCount_(0), status_(0)
{
    DataAccount::clear();
}

// orva3::Object is a virtual base, so the most derived class has to pass it on; left out, it would
// be default-constructed instead of copied.
DataAccount::DataAccount(const DataAccount& other)
    : orva3::Object(other),
      DataRecord(other),
      id_(other.id_),
      name_(other.name_),
      password_(other.password_),
      permission_(other.permission_),
      changeDate_(other.changeDate_),
      failCount_(other.failCount_),
      status_(other.status_),
      userDir_(other.userDir_),
      loginDir_(other.loginDir_),
      remaker_(other.remaker_),
      limits_(other.limits_),
      groups_(other.groups_)
{
}

// A field missing here would keep the target's old value, and an edited account would come back
// from the list half changed.
DataAccount& DataAccount::operator=(const DataAccount& other)
{
    DataRecord::operator=(other);
    id_ = other.id_;
    name_ = other.name_;
    password_ = other.password_;
    permission_ = other.permission_;
    changeDate_ = other.changeDate_;
    failCount_ = other.failCount_;
    status_ = other.status_;
    userDir_ = other.userDir_;
    loginDir_ = other.loginDir_;
    remaker_ = other.remaker_;
    limits_ = other.limits_;
    groups_ = other.groups_;
    return *this;
}

DataAccount::~DataAccount() {}

// limits_ and groups_ are not listed either, so two accounts with the same text form may still
// differ in policy.
void DataAccount::addProperties(std::string pairSeparator, std::string keySeparator,
                                std::string valueOpen, std::string valueClose)
{
    // The stamps come last, so the stamp base's own list is skipped.
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    properties_.addInt("id", id_);
    properties_.add("name", name_);
    // The digest is as good as the password to anyone who can read a log or
    // a dump, so only whether one is set shows.
    orva3::type::Password password(password_);
    properties_.add("password", password.decode().empty() ? "" : HIDDEN_PASSWORD);
    properties_.addInt("permission", permission_);
    properties_.addDateTime("changeDate", changeDate_);
    properties_.addInt("failCount", failCount_);
    properties_.addInt("status", status_);
    addStamps();
}

// Status 0 is not the enabled value 1, so a cleared account may not log in. The id becomes 0, not
// the -1 with which DataAccountList marks a failed lookup.
void DataAccount::clear()
{
    DataRecord::clear();
    id_ = 0;
    name_.clear();
    password_.clear();
    permission_ = 0;
    changeDate_.clear();
    failCount_ = 0;
    status_ = 0;
    userDir_.clear();
    loginDir_.clear();
    remaker_.clear();
    limits_ = AccountLimits();
    groups_.clear();
}

void DataAccount::setId(int value) { id_ = value; }
int DataAccount::getId() const { return id_; }
void DataAccount::setName(std::string value) { name_ = std::move(value); }
std::string DataAccount::getName() const { return name_; }
// Takes the stored form as it is and hashes nothing: a plain password goes through
// AccountPassword::make first, as in DataAccountList::rewriteOldPassword.
void DataAccount::setPassword(orva3::type::Password value) { password_ = value; }
orva3::type::Password DataAccount::getPassword() const { return password_; }
void DataAccount::setPermission(int value) { permission_ = value; }
int DataAccount::getPermission() const { return permission_; }
void DataAccount::setChangeDate(orva3::type::DateTime value) { changeDate_ = value; }
orva3::type::DateTime DataAccount::getChangeDate() const { return changeDate_; }
void DataAccount::setFailCount(int value) { failCount_ = value; }
int DataAccount::getFailCount() const { return failCount_; }
void DataAccount::setStatus(int value) { status_ = value; }
int DataAccount::getStatus() const { return status_; }
void DataAccount::setUserDir(std::string value) { userDir_ = std::move(value); }
std::string DataAccount::getUserDir() const { return userDir_; }
void DataAccount::setLoginDir(std::string value) { loginDir_ = std::move(value); }
std::string DataAccount::getLoginDir() const { return loginDir_; }
void DataAccount::setRemaker(std::string value) { remaker_ = std::move(value); }
std::string DataAccount::getRemaker() const { return remaker_; }
void DataAccount::setLimits(AccountLimits value) { limits_ = std::move(value); }
// Refers into this account, so it must not outlive it: a reference kept from
// findByName(name).getLimits() dangles once that temporary copy is gone.
const AccountLimits& DataAccount::getLimits() const { return limits_; }
// Changes the limits in place. On a copy from DataAccountList the change reaches the list only
// through update().
AccountLimits& DataAccount::limits() { return limits_; }
void DataAccount::setGroups(std::string value) { groups_ = std::move(value); }
const std::string& DataAccount::getGroups() const { return groups_; }
