#include "StoreSchema.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "StoreNodes.h"

namespace StoreSchema {

const char* const CHANNEL = "orva_store";
// No table is named so: the followers take it for a migration.
const char* const VERSION_NOTICE = "store_version";

}  // namespace StoreSchema

namespace {

// One key for the advisory lock of a migration: any constant the program's
// own, the same on every server.
const char* const MIGRATION_LOCK = "SELECT pg_advisory_xact_lock(7310052)";

// Each migration's statements, in order. Never change one that has shipped:
// a new version is a new entry.
const char* const VERSION_1[] = {
    "CREATE TABLE store_version (version integer NOT NULL)",
    "INSERT INTO store_version (version) VALUES (0)",
    "CREATE TABLE store_counter (name text PRIMARY KEY, value integer NOT NULL)",
    "CREATE TABLE account ("
    " position integer PRIMARY KEY, id integer NOT NULL, name text NOT NULL UNIQUE,"
    " password_hash text NOT NULL, permission integer NOT NULL, change_date text NOT NULL,"
    " fail_count integer NOT NULL, status integer NOT NULL, user_dir text NOT NULL, login_dir text NOT NULL,"
    " remaker text NOT NULL, create_uid integer NOT NULL, create_date text NOT NULL,"
    " update_uid integer NOT NULL, update_date text NOT NULL, extra jsonb NOT NULL DEFAULT '{}')",
    "CREATE TABLE failure_rule ("
    " position integer PRIMARY KEY, id integer NOT NULL, is_enable text NOT NULL, name text NOT NULL,"
    " cond_user_name text NOT NULL, cond_time integer NOT NULL, cond_ip_address text NOT NULL,"
    " request_type integer NOT NULL, method text NOT NULL, option text NOT NULL, response_type integer NOT NULL,"
    " code integer NOT NULL, message text NOT NULL, create_uid integer NOT NULL, create_date text NOT NULL,"
    " update_uid integer NOT NULL, update_date text NOT NULL, extra jsonb NOT NULL DEFAULT '{}')",
    "CREATE FUNCTION orva_store_changed() RETURNS trigger LANGUAGE plpgsql AS"
    " $$BEGIN PERFORM pg_notify('orva_store', TG_TABLE_NAME); RETURN NULL; END$$",
    "CREATE TRIGGER account_changed AFTER INSERT OR DELETE OR TRUNCATE ON account"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
    // A login's failure count alone is no change for the other servers.
    "CREATE TRIGGER account_edited AFTER UPDATE OF position, id, name, password_hash, permission, change_date,"
    " status, user_dir, login_dir, remaker, create_uid, create_date, update_uid, update_date, extra ON account"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
    "CREATE TRIGGER failure_rule_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON failure_rule"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
};

const char* const VERSION_2[] = {
    "CREATE TABLE ban ("
    " address text PRIMARY KEY, score integer NOT NULL DEFAULT 0, reason text NOT NULL DEFAULT '',"
    " node text NOT NULL DEFAULT '', since timestamptz NOT NULL DEFAULT now(), until timestamptz)",
    "CREATE TABLE live_session ("
    " node text NOT NULL, id bigint NOT NULL, account text NOT NULL, address text NOT NULL,"
    " since text NOT NULL, transfer text NOT NULL DEFAULT '', seen timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (node, id))",
    "CREATE TABLE site_setting (file text NOT NULL, element text NOT NULL, value text NOT NULL,"
    " PRIMARY KEY (file, element))",
    "CREATE TRIGGER ban_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON ban"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
    "CREATE TRIGGER site_setting_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON site_setting"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
};

// A ban's repeat number travels with it, so that the next ban of the
// address on any server lasts as long as a repeat's; a request to end a
// session waits in the store until the server that holds it reads it.
const char* const VERSION_3[] = {
    "ALTER TABLE ban ADD COLUMN repeat integer NOT NULL DEFAULT 1",
    "CREATE TABLE session_end_request ("
    " number bigserial PRIMARY KEY, node text NOT NULL, match text NOT NULL, value text NOT NULL,"
    " since text NOT NULL DEFAULT '', reason text NOT NULL, asked timestamptz NOT NULL DEFAULT now())",
};

// The site's limits: each account's usage against its quota, and what
// each node holds of it now (its open sessions, the room it reserved),
// each node's row kept current by that node and counted while it is seen.
const char* const VERSION_4[] = {
    "CREATE TABLE account_usage (account text PRIMARY KEY, bytes bigint NOT NULL DEFAULT 0,"
    " files bigint NOT NULL DEFAULT 0, counted boolean NOT NULL DEFAULT false)",
    "CREATE TABLE account_hold (account text NOT NULL, node text NOT NULL, sessions integer NOT NULL DEFAULT 0,"
    " reserved_bytes bigint NOT NULL DEFAULT 0, reserved_files bigint NOT NULL DEFAULT 0,"
    " seen timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (account, node))",
};

// The site's nodes: each server's row while it runs, its last-seen kept
// current by its follower, so that a dashboard shows who serves and who
// stopped answering.
const char* const VERSION_5[] = {
    "CREATE TABLE node (name text PRIMARY KEY, host text NOT NULL, addresses text NOT NULL,"
    " pid integer NOT NULL, started timestamptz NOT NULL DEFAULT now(), seen timestamptz NOT NULL DEFAULT now())",
};

// A ban's event is told once on a site: by the server that made it, or,
// for a ban the command line put in, by the one server that claims it
// first. The claim alone is no change of the list for the other servers.
const char* const VERSION_6[] = {
    "ALTER TABLE ban ADD COLUMN claimed text",
    "UPDATE ban SET claimed = node",
    "DROP TRIGGER ban_changed ON ban",
    "CREATE TRIGGER ban_changed AFTER INSERT OR DELETE OR TRUNCATE ON ban"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
    "CREATE TRIGGER ban_edited AFTER UPDATE OF address, score, reason, node, since, until, repeat ON ban"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
};

// The listener each live session came through, so that a site's list
// shows which protocol the other servers' sessions speak.
const char* const VERSION_7[] = {
    "ALTER TABLE live_session ADD COLUMN listener text NOT NULL DEFAULT ''",
};

// The site's hooks' queue: every node's deliveries, each claimed by one
// node at a time for a lease, so that what a node that died had queued or
// held is delivered by another; and the counts of deliveries done whose
// rows are gone.
const char* const VERSION_8[] = {
    "CREATE TABLE hook_event (seq bigserial PRIMARY KEY, event_id text NOT NULL, hook bigint NOT NULL,"
    " lane text NOT NULL, payload text NOT NULL, node text NOT NULL, attempts integer NOT NULL DEFAULT 0,"
    " next_try timestamptz NOT NULL DEFAULT now(), claimed_by text, claimed_until timestamptz,"
    " state text NOT NULL DEFAULT 'pending', error text NOT NULL DEFAULT '', ended timestamptz,"
    " UNIQUE (event_id, hook))",
    "CREATE INDEX hook_event_pending ON hook_event (seq) WHERE state = 'pending'",
    "CREATE INDEX hook_event_lane ON hook_event (lane, seq) WHERE state = 'pending'",
    "CREATE TABLE hook_tally (hook bigint PRIMARY KEY, delivered bigint NOT NULL DEFAULT 0,"
    " failed bigint NOT NULL DEFAULT 0)",
    // Each account's last second-factor step taken on the site: a code is
    // taken once, whichever server it is given to.
    "CREATE TABLE account_code_step (account text PRIMARY KEY, step bigint NOT NULL)",
    // The account groups, as the accounts are kept (their fields beyond these
    // columns in extra), a notice on the channel whenever they change; an
    // account's groups travel in its extra.
    "CREATE TABLE account_group ("
    " position integer PRIMARY KEY, id integer NOT NULL, name text NOT NULL UNIQUE, permission integer NOT NULL,"
    " user_dir text NOT NULL, login_dir text NOT NULL, remaker text NOT NULL, create_uid integer NOT NULL,"
    " create_date text NOT NULL, update_uid integer NOT NULL, update_date text NOT NULL,"
    " extra jsonb NOT NULL DEFAULT '{}')",
    "CREATE TRIGGER account_group_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON account_group"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
};

// The accounts' share links, so that a link made through one node is
// used, counted and revoked through every node; its uses counted by one
// statement against its limit. No notice: every use reads the row.
const char* const VERSION_9[] = {
    "CREATE TABLE share_link (id text PRIMARY KEY, token text NOT NULL UNIQUE, account text NOT NULL,"
    " path text NOT NULL, kind text NOT NULL, folder boolean NOT NULL, created bigint NOT NULL,"
    " expires bigint NOT NULL DEFAULT 0, password_hash text NOT NULL DEFAULT '', use_limit bigint NOT NULL DEFAULT 0,"
    " uses bigint NOT NULL DEFAULT 0, addresses text NOT NULL DEFAULT '', made_by text NOT NULL DEFAULT '')",
    "CREATE INDEX share_link_account ON share_link (account)",
};

// What each node serves, so that the contract of a version waits until
// no node of an older program is left on the store; and how far the
// store was contracted (store_version.oldest: the oldest program's
// version that may still run on it).
const char* const VERSION_10[] = {
    "ALTER TABLE node ADD COLUMN schema integer",
    "ALTER TABLE store_version ADD COLUMN oldest integer NOT NULL DEFAULT 0",
};

// Each ban's version (Ban::nextVersion), so that a lift that names the
// ban its lifter read is refused once the address was banned again. A
// program of a release before it never names the column: a ban it
// inserts is at version 0, and the trigger puts a ban it writes again in
// place of another at 0 too (it would keep the version of the ban it
// replaced otherwise). The trigger goes at the contract, when no such
// program is left.
const char* const VERSION_11[] = {
    "ALTER TABLE ban ADD COLUMN version bigint NOT NULL DEFAULT 0",
    "CREATE FUNCTION orva_ban_unversioned() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN"
    " IF NEW.version = OLD.version AND (NEW.since, NEW.until) IS DISTINCT FROM (OLD.since, OLD.until) THEN"
    " NEW.version := 0;"
    " END IF;"
    " RETURN NEW;"
    " END $$",
    "CREATE TRIGGER ban_unversioned BEFORE UPDATE ON ban FOR EACH ROW EXECUTE FUNCTION orva_ban_unversioned()",
};

// One certificate for the site's name: its chain, its key and certbot's
// account and lineage sealed under the site's shared password key (never
// in the clear), with a notice so that every node loads a new one; the
// lease one node holds while it renews (a row, its holder and expiry,
// taken in a transaction, so that a node that died loses it at the
// expiry); and the HTTP-01 challenges certbot is answering, which every
// node's web port reads, whichever node the balancer picks.
const char* const VERSION_12[] = {
    "CREATE TABLE site_certificate (name text PRIMARY KEY, domains text NOT NULL, certificate text NOT NULL,"
    " key_sealed text NOT NULL, account_sealed text NOT NULL, fingerprint text NOT NULL, not_after text NOT NULL,"
    " renewed_by text NOT NULL, renewed timestamptz NOT NULL DEFAULT now())",
    "CREATE TRIGGER site_certificate_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON site_certificate"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
    "CREATE TABLE site_certificate_lease (name text PRIMARY KEY, holder text NOT NULL,"
    " taken timestamptz NOT NULL DEFAULT now(), until timestamptz NOT NULL)",
    "CREATE TABLE acme_challenge (token text PRIMARY KEY, answer text NOT NULL,"
    " until timestamptz NOT NULL)",
    "CREATE TRIGGER acme_challenge_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON acme_challenge"
    " FOR EACH STATEMENT EXECUTE FUNCTION orva_store_changed()",
    // Which node answers which challenge already: certbot is let go on to
    // the CA only once every live node does.
    "CREATE TABLE acme_challenge_seen (token text NOT NULL REFERENCES acme_challenge ON DELETE CASCADE,"
    " node text NOT NULL, PRIMARY KEY (token, node))",
};

struct Migration {
    const char* const* statements;
    std::size_t count;
};

// The contract of a version: what its expand could not do while programs
// of an older version ran beside it (drops, tightening). Run only once no
// node of an older program is on the store; it raises store_version.oldest
// to its version, which no older program runs on.
struct Contract {
    int version;
    const char* const* statements;
    std::size_t count;
};

// Every node writes what it serves from version 10 on; the rows of the
// programs before (which never write it) are gone by then.
const char* const CONTRACT_10[] = {
    "DELETE FROM node WHERE schema IS NULL",
    "ALTER TABLE node ALTER COLUMN schema SET NOT NULL",
};

// Every program left writes a ban's version itself.
const char* const CONTRACT_11[] = {
    "DROP TRIGGER IF EXISTS ban_unversioned ON ban",
    "DROP FUNCTION IF EXISTS orva_ban_unversioned()",
};

const Contract CONTRACTS[] = {
    {10, CONTRACT_10, std::size(CONTRACT_10)},
    {11, CONTRACT_11, std::size(CONTRACT_11)},
};

const Migration MIGRATIONS[] = {
    {VERSION_1, std::size(VERSION_1)},
    {VERSION_2, std::size(VERSION_2)},
    {VERSION_3, std::size(VERSION_3)},
    {VERSION_4, std::size(VERSION_4)},
    {VERSION_5, std::size(VERSION_5)},
    {VERSION_6, std::size(VERSION_6)},
    {VERSION_7, std::size(VERSION_7)},
    {VERSION_8, std::size(VERSION_8)},
    {VERSION_9, std::size(VERSION_9)},
    {VERSION_10, std::size(VERSION_10)},
    {VERSION_11, std::size(VERSION_11)},
    {VERSION_12, std::size(VERSION_12)},
};

// The store's version and how far it was contracted (0 before version 10,
// read whatever this program's own version: a program of any version
// must see that the store was contracted past it).
StoreSchema::Level levelIn(StoreConnection& connection)
{
    StoreResult table = connection.exec("SELECT to_regclass('store_version') IS NOT NULL");
    StoreSchema::Level found;
    if (table.text(0, 0) == "t") {
        StoreResult row =
            connection.exec("SELECT version, coalesce((to_jsonb(s) ->> 'oldest')::integer, 0) FROM store_version s");
        if (row.rows() == 1) {
            found.version = static_cast<int>(row.number(0, 0));
            found.oldest = static_cast<int>(row.number(0, 1));
        }
    }
    connection.noteSchema(found.version);
    return found;
}

int versionIn(StoreConnection& connection)
{
    return levelIn(connection).version;
}

// The version the environment asks a test's program to run as, or 0.
int claimed()
{
    const char* text = std::getenv("ORVA_TEST_STORE_SCHEMA");
    if (text == nullptr) return 0;
    const std::string asked(text);
    const int newest = static_cast<int>(std::size(MIGRATIONS));
    if (asked == "previous") return newest - 1;
    // The program before the newest contract: the one an upgrade across a
    // contract leaves behind (versions after it may only expand).
    if (asked == "before-contract")
        return std::max(StoreSchema::PREVIOUS_RELEASE, CONTRACTS[std::size(CONTRACTS) - 1].version - 1);
    // A version by its number: the program before a feature came.
    if (asked.empty() || asked.size() > 3 || asked.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int version = std::stoi(asked);
    return version >= StoreSchema::PREVIOUS_RELEASE && version <= newest ? version : 0;
}

}  // namespace

namespace StoreSchema {

int latest()
{
    return static_cast<int>(std::size(MIGRATIONS));
}

int own()
{
    static const int version = claimed() != 0 ? claimed() : latest();
    return version;
}

int version(StoreConnection& connection)
{
    return versionIn(connection);
}

int migrate(StoreConnection& connection, int target)
{
    if (target > own()) target = own();
    int started = -1;
    for (;;) {
        StoreTransaction transaction(connection);
        connection.exec(MIGRATION_LOCK);
        const int now = versionIn(connection);
        if (started < 0) started = now;
        // A store a newer program expanded already holds all this one names.
        if (now >= target) return started;
        const Migration& step = MIGRATIONS[now];
        for (std::size_t i = 0; i < step.count; ++i) connection.exec(step.statements[i]);
        connection.exec("UPDATE store_version SET version = $1::integer", {std::to_string(now + 1)});
        // Every server on the store looks at the new version at once.
        connection.exec("SELECT pg_notify($1, $2)", {std::string(CHANNEL), std::string(VERSION_NOTICE)});
        transaction.commit();
        connection.noteSchema(now + 1);
    }
}

int oldestServed()
{
    return PREVIOUS_RELEASE;
}

Level level(StoreConnection& connection)
{
    return levelIn(connection);
}

std::string unfit(int storeVersion, int contracted)
{
    const int mine = own();
    if (storeVersion == 0) return "the store has no schema yet (orva-ftpd-admin store init)";
    if (contracted > mine)
        return "the store's schema is at version " + std::to_string(storeVersion) + ", contracted for programs of " +
               std::to_string(contracted) + " and later (this program's is " + std::to_string(mine) +
               "): upgrade this program";
    if (storeVersion < oldestServed())
        return "the store's schema is at version " + std::to_string(storeVersion) +
               ", too old for this program (this program's " + std::to_string(mine) + " runs on " +
               std::to_string(oldestServed()) + " and later): run orva-ftpd-admin store migrate";
    return {};
}

std::string unfit(StoreConnection& connection)
{
    const Level found = levelIn(connection);
    return unfit(found.version, found.oldest);
}

void requireFit(StoreConnection& connection)
{
    const std::string why = unfit(connection);
    if (!why.empty()) throw StoreError(why);
}

int expand(StoreConnection& connection)
{
    return migrate(connection, own());
}

std::vector<int> contractsWaiting(StoreConnection& connection)
{
    const Level found = levelIn(connection);
    std::vector<int> waiting;
    for (const Contract& contract : CONTRACTS)
        if (contract.version > found.oldest && contract.version <= own()) waiting.push_back(contract.version);
    return waiting;
}

std::vector<OlderNode> olderNodes(StoreConnection& connection, int version)
{
    std::vector<OlderNode> older;
    if (versionIn(connection) < 5) return older;
    // Read whatever this program's version: a row without what it serves is
    // a program's from before version 10.
    StoreResult rows = connection.exec(
        "SELECT name, host, pid, coalesce((to_jsonb(n) ->> 'schema')::integer, 0),"
        " to_char(seen, 'YYYY-MM-DD HH24:MI:SS'), seen > now() - $2::integer * interval '1 second'"
        " FROM node n WHERE coalesce((to_jsonb(n) ->> 'schema')::integer, 0) < $1::integer ORDER BY name",
        {std::to_string(version), std::to_string(StoreNodes::SILENCE_SECONDS)});
    for (int row = 0; row < rows.rows(); ++row)
        older.push_back({rows.text(row, 0), rows.text(row, 1), rows.number(row, 2),
                         static_cast<int>(rows.number(row, 3)), rows.text(row, 4), rows.text(row, 5) == "t"});
    return older;
}

int contract(StoreConnection& connection, std::vector<OlderNode>& blocking)
{
    blocking.clear();
    int done = 0;
    for (const Contract& step : CONTRACTS) {
        if (step.version > own()) break;
        StoreTransaction transaction(connection);
        connection.exec(MIGRATION_LOCK);
        const Level found = levelIn(connection);
        if (step.version <= found.oldest) continue;
        if (found.version < step.version)
            throw StoreError("the store's schema is at version " + std::to_string(found.version) +
                             ", before the contract of " + std::to_string(step.version) +
                             " (orva-ftpd-admin store migrate first)");
        // A node that stopped answering left no word of its going: a node
        // of an older program that is still seen holds the contract back.
        for (const OlderNode& node : olderNodes(connection, step.version))
            if (node.answering) blocking.push_back(node);
        if (!blocking.empty()) return done;
        for (std::size_t i = 0; i < step.count; ++i) connection.exec(step.statements[i]);
        connection.exec("UPDATE store_version SET oldest = $1::integer", {std::to_string(step.version)});
        connection.exec("SELECT pg_notify($1, $2)", {std::string(CHANNEL), std::string(VERSION_NOTICE)});
        transaction.commit();
        done = step.version;
    }
    return done;
}

bool uses(StoreConnection& connection, int added)
{
    if (added > own()) return false;
    if (connection.schemaSeen() < 0) versionIn(connection);
    return added <= connection.schemaSeen();
}

}  // namespace StoreSchema
