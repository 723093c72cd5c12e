/*
 * Merges two edited copies of a list of accounts or rules against the list both started from.
 * mergeRecords settles each id of base or theirs through the field tables, then puts the survivors
 * in order. Records that only my copy has come back apart, because their ids are provisional and
 * may equal ids the other editor gave out. accounts() and failures() put the settled records in
 * with their ids first and the added ones after them, so that new ids follow the others; accounts
 * are also checked for a name that both editors added.
 */
#include "RecordMerge.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "../records/AccountFields.h"
#include "../records/FailureFields.h"

namespace RecordMerge {

namespace {

// Compares through the field table, so a field that joins the table counts as a change without an
// edit here. skipped names one element to ignore; null ignores none.
template <typename Record>
bool sameFields(std::span<const RecordField<Record>> fields, const Record& one, const Record& other,
                const char* skipped)
{
    for (const RecordField<Record>& field : fields) {
        if (skipped != nullptr && std::string(field.row.element) == skipped) continue;
        if (field.get(one) != field.get(other)) return false;
    }
    return true;
}

// A list's records, in order.
template <typename Record, typename List>
std::vector<Record> vectorOf(const List& list)
{
    // Held in a local so that begin and end belong to one container, even if getList returns by
    // value.
    const auto all = list.getList();
    return std::vector<Record>(all.begin(), all.end());
}

// Of records that share an id the first is kept, as emplace does not overwrite. mergeRecords keeps
// pointers into these maps, so they must live until the merged records are copied out.
template <typename Record>
std::map<int, Record> byId(const std::vector<Record>& records)
{
    std::map<int, Record> found;
    for (const Record& record : records) found.emplace(record.getId(), record);
    return found;
}

template <typename Record>
std::vector<int> idsOf(const std::vector<Record>& records)
{
    std::vector<int> ids;
    for (const Record& record : records) ids.push_back(record.getId());
    return ids;
}

// The ids of base that my copy holds, in my copy's order and in base's.
template <typename Record>
bool movedByMine(const std::vector<Record>& base, const std::vector<Record>& mine)
{
    const std::map<int, Record> inBase = byId(base);
    const std::map<int, Record> inMine = byId(mine);
    std::vector<int> mineOrder;
    std::vector<int> baseOrder;
    // Only ids present in both lists are compared, so an added or removed record is no move. With
    // base 1,2,3 a copy 1,3,4 gives 1,3 on both sides, while a copy 3,1 gives 3,1 against 1,3 and
    // counts as moved.
    for (int id : idsOf(mine))
        if (inBase.count(id) != 0) mineOrder.push_back(id);
    for (int id : idsOf(base))
        if (inMine.count(id) != 0) baseOrder.push_back(id);
    return mineOrder != baseOrder;
}

// What the merge of records present in base or theirs gives, in order;
// the records my copy added (its ids are its own) in added.
template <typename Record, typename Same>
std::vector<Record> mergeRecords(const std::vector<Record>& base, const std::vector<Record>& mine,
                                 const std::vector<Record>& theirs, Winner winner, Same same,
                                 std::vector<int>* conflicts, std::vector<Record>& added)
{
    const std::map<int, Record> inBase = byId(base);
    const std::map<int, Record> inMine = byId(mine);
    const std::map<int, Record> inTheirs = byId(theirs);
    // Each id's outcome: the record kept, or none.
    std::map<int, const Record*> kept;
    for (const auto& [id, was] : inBase) {
        const auto own = inMine.find(id);
        const auto other = inTheirs.find(id);
        const Record* ownRecord = own != inMine.end() ? &own->second : nullptr;
        const Record* otherRecord = other != inTheirs.end() ? &other->second : nullptr;
        // A record missing from a copy was removed there, and a removal is a change like any
        // other. kept may therefore hold null, which emit reads as left out.
        const bool mineChanged = ownRecord == nullptr || !same(*ownRecord, was);
        const bool theirsChanged = otherRecord == nullptr || !same(*otherRecord, was);
        if (!mineChanged) {
            kept[id] = otherRecord;
        } else if (!theirsChanged) {
            kept[id] = ownRecord;
        } else {
            // The same change on both sides is no conflict: both removed the record, or both left
            // it with equal fields.
            const bool agree = ownRecord == nullptr ? otherRecord == nullptr
                                                    : otherRecord != nullptr && same(*ownRecord, *otherRecord);
            if (!agree && conflicts != nullptr) conflicts->push_back(id);
            kept[id] = winner == Winner::MINE ? ownRecord : otherRecord;
        }
    }
    // An id that is new in theirs is taken as it stands. A record of mine with the same new number
    // is a different one and goes to added.
    for (const auto& [id, record] : inTheirs)
        if (inBase.count(id) == 0) kept[id] = &record;
    for (const Record& record : mine)
        if (inBase.count(record.getId()) == 0) added.push_back(record);

    std::vector<Record> merged;
    std::set<int> emitted;
    // An id goes out once at most, so the two passes below may both name it.
    const auto emit = [&](int id) {
        const auto outcome = kept.find(id);
        if (outcome == kept.end() || outcome->second == nullptr || !emitted.insert(id).second) return;
        merged.push_back(*outcome->second);
    };
    const bool mineFirst = movedByMine(base, mine);
    // When mine leads, its added ids are skipped: if both editors added an id 3, emitting it here
    // would put their record at my record's place.
    for (int id : idsOf(mineFirst ? mine : theirs))
        if (!mineFirst || inBase.count(id) != 0) emit(id);
    for (int id : idsOf(mineFirst ? theirs : mine)) emit(id);
    return merged;
}

}  // namespace

bool sameAccount(const DataAccount& one, const DataAccount& other)
{
    return sameFields(AccountFields::all(), one, other, "failCount");
}

bool sameRule(const DataFailure& one, const DataFailure& other)
{
    return sameFields(FailureFields::all(), one, other, nullptr);
}

DataAccountList accounts(const DataAccountList& base, const DataAccountList& mine, const DataAccountList& theirs,
                         Winner winner, std::vector<int>* conflicts)
{
    const auto list = [](const DataAccountList& accounts) { return vectorOf<DataAccount>(accounts); };
    std::vector<DataAccount> added;
    DataAccountList merged;
    merged.setMaxId(std::max(base.getMaxId(), theirs.getMaxId()));
    for (const DataAccount& account : mergeRecords(list(base), list(mine), list(theirs), winner, sameAccount,
                                                   conflicts, added))
        merged.addLoaded(account);
    for (DataAccount account : added) {
        // Conflicts are named by the id my copy gave, so it is kept before the account takes
        // another.
        const int provisional = account.getId();
        if (!merged.exists(account.getName())) {
            int id = 0;
            merged.add(account, id);
            continue;
        }
        // Another editor added an account of the same name meanwhile.
        if (conflicts != nullptr) conflicts->push_back(provisional);
        if (winner == Winner::THEIRS) continue;
        // Mine wins by taking over the id of the account that already has the name, so the list
        // keeps one account of that name.
        account.setId(merged.findByName(account.getName()).getId());
        merged.update(account.getName(), account);
    }
    return merged;
}

DataFailureList failures(const DataFailureList& base, const DataFailureList& mine, const DataFailureList& theirs,
                         Winner winner, std::vector<int>* conflicts)
{
    const auto list = [](const DataFailureList& rules) { return vectorOf<DataFailure>(rules); };
    std::vector<DataFailure> added;
    DataFailureList merged;
    merged.setMaxId(std::max(base.getMaxId(), theirs.getMaxId()));
    for (const DataFailure& rule : mergeRecords(list(base), list(mine), list(theirs), winner, sameRule, conflicts,
                                                added))
        merged.append(rule);
    // Rules are not matched by name, so an added rule is never a conflict.
    for (DataFailure rule : added) merged.add(rule);
    return merged;
}

}  // namespace RecordMerge
