#pragma once
// One libpq connection to the PostgreSQL store, and the only way statements
// reach it: every statement is constant text with $1, $2... and every value
// travels as a parameter (PQexecParams), so nothing a client, an account or
// a file holds ever becomes SQL.
//
// Text in the records is Shift_JIS; the connection speaks UTF-8 and the
// values are converted at this edge with the system's own code table, so a
// name reads back byte for byte. A value that has no UTF-8 form is refused.
//
// Threads: a connection belongs to one thread at a time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StoreError.h"

struct pg_conn;
struct pg_result;

// The rows a statement answered, values as Shift_JIS text (null: none).
class StoreResult {
public:
    explicit StoreResult(pg_result* result);
    ~StoreResult();
    StoreResult(StoreResult&& other) noexcept;
    StoreResult(const StoreResult&) = delete;
    StoreResult& operator=(const StoreResult&) = delete;
    StoreResult& operator=(StoreResult&&) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    // The value's text ("" for null).
    std::string text(int row, int column) const;
    long long number(int row, int column) const;

private:
    friend class StoreConnection;
    pg_result* result;
};

using StoreParam = std::optional<std::string>;

class StoreConnection {
public:
    // Connects with the libpq connection string and the password (empty:
    // none, or what the string or libpq's own files give); throws
    // StoreError with libpq's reason when the store cannot be reached.
    StoreConnection(const std::string& conninfo, const std::string& password);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // Runs one statement with its parameters (Shift_JIS text); throws
    // StoreError when it fails.
    StoreResult exec(const char* sql, const std::vector<StoreParam>& params = {});

    // Whether the connection still stands (after consumeInput).
    bool isGood() const;
    // The socket to wait on for notifications.
    int socket() const;
    // Reads what has come; false when the connection broke. The channels'
    // payloads notified since the last call are appended to notified, as
    // Shift_JIS text.
    bool consumeInput(std::vector<std::string>& notified);
    // libpq's last error text, one line.
    std::string lastError() const;
    // The value the connection was made with for a libpq keyword
    // ("connect_timeout"); "" when none.
    std::string option(const char* keyword) const;

    // What a connection string that does not say otherwise gets: a connect
    // gives up after five seconds, and TCP keepalives (seconds idle before
    // the first probe, between probes, probes unanswered) and a bound on
    // data left unacknowledged (milliseconds) end a connection to a
    // database that is gone within about a minute.
    static constexpr const char* DEFAULT_CONNECT_TIMEOUT = "5";
    static constexpr const char* DEFAULT_KEEPALIVE_IDLE = "30";
    static constexpr const char* DEFAULT_KEEPALIVE_INTERVAL = "10";
    static constexpr const char* DEFAULT_KEEPALIVE_COUNT = "3";
    static constexpr const char* DEFAULT_USER_TIMEOUT = "60000";

    // What a record may name of a connection string: host, port, database
    // and user, never a password.
    static std::string describe(const std::string& conninfo);

    // The store's schema version as StoreSchema last read it on this
    // connection (-1: not read yet).
    int schemaSeen() const { return schema; }
    void noteSchema(int version) { schema = version; }

private:
    pg_conn* connection;
    int schema = -1;
};

// A transaction on a connection: committed by commit(), rolled back when it
// goes out of scope without (an exception on its way).
class StoreTransaction {
public:
    explicit StoreTransaction(StoreConnection& connection);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;
    void commit();

private:
    StoreConnection& connection;
    bool done = false;
};
