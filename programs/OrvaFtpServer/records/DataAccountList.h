#pragma once
// The FTP accounts in display and file order, keyed by name (byte for byte,
// case counts), with maxId, the highest account id handed out so far.
//
// Threads: the server's global list is read and counted by session threads
// while the settings window assigns its working copy to it. Every operation
// below, copying and assignment included, runs under DataLock, and every
// lookup answers a copy, so no caller ever holds a reference into the list.
// Hold a DataLock::Guard yourself only to make several calls one step.
#include <string>

#include "DataAccount.h"
#include "orva3/container/ArrayList.h"
#include "orva3/data/Data.h"

class DataAccountList : public orva3::data::Data {
public:
    DataAccountList();
    DataAccountList(const DataAccountList& other);
    DataAccountList& operator=(const DataAccountList& other);
    ~DataAccountList() override;

    // Locked: the text form fills the list's own scratch pairs.
    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    // className only.
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    // Every account removed, maxId 0.
    void clear() override;

    void setMaxId(int value);
    int getMaxId() const;

    // A new id, max(maxId, highest id present, 0) + 1, written into the
    // account and into id, then a copy appended: 1. A name already present,
    // or no id left below the largest int: -1, nothing changed.
    int add(DataAccount& account, int& id);
    // A copy with the id it brings: 1; a name already present: -1. maxId
    // stays.
    int addLoaded(const DataAccount& account);
    // Overwrites the first account of that name with every field of the
    // given one (a rename brings the new name): 1; no such name: 0.
    int update(std::string name, const DataAccount& account);
    // 1 removed, 0 no such name; maxId stays.
    int remove(std::string name);
    bool exists(std::string name) const;
    // An account of that name under another id.
    bool existsOther(std::string name, int id) const;
    // Copies; a cleared account with id -1 when nothing matches.
    DataAccount findById(int id) const;
    DataAccount findByName(std::string name) const;
    orva3::container::ArrayList<DataAccount> getList() const;
    // The fail counts of the accounts both lists hold (by id) taken from
    // counted: sessions count there while an editor edits its copy.
    void keepFailCounts(const DataAccountList& counted);
    // false when no account has the name.
    bool incrementFailCount(std::string name);
    bool resetFailCount(std::string name);
    // The name must match exactly; "anonymous" (name lower-cased) takes any
    // password, every other account the password its stored form was made
    // from (AccountPassword::check: the current hash or the old digest).
    // Ignores status: refusing a disabled account is the caller's test.
    // Slow on purpose; never call it holding DataLock.
    bool checkPassword(std::string name, std::string password) const;
    // After a successful login: an account still in the old stored form
    // whose password this is gets the current form. True when rewritten.
    // Never call it holding DataLock.
    bool rewriteOldPassword(std::string name, std::string password);

protected:
    orva3::container::ArrayList<DataAccount> list_;
    int maxId_;
};
