/*
 * Gives each record of a list about to be written its version, by finding the record of the same
 * id in the list as it stood and comparing the two. Accounts and groups share a list type but are
 * compared by different field tables. The require functions are the other half: they hold the
 * version an editor read against the current one, and should run before the version is moved on.
 */
#include "RecordVersions.h"

#include <climits>

#include "../records/GroupFields.h"
#include "AdminError.h"
#include "RecordMerge.h"

namespace RecordVersions {

namespace {

// The version a record of the written list takes from the list as it
// stood: the same record keeps its own, a changed one is one on, a new one
// starts at 1.
template <typename Record, typename Same>
int versionOf(const Record& written, const Record& before, bool existed, Same same)
{
    // The order of these tests matters. From version 4, a record already moved to 5 stays at 5 and
    // is not counted twice; one with a changed field goes from 4 to 5; an unchanged one is put
    // back to 4 even if it was written with 3.
    if (!existed) return written.getVersion() > 0 ? written.getVersion() : 1;
    if (written.getVersion() > before.getVersion()) return written.getVersion();
    if (same(written, before)) return before.getVersion();
    return next(before.getVersion());
}

template <typename Same>
DataAccountList accountRecords(const DataAccountList& before, const DataAccountList& written, Same same)
{
    DataAccountList versioned = written;
    for (DataAccount account : written.getList()) {
        // A lookup that finds nothing shows by an id other than the one asked for, which makes the
        // record a new one.
        const DataAccount old = before.findById(account.getId());
        account.setVersion(versionOf(account, old, old.getId() == account.getId(), same));
        versioned.update(account.getName(), account);
    }
    return versioned;
}

}  // namespace

int next(int version)
{
    // Wraps to 1 rather than overflowing, and not to 0, which stands for a record without a
    // version.
    return version < INT_MAX ? version + 1 : 1;
}

DataAccountList accounts(const DataAccountList& before, const DataAccountList& written)
{
    return accountRecords(before, written, RecordMerge::sameAccount);
}

DataAccountList groups(const DataAccountList& before, const DataAccountList& written)
{
    return accountRecords(before, written, [](const DataAccount& one, const DataAccount& other) {
        for (const RecordField<DataAccount>& field : GroupFields::all())
            if (field.get(one) != field.get(other)) return false;
        return true;
    });
}

DataFailureList failures(const DataFailureList& before, const DataFailureList& written)
{
    DataFailureList versioned = written;
    for (DataFailure rule : written.getList()) {
        const DataFailure old = before.findById(rule.getId());
        rule.setVersion(versionOf(rule, old, old.getId() == rule.getId(), RecordMerge::sameRule));
        versioned.update(rule.getId(), rule);
    }
    return versioned;
}

void require(const DataRecord& record, const std::optional<int>& expected, const std::string& kind,
             const std::string& name)
{
    require(record.getVersion(), expected, kind, name);
}

void require(int version, const std::optional<int>& expected, const std::string& kind, const std::string& name)
{
    // No expected version means no check, so the write goes ahead whatever the version is.
    if (!expected || *expected == version) return;
    refuseAdmin(AdminRefusal::STALE,
                "the " + kind + " " + name + " was changed by another administrator since version " +
                    std::to_string(*expected) + " was read: it is at version " + std::to_string(version) +
                    "; nothing changed",
                "version");
}

bool parse(const std::string& word, std::optional<int>& version)
{
    version.reset();
    // Nine digits at most keep std::stoi within an int: 999999999 fits, while ten digits might
    // not.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    version = std::stoi(word);
    return true;
}

}  // namespace RecordVersions
