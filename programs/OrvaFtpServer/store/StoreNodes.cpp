#include "StoreNodes.h"

#include <unistd.h>

namespace StoreNodes {

namespace {

// The lock's key: the name's 64-bit hash, behind words of the program's
// own so that no other kind of lock of this program shares it.
const char* const KEY = "hashtextextended('orva-ftpd node ' || $1, 0)";

std::string self()
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string("orva-ftpd on ") + host + ", process " + std::to_string(getpid());
}

}  // namespace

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
