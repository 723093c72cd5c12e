/*
 * Reads and edits an installation's account groups, kept either in the data folder's XML file or
 * in the site's PostgreSQL store. Each edit first checks its input without touching either place,
 * then hands a lambda over the whole list to editGroups, which reads the list, runs the lambda,
 * moves versions on, writes the list back and passes it to the installation. A refusal inside the
 * lambda leaves before the write, so the stored groups stay as they were. Success is told only
 * after editGroups has returned.
 */
#include "GroupOperations.h"

#include <functional>

#include "../records/AccessGroup.h"
#include "../records/AccountGroups.h"
#include "../records/DataFileLock.h"
#include "../records/GroupFields.h"
#include "../records/RecordField.h"
#include "../records/SettingChecks.h"
#include "../records/XmlReadState.h"
#include "../store/StoreError.h"
#include "../store/StoreLists.h"
#include "../store/StoreSchema.h"
#include "AccountOptions.h"
#include "AdminWords.h"
#include "RecordVersions.h"

using AdminWords::toLinux;
using AdminWords::toShown;

namespace {

// The options that edit rather than set a field, and are policy.
const char* const EDITING[] = {"allow", "folder-rule", "folder-rules"};

std::string groupsPath(AdminInstallation& installation)
{
    return installation.getDataDir() + AccessGroup::FILE;
}

// Only the BROKEN state is refused; any other passes with whatever was read. The refusal keeps
// editGroups from writing a list built on a failed read over a damaged file.
DataAccountList readFile(const std::string& path)
{
    DataAccountList groups;
    AccessGroup reader;
    reader.read(path, groups);
    if (reader.getReadState() == XmlReadState::BROKEN)
        refuseAdmin(AdminRefusal::FAILED, "the group file does not read: " + toLinux(path));
    return groups;
}

bool onStore(AdminInstallation& installation)
{
    return installation.readStoreSettings().isPostgresql();
}

// The site's store at a version that holds the groups.
StoreConnection& groupStore(AdminInstallation& installation)
{
    StoreConnection& connection = installation.store();
    // Checked before any query for groups, so that a store with an older schema answers with the
    // advice to migrate rather than with a failed query.
    if (!StoreSchema::uses(connection, StoreSchema::ACCOUNT_GROUPS))
        refuseAdmin(AdminRefusal::UNAVAILABLE,
                    "the store's schema holds no account groups yet: migrate it (orva-ftpd-admin store migrate)");
    return connection;
}

// Runs the steps and returns what they return. Only a StoreError is turned into UNAVAILABLE here;
// a refusal made inside the steps, such as TAKEN or UNKNOWN, keeps its own kind.
template <typename Steps>
auto onTheStore(Steps steps)
{
    try {
        return steps();
    } catch (const StoreError& error) {
        refuseAdmin(AdminRefusal::UNAVAILABLE, std::string("the store refused: ") + error.what() + "; nothing changed");
    }
}

// The groups edited, each one changed a version on (RecordVersions.h).
DataAccountList versionedEdit(const DataAccountList& before, const std::function<void(DataAccountList&)>& edit)
{
    // The edit works on a copy, because RecordVersions::groups needs the list from before and
    // after to tell which groups changed.
    DataAccountList groups = before;
    edit(groups);
    return RecordVersions::groups(before, groups);
}

// The groups read, edited and written in one transaction of the store, or
// under the data folder's lock.
void editGroups(AdminInstallation& installation, const std::function<void(DataAccountList&)>& edit)
{
    if (onStore(installation)) {
        onTheStore([&] {
            StoreConnection& connection = groupStore(installation);
            StoreTransaction transaction(connection);
            // The lock comes before the load, so no other editor that takes it can change the
            // groups between this read and the save.
            StoreLists::lockGroups(connection);
            DataAccountList groups = StoreLists::loadGroups(connection);
            groups = versionedEdit(groups, edit);
            StoreLists::saveGroups(connection, groups);
            transaction.commit();
            // Handed on only after the commit, so the installation does not learn of groups the
            // store has not taken.
            installation.groupsEdited(groups);
        });
        return;
    }
    // Held to the end of the function, so that the read, the edit and the write count as one step
    // for everyone who takes this lock.
    DataFileLock lock(installation.getDataDir());
    if (!lock.isHeld())
        refuseAdmin(AdminRefusal::FAILED, "the data folder's lock file cannot be made: " +
                                              toLinux(installation.getDataDir() + DataFileLock::LOCK_FILE));
    const std::string path = groupsPath(installation);
    DataAccountList groups = versionedEdit(readFile(path), edit);
    AccessGroup writer;
    if (!writer.write(path, groups))
        refuseAdmin(AdminRefusal::FAILED, "the group file cannot be written: " + toLinux(path));
    installation.groupsEdited(groups);
}

// The edit's options into the group; one a group does not take is refused.
void applyOptions(const AccountEdit& edit, DataAccount& group)
{
    // All keys are looked at before one is applied, so an option a group does not take leaves the
    // group untouched.
    for (const auto& [key, word] : edit.options)
        if (!GroupOperations::takes(key)) refuseAdmin(AdminRefusal::INPUT, "a group takes no --" + key, key);
    AccountOptions::apply(edit, group);
}

// Gives a copy: a change made to it reaches the list only through groups.update.
DataAccount existing(const DataAccountList& groups, const std::string& name)
{
    if (!groups.exists(name)) refuseAdmin(AdminRefusal::UNKNOWN, "no group " + toShown(name), "name");
    return groups.findByName(name);
}

}  // namespace

namespace GroupOperations {

// The key comes without its leading dashes. Options in EDITING pass by name; another key must be a
// known account option with a row whose element is among the policy elements. An unknown key or an
// option without a row gives false.
bool takes(const std::string& key)
{
    for (const char* editing : EDITING)
        if (key == editing) return true;
    const AccountOption* option = AccountOptions::byKey(key);
    if (option == nullptr || option->row == nullptr) return false;
    // Compared as text through std::string, since two plain char pointers would compare by
    // address.
    for (const char* element : AccountGroups::policyElements())
        if (std::string(element) == option->row->element) return true;
    return false;
}

std::string groupName(const std::string& utf8)
{
    // Converted first, so that the name check sees the name in the form the record will hold.
    const std::string name = AdminWords::toRecordText(utf8, "the group name", "name");
    if (!SettingChecks::isGroupName(name))
        refuseAdmin(AdminRefusal::INPUT,
                    "a group name is 1 to 64 bytes without a comma or a blank at either end: " + toShown(name), "name");
    return name;
}

DataAccountList read(AdminInstallation& installation)
{
    if (onStore(installation))
        return onTheStore([&] { return StoreLists::loadGroups(groupStore(installation)); });
    return readFile(groupsPath(installation));
}

bool onSiteStore(AdminInstallation& installation)
{
    return onStore(installation);
}

AdminOutcome replaceAll(AdminInstallation& installation, const DataAccountList& given)
{
    return adminAttempt([&] {
        // One bad name refuses the whole replacement before the edit starts.
        for (const DataAccount& group : given.getList())
            if (!SettingChecks::isGroupName(group.getName()))
                refuseAdmin(AdminRefusal::INPUT, "not a group name: " + toShown(group.getName()), "name");
        editGroups(installation, [&given](DataAccountList& groups) { groups = given; });
    });
}

AdminOutcome add(AdminInstallation& installation, const AccountEdit& edit)
{
    return adminAttempt([&] {
        DataAccount group;
        group.setName(groupName(edit.name));
        group.setStatus(1);
        applyOptions(edit, group);
        editGroups(installation, [&](DataAccountList& groups) {
            int id = 0;
            // An answer other than 1 is taken to mean that the name is in use. The id that add
            // fills in is not needed here.
            if (groups.add(group, id) != 1)
                refuseAdmin(AdminRefusal::TAKEN, "the group " + toShown(group.getName()) + " exists already", "name");
        });
        installation.tell("group " + toShown(group.getName()) + " added");
    });
}

AdminOutcome change(AdminInstallation& installation, const AccountEdit& edit)
{
    return adminAttempt([&] {
        const std::string name = groupName(edit.name);
        if (!edit.rename && edit.options.empty()) refuseAdmin(AdminRefusal::INPUT, "group change needs an option");
        // Without a rename both names are equal, so the code below can use newName in either case.
        const std::string newName = edit.rename ? groupName(*edit.rename) : name;
        // The words first, on an empty group: bad input whatever the file.
        DataAccount checked;
        applyOptions(edit, checked);
        editGroups(installation, [&](DataAccountList& groups) {
            DataAccount group = existing(groups, name);
            // The version is checked on the group as read under the lock, so an edit made since
            // the editor's own read is noticed.
            RecordVersions::require(group, edit.version, "group", toShown(name));
            group.setVersion(RecordVersions::next(group.getVersion()));
            // Applied a second time, now to the stored group, so that fields the edit does not
            // name keep their values.
            applyOptions(edit, group);
            if (newName != name) {
                if (groups.exists(newName))
                    refuseAdmin(AdminRefusal::TAKEN, "the group " + toShown(newName) + " exists already", "name");
                group.setName(newName);
            }
            // Looked up under the old name, since the group may carry the new one by now.
            groups.update(name, group);
        });
        installation.tell("group " + toShown(newName) + " changed");
    });
}

AdminOutcome remove(AdminInstallation& installation, const std::string& word, const std::optional<int>& expected)
{
    return adminAttempt([&] {
        const std::string name = groupName(word);
        editGroups(installation, [&](DataAccountList& groups) {
            // A missing group is refused as UNKNOWN before its version is compared.
            RecordVersions::require(existing(groups, name), expected, "group", toShown(name));
            groups.remove(name);
        });
        installation.tell("group " + toShown(name) + " removed");
        // The group is already gone at this point and the accounts are left as they are, so this
        // only warns.
        for (const DataAccount& account : installation.readAccounts().getList())
            for (const std::string& member : AccountGroups::namesOf(account))
                if (member == name)
                    installation.warn("the account " + toShown(account.getName()) + " still names the group " +
                                      toShown(name) + ": it is skipped until made again");
    });
}

}  // namespace GroupOperations
