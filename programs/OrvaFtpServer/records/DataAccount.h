#pragma once
// One FTP account. The name is the account list's key (byte for byte, case
// counts). The password is held in its stored form, made and checked by
// AccountPassword (a salted yescrypt hash; old accounts: a SHA-256 digest).
//
// The text form lists the password as "********" (empty when the stored form
// does not decode), never the digest; userDir, loginDir and remaker are not
// listed.
#include <string>

#include "AccountLimits.h"
#include "DataRecord.h"
#include "orva3/type/DateTime.h"
#include "orva3/type/Password.h"

class DataAccount : public DataRecord {
public:
    // What the text form shows for a password that is set.
    static const char* const HIDDEN_PASSWORD;

    DataAccount();
    DataAccount(const DataAccount& other);
    DataAccount& operator=(const DataAccount& other);
    ~DataAccount() override;

    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    void clear() override;

    void setId(int value);
    int getId() const;
    void setName(std::string value);
    std::string getName() const;
    void setPassword(orva3::type::Password value);
    orva3::type::Password getPassword() const;
    void setPermission(int value);
    int getPermission() const;
    void setChangeDate(orva3::type::DateTime value);
    orva3::type::DateTime getChangeDate() const;
    void setFailCount(int value);
    int getFailCount() const;
    // 1 enabled; anything else may not log in.
    void setStatus(int value);
    int getStatus() const;
    // Relative to the server's root; may hold "${user}".
    void setUserDir(std::string value);
    std::string getUserDir() const;
    void setLoginDir(std::string value);
    std::string getLoginDir() const;
    void setRemaker(std::string value);
    std::string getRemaker() const;
    // The operations denied (SessionPolicy's OP_* bits) are permission;
    // the rest of the account's policy is here.
    void setLimits(AccountLimits value);
    const AccountLimits& getLimits() const;
    AccountLimits& limits();
    // The groups it belongs to, a comma list of their names in order
    // (AccountGroups.h); empty: none.
    void setGroups(std::string value);
    const std::string& getGroups() const;

protected:
    int id_;
    std::string name_;
    orva3::type::Password password_;
    int permission_;
    orva3::type::DateTime changeDate_;
    int failCount_;
    int status_;
    std::string userDir_;
    std::string loginDir_;
    std::string remaker_;
    AccountLimits limits_;
    std::string groups_;
};
