#include "StoreNodes.h"

#include <unistd.h>

#include "StoreSchema.h"

namespace StoreNodes {

namespace {

// The lock's key: the name's 64-bit hash, behind words of the program's
// own so that no other kind of lock of this program shares it.
const char* const KEY = "hashtextextended('orva-ftpd node ' || $1, 0)";

std::string self()
{
    return "orva-ftpd on " + host() + ", process " + std::to_string(getpid());
}

const char* const TIME_FORMAT = "'YYYY-MM-DD HH24:MI:SS'";

}  // namespace

std::string host()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    return name;
}

void announce(StoreConnection& connection, const std::string& node, const std::string& addresses)
{
    // What this node serves, where the store keeps it: a contract waits
    // for every node of an older program to go.
    const bool schema = StoreSchema::uses(connection, StoreSchema::NODE_SCHEMAS);
    connection.exec(schema ? "INSERT INTO node (name, host, addresses, pid, schema)"
                             " VALUES ($1, $2, $3, $4::integer, $5::integer)"
                             " ON CONFLICT (name) DO UPDATE SET host = EXCLUDED.host, addresses = EXCLUDED.addresses,"
                             " pid = EXCLUDED.pid, schema = EXCLUDED.schema, seen = now(), started = CASE"
                             " WHEN node.host = EXCLUDED.host AND node.pid = EXCLUDED.pid THEN node.started ELSE now() END"
                           : "INSERT INTO node (name, host, addresses, pid) VALUES ($1, $2, $3, $4::integer)"
                             " ON CONFLICT (name) DO UPDATE SET host = EXCLUDED.host, addresses = EXCLUDED.addresses,"
                             " pid = EXCLUDED.pid, seen = now(), started = CASE"
                             " WHEN node.host = EXCLUDED.host AND node.pid = EXCLUDED.pid THEN node.started ELSE now() END",
                    schema ? std::vector<StoreParam>{node, host(), addresses, std::to_string(getpid()),
                                                     std::to_string(StoreSchema::own())}
                           : std::vector<StoreParam>{node, host(), addresses, std::to_string(getpid())});
}

void beat(StoreConnection& connection, const std::string& node)
{
    connection.exec("UPDATE node SET seen = now() WHERE name = $1", {node});
}

void leave(StoreConnection& connection, const std::string& node)
{
    connection.exec("DELETE FROM node WHERE name = $1", {node});
}

std::vector<Node> list(StoreConnection& connection)
{
    StoreResult rows = connection.exec(
        (std::string("SELECT name, host, addresses, pid, to_char(started, ") + TIME_FORMAT + "), to_char(seen, " +
         TIME_FORMAT + "), seen > now() - $1::integer * interval '1 second',"
                      " coalesce((to_jsonb(node) ->> 'schema')::integer, 0) FROM node ORDER BY name")
            .c_str(),
        {std::to_string(SILENCE_SECONDS)});
    std::vector<Node> nodes;
    for (int row = 0; row < rows.rows(); ++row)
        nodes.push_back({rows.text(row, 0), rows.text(row, 1), rows.text(row, 2), rows.number(row, 3),
                         rows.text(row, 4), rows.text(row, 5), rows.text(row, 6) == "t",
                         static_cast<int>(rows.number(row, 7))});
    return nodes;
}

bool claim(StoreConnection& connection, const std::string& node, std::string& holder)
{
    connection.exec("SELECT set_config('application_name', $1, false)", {self()});
    // Twice at most: a holder that leaves between the try and the look is
    // gone, and the name is free.
    for (int attempt = 0; attempt < 2; ++attempt) {
        StoreResult taken = connection.exec((std::string("SELECT pg_try_advisory_lock(") + KEY + ")").c_str(), {node});
        if (taken.text(0, 0) == "t") return true;
        // A bigint key shows in pg_locks as its two halves. What a role may
        // not see of another's connection (it may use a role of its own)
        // is left out.
        StoreResult who = connection.exec(
            (std::string("WITH k AS (SELECT ") + KEY +
             " AS key) SELECT coalesce(nullif(a.application_name, ''), 'a connection of the role ' || a.usename),"
             " coalesce(' from ' || host(a.client_addr), ''),"
             " coalesce(', since ' || to_char(a.backend_start, 'YYYY-MM-DD HH24:MI:SS TZ'), '')"
             " FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid, k"
             " WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1"
             " AND l.classid = ((k.key >> 32) & 4294967295)::oid AND l.objid = (k.key & 4294967295)::oid")
                .c_str(),
            {node});
        if (who.rows() > 0) {
            holder = who.text(0, 0) + who.text(0, 1) + who.text(0, 2);
            return false;
        }
    }
    holder = "a server that comes and goes";
    return false;
}

}  // namespace StoreNodes
