/*
 * Moves whole lists of accounts, groups and failure rules between memory and their PostgreSQL
 * tables. A Table constant per list ties record fields to columns, and both SQL statements are
 * built from it, so the two templates, load and save, serve all three lists. Loading reads the
 * rows, then their extra fields, then the list's counter; saving empties the table and inserts the
 * list again in order. The public functions pick the Table and the field set. An edit takes its
 * lock first, then loads, changes and saves inside one transaction, while addFailCounts opens its
 * own.
 */
#include "StoreLists.h"

#include <span>

#include "../records/AccountFields.h"
#include "../records/FailureFields.h"
#include "../records/GroupFields.h"
#include "../records/RecordField.h"
#include "orva3/type/Password.h"

namespace {

// The record's version in its row's extra: no field of the tables is named so.
const char* const VERSION_KEY = "version";

// A column of a list's table: the field's element, its column, whether it
// is an integer, and what the store holds of the file's text (the
// password: the hash the stored form wraps).
struct Column {
    const char* element;
    const char* column;
    const char* type;  // the parameter's cast
    std::string (*toStore)(const std::string& text) = nullptr;
    std::string (*fromStore)(const std::string& text) = nullptr;
};

// The order here is the order of the selected columns and of the insert's parameters, since load
// and save both walk this array. A field not listed travels in extra instead.
const Column ACCOUNT_COLUMNS[] = {
    {"name", "name", "text"},
    {"password", "password_hash", "text", StoreLists::unwrap, StoreLists::wrap},
    {"permission", "permission", "integer"},
    {"changeDate", "change_date", "text"},
    {"failCount", "fail_count", "integer"},
    {"status", "status", "integer"},
    {"userDir", "user_dir", "text"},
    {"loginDir", "login_dir", "text"},
    {"remaker", "remaker", "text"},
    {"createUid", "create_uid", "integer"},
    {"createDate", "create_date", "text"},
    {"updateUid", "update_uid", "integer"},
    {"updateDate", "update_date", "text"},
};

const Column FAILURE_COLUMNS[] = {
    {"isEnable", "is_enable", "text"},
    {"name", "name", "text"},
    {"condUserName", "cond_user_name", "text"},
    {"condTime", "cond_time", "integer"},
    {"condIpAddress", "cond_ip_address", "text"},
    {"requestType", "request_type", "integer"},
    {"method", "method", "text"},
    {"option", "option", "text"},
    {"responseType", "response_type", "integer"},
    {"code", "code", "integer"},
    {"message", "message", "text"},
    {"createUid", "create_uid", "integer"},
    {"createDate", "create_date", "text"},
    {"updateUid", "update_uid", "integer"},
    {"updateDate", "update_date", "text"},
};

// A list's table: its name, columns and counter. The statements are made
// once from these constants; values only ever travel as parameters.
struct Table {
    const char* name;
    std::span<const Column> columns;
    const char* counter;

    // Position and id come first, so a list's own columns start at result column 2, where load
    // begins to count.
    std::string selectStatement() const
    {
        std::string sql = "SELECT position, id";
        for (const Column& column : columns) sql += std::string(", ") + column.column;
        return sql + " FROM " + name + " ORDER BY position";
    }

    // Parameters are numbered in the order save pushes them: position, id, the columns, then the
    // keys and values of extra. For the nine group columns these are $3::text for name,
    // $4::integer for permission and so on to $11, which leaves $12 and $13 for the two arrays.
    std::string insertStatement() const
    {
        std::string names = "position, id";
        std::string values = "$1::integer, $2::integer";
        int index = 3;
        for (const Column& column : columns) {
            names += std::string(", ") + column.column;
            values += ", $" + std::to_string(index++) + "::" + column.type;
        }
        names += ", extra";
        values += ", jsonb_object($" + std::to_string(index) + "::text[], $" + std::to_string(index + 1) + "::text[])";
        return "INSERT INTO " + std::string(name) + " (" + names + ") VALUES (" + values + ")";
    }

    // Null means the element has no column, which is how save picks the fields that go to extra.
    // The comparison is of the text, not of the pointers.
    const Column* columnOf(const char* element) const
    {
        for (const Column& column : columns)
            if (std::string(element) == column.element) return &column;
        return nullptr;
    }
};

const Column GROUP_COLUMNS[] = {
    {"name", "name", "text"},
    {"permission", "permission", "integer"},
    {"userDir", "user_dir", "text"},
    {"loginDir", "login_dir", "text"},
    {"remaker", "remaker", "text"},
    {"createUid", "create_uid", "integer"},
    {"createDate", "create_date", "text"},
    {"updateUid", "update_uid", "integer"},
    {"updateDate", "update_date", "text"},
};

const Table ACCOUNTS{"account", ACCOUNT_COLUMNS, "account"};
const Table GROUPS{"account_group", GROUP_COLUMNS, "account_group"};
const Table FAILURES{"failure_rule", FAILURE_COLUMNS, "failure_rule"};

// An array's text form as PostgreSQL reads it: every item quoted, its
// quotes and backslashes escaped. A parameter's value, never SQL.
std::string arrayText(const std::vector<std::string>& items)
{
    std::string text = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ',';
        // Quoted, an empty item stays an empty string and the word NULL stays text; bare,
        // PostgreSQL would refuse the first and read the second as a null.
        text += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

// Hands each record to add in position order and returns the list's counter. Columns are set first
// and extra fields after them, matched to their row by position.
template <typename Record, typename Add>
int load(StoreConnection& connection, const Table& table, std::span<const RecordField<Record>> fields, Add add)
{
    const std::string select = table.selectStatement();
    StoreResult rows = connection.exec(select.c_str());
    // The extra fields of every row, by position.
    const std::string extraSql =
        std::string("SELECT position, key, value FROM ") + table.name + ", jsonb_each_text(extra) ORDER BY position";
    StoreResult extras = connection.exec(extraSql.c_str());
    // A multimap, because one row may have several extra fields; a row with none has no entry and
    // gets an empty range below.
    std::multimap<long long, std::pair<std::string, std::string>> extraOf;
    for (int row = 0; row < extras.rows(); ++row)
        extraOf.emplace(extras.number(row, 0), std::make_pair(extras.text(row, 1), extras.text(row, 2)));
    Record record;
    for (int row = 0; row < rows.rows(); ++row) {
        // One record object serves all rows, so it is cleared first; otherwise a field this row
        // lacks would keep the previous row's value.
        record.clear();
        record.setId(static_cast<int>(rows.number(row, 1)));
        int index = 2;
        for (const Column& column : table.columns) {
            const RecordField<Record>* field = RecordFields::find(fields, column.element);
            // The index advances even when no field answers to the column, which keeps the later
            // columns aligned. A null column reads as empty text.
            std::string text = rows.text(row, index++);
            if (column.fromStore != nullptr) text = column.fromStore(text);
            if (field != nullptr) field->set(record, text);
        }
        const auto [first, last] = extraOf.equal_range(rows.number(row, 0));
        for (auto it = first; it != last; ++it) {
            if (it->second.first == VERSION_KEY) {
                record.setVersion(RecordFields::toNumber(it->second.second));
                continue;
            }
            // A key that no field answers to is passed over, so it does not reach the record or
            // what save later writes from it.
            const RecordField<Record>* field = RecordFields::find(fields, it->second.first);
            if (field != nullptr) field->set(record, it->second.second);
        }
        add(record);
    }
    StoreResult counter =
        connection.exec("SELECT value FROM store_counter WHERE name = $1", {std::string(table.counter)});
    // A list whose counter was never saved has no row there and starts from 0.
    return counter.rows() == 1 ? static_cast<int>(counter.number(0, 0)) : 0;
}

// Between the delete and the last insert the table is incomplete. The caller's transaction hides
// that from readers and brings the old rows back if a statement throws midway.
template <typename Record, typename Records>
void save(StoreConnection& connection, const Table& table, std::span<const RecordField<Record>> fields,
          const Records& records, int maxId)
{
    const std::string deleteSql = std::string("DELETE FROM ") + table.name;
    connection.exec(deleteSql.c_str());
    const std::string insert = table.insertStatement();
    int position = 0;
    for (const Record& record : records) {
        // Positions are numbered afresh from 1 at each save, so they follow the list's present
        // order, while ids are kept as the records have them.
        std::vector<StoreParam> params{std::to_string(++position), std::to_string(record.getId())};
        for (const Column& column : table.columns) {
            const RecordField<Record>* field = RecordFields::find(fields, column.element);
            // An element without a field sends empty text, which an integer column refuses, so
            // each integer column must name a real field.
            std::string text = field != nullptr ? field->get(record) : std::string();
            if (column.toStore != nullptr) text = column.toStore(text);
            params.emplace_back(text);
        }
        std::vector<std::string> keys;
        std::vector<std::string> values;
        for (const RecordField<Record>& field : fields) {
            if (table.columnOf(field.row.element) != nullptr) continue;
            keys.emplace_back(field.row.element);
            values.push_back(field.get(record));
        }
        // Version 0 is left out, since a missing key reads as 0 anyway.
        if (record.getVersion() != 0) {
            keys.emplace_back(VERSION_KEY);
            values.push_back(RecordFields::fromNumber(record.getVersion()));
        }
        // Keys and values are pushed in pairs because jsonb_object refuses arrays of different
        // lengths. With no extra fields both are {} and the row gets an empty object.
        params.emplace_back(arrayText(keys));
        params.emplace_back(arrayText(values));
        connection.exec(insert.c_str(), params);
    }
    connection.exec("INSERT INTO store_counter (name, value) VALUES ($1, $2::integer)"
                    " ON CONFLICT (name) DO UPDATE SET value = EXCLUDED.value",
                    {std::string(table.counter), std::to_string(maxId)});
}

// The accounts' or the groups' table as a list of account records.
DataAccountList loadAccountRecords(StoreConnection& connection, const Table& table,
                                   std::span<const RecordField<DataAccount>> fields)
{
    DataAccountList records;
    const int maxId =
        load<DataAccount>(connection, table, fields, [&records](const DataAccount& record) { records.addLoaded(record); });
    // Set after the rows are added, so the stored counter has the last word.
    records.setMaxId(maxId);
    return records;
}

}  // namespace

namespace StoreLists {

std::string unwrap(const std::string& stored)
{
    orva3::type::Password password;
    password.setStored(stored);
    return password.decode();
}

std::string wrap(const std::string& hash)
{
    orva3::type::Password password;
    // An empty hash is not encoded: the account gets the stored form of a fresh Password, not a
    // wrapped empty text.
    if (!hash.empty()) password.encode(hash);
    return password.getStored();
}

DataAccountList loadAccounts(StoreConnection& connection)
{
    return loadAccountRecords(connection, ACCOUNTS, AccountFields::all());
}

DataFailureList loadFailures(StoreConnection& connection)
{
    DataFailureList failures;
    const int maxId = load<DataFailure>(connection, FAILURES, FailureFields::all(),
                                        [&failures](const DataFailure& rule) { failures.append(rule); });
    failures.setMaxId(maxId);
    return failures;
}

void saveAccounts(StoreConnection& connection, const DataAccountList& accounts)
{
    save<DataAccount>(connection, ACCOUNTS, AccountFields::all(), accounts.getList(), accounts.getMaxId());
}

DataAccountList loadGroups(StoreConnection& connection)
{
    return loadAccountRecords(connection, GROUPS, GroupFields::all());
}

// Needs an open transaction, which holds the lock until it ends. Taken before the load, it keeps
// another editor from changing rows that this one's save would then delete and replace with its
// older copy.
void lockGroups(StoreConnection& connection)
{
    connection.exec("LOCK TABLE account_group IN SHARE ROW EXCLUSIVE MODE");
}

void saveGroups(StoreConnection& connection, const DataAccountList& groups)
{
    save<DataAccount>(connection, GROUPS, GroupFields::all(), groups.getList(), groups.getMaxId());
}

void saveFailures(StoreConnection& connection, const DataFailureList& failures)
{
    save<DataFailure>(connection, FAILURES, FailureFields::all(), failures.getList(), failures.getMaxId());
}

// The mode also conflicts with plain updates, so addFailCounts on another connection waits for the
// edit to end and then adds to the new rows, instead of being overwritten by them.
void lockForEdit(StoreConnection& connection)
{
    // Readers go on; a second editor waits for this one's commit.
    connection.exec("LOCK TABLE account, failure_rule IN SHARE ROW EXCLUSIVE MODE");
}

// Changes are added to the stored count, so those of several servers sum up. With 2 stored, a
// change of 3 gives 5 and one of -5 gives 0, the floor. A name with no row changes nothing and is
// no error. The map's sorted order makes concurrent callers lock rows in the same sequence, so
// they do not deadlock on each other. Do not call it inside another transaction: its commit would
// end that one.
void addFailCounts(StoreConnection& connection, const std::map<std::string, int>& changes)
{
    if (changes.empty()) return;
    StoreTransaction transaction(connection);
    for (const auto& [name, change] : changes)
        connection.exec("UPDATE account SET fail_count = GREATEST(0, fail_count + $2::integer) WHERE name = $1",
                        {name, std::to_string(change)});
    transaction.commit();
}

}  // namespace StoreLists
