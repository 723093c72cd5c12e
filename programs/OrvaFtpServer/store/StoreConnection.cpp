#include "StoreConnection.h"

#include <libpq-fe.h>

#include <cstdlib>

#include <win32/codepage.h>

namespace {

std::string oneLine(const char* text)
{
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string toStore(const std::string& sjis)
{
    std::string utf8;
    if (!win32::cp932::toUtf8(sjis, utf8)) throw StoreError("a value has no UTF-8 form and cannot be stored");
    return utf8;
}

std::string fromStore(const char* utf8)
{
    std::string sjis;
    if (!win32::cp932::fromUtf8(utf8, sjis)) throw StoreError("the store holds a text with no Shift_JIS form");
    return sjis;
}

}  // namespace

StoreResult::StoreResult(pg_result* result) : result(result) {}

StoreResult::~StoreResult()
{
    if (result != nullptr) PQclear(result);
}

StoreResult::StoreResult(StoreResult&& other) noexcept : result(other.result)
{
    other.result = nullptr;
}

int StoreResult::rows() const
{
    return PQntuples(result);
}

bool StoreResult::isNull(int row, int column) const
{
    return PQgetisnull(result, row, column) != 0;
}

std::string StoreResult::text(int row, int column) const
{
    if (isNull(row, column)) return {};
    return fromStore(PQgetvalue(result, row, column));
}

long long StoreResult::number(int row, int column) const
{
    return isNull(row, column) ? 0 : std::atoll(PQgetvalue(result, row, column));
}

StoreConnection::StoreConnection(const std::string& conninfo, const std::string& password)
{
    // libpq takes the keywords in order and keeps the last value of each:
    // what the administrator may choose (the time a connect may take, the
    // keepalives) comes before the string, so that its own keywords win;
    // the password (never written in the settings) and the encoding after
    // it, so that they do. A null value is passed over: no password given
    // leaves libpq's own ways. The keepalives (and the bound on data sent
    // and never acknowledged) make a database that vanished without a word
    // (a host gone, a cable cut) a broken connection within about a minute,
    // so that the server says so and tries again long before its cache is
    // too old.
    const char* keywords[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout", "dbname",          "password",
                              "client_encoding",  nullptr};
    const char* values[] = {DEFAULT_CONNECT_TIMEOUT,
                            "1",
                            DEFAULT_KEEPALIVE_IDLE,
                            DEFAULT_KEEPALIVE_INTERVAL,
                            DEFAULT_KEEPALIVE_COUNT,
                            DEFAULT_USER_TIMEOUT,
                            conninfo.c_str(),
                            password.empty() ? nullptr : password.c_str(),
                            "UTF8",
                            nullptr};
    connection = PQconnectdbParams(keywords, values, 1);
    if (connection == nullptr) throw StoreError("the store cannot be reached: out of memory");
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string reason = oneLine(PQerrorMessage(connection));
        PQfinish(connection);
        connection = nullptr;
        throw StoreError("the store cannot be reached: " + reason);
    }
}

StoreConnection::~StoreConnection()
{
    if (connection != nullptr) PQfinish(connection);
}

StoreResult StoreConnection::exec(const char* sql, const std::vector<StoreParam>& params)
{
    std::vector<std::string> texts;
    texts.reserve(params.size());
    std::vector<const char*> values;
    for (const StoreParam& param : params) {
        if (!param) {
            values.push_back(nullptr);
            continue;
        }
        texts.push_back(toStore(*param));
        values.push_back(nullptr);
    }
    for (std::size_t i = 0, t = 0; i < params.size(); ++i)
        if (params[i]) values[i] = texts[t++].c_str();
    StoreResult result(PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError("the store refused a statement: " + lastError());
    return result;
}

bool StoreConnection::isGood() const
{
    return connection != nullptr && PQstatus(connection) == CONNECTION_OK;
}

int StoreConnection::socket() const
{
    return PQsocket(connection);
}

bool StoreConnection::consumeInput(std::vector<std::string>& notified)
{
    if (PQconsumeInput(connection) == 0) return false;
    while (PGnotify* notify = PQnotifies(connection)) {
        // A payload is text like any value: Shift_JIS here; one without
        // that form is nothing this program sent.
        std::string payload;
        if (win32::cp932::fromUtf8(notify->extra != nullptr ? notify->extra : "", payload))
            notified.push_back(payload);
        PQfreemem(notify);
    }
    return isGood();
}

std::string StoreConnection::option(const char* keyword) const
{
    std::string value;
    PQconninfoOption* options = PQconninfo(connection);
    if (options == nullptr) return value;
    for (PQconninfoOption* each = options; each->keyword != nullptr; ++each)
        if (std::string(each->keyword) == keyword && each->val != nullptr) value = each->val;
    PQconninfoFree(options);
    return value;
}

std::string StoreConnection::lastError() const
{
    return oneLine(PQerrorMessage(connection));
}

std::string StoreConnection::describe(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        if (error != nullptr) PQfreemem(error);
        return "(a connection string that does not read)";
    }
    std::string shown;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        const std::string keyword = option->keyword;
        if (option->val == nullptr || (keyword != "host" && keyword != "port" && keyword != "dbname" &&
                                       keyword != "user"))
            continue;
        if (!shown.empty()) shown += ' ';
        shown += keyword + "=" + option->val;
    }
    PQconninfoFree(options);
    return shown.empty() ? "(libpq's defaults)" : shown;
}

StoreTransaction::StoreTransaction(StoreConnection& connection) : connection(connection)
{
    connection.exec("BEGIN");
}

StoreTransaction::~StoreTransaction()
{
    if (done) return;
    try {
        connection.exec("ROLLBACK");
    } catch (const StoreError&) {
        // A broken connection has ended the transaction itself.
    }
}

void StoreTransaction::commit()
{
    connection.exec("COMMIT");
    done = true;
}
