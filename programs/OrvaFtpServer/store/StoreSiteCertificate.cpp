#include "StoreSiteCertificate.h"

#include <cstdio>

#include "StoreNodes.h"
#include "StoreSchema.h"

namespace StoreSiteCertificate {

namespace {

const char* const UTC = "to_char(%s AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')";

std::string utc(const char* column)
{
    char text[160];
    std::snprintf(text, sizeof text, UTC, column);
    return text;
}

}  // namespace

bool load(StoreConnection& connection, const std::string& name, Record& record)
{
    const std::string columns = "SELECT name, domains, certificate, key_sealed, account_sealed, fingerprint, not_after,"
                                " renewed_by, " + utc("renewed") + " FROM site_certificate";
    StoreResult rows = name.empty() ? connection.exec((columns + " ORDER BY renewed DESC LIMIT 1").c_str())
                                    : connection.exec((columns + " WHERE name = $1").c_str(), {name});
    if (rows.rows() != 1) return false;
    record = {rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3), rows.text(0, 4),
              rows.text(0, 5), rows.text(0, 6), rows.text(0, 7), rows.text(0, 8)};
    return true;
}

bool save(StoreConnection& connection, const Record& record, const std::string& holder)
{
    StoreTransaction transaction(connection);
    // The lease's row held until the commit: no other node takes it between
    // the check and the write.
    StoreResult held = connection.exec(
        "SELECT 1 FROM site_certificate_lease WHERE name = $1 AND holder = $2 AND until > now() FOR UPDATE",
        {record.name, holder});
    if (held.rows() != 1) return false;
    connection.exec(
        "INSERT INTO site_certificate (name, domains, certificate, key_sealed, account_sealed, fingerprint, not_after,"
        " renewed_by, renewed) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, now())"
        " ON CONFLICT (name) DO UPDATE SET domains = EXCLUDED.domains, certificate = EXCLUDED.certificate,"
        " key_sealed = EXCLUDED.key_sealed, account_sealed = EXCLUDED.account_sealed,"
        " fingerprint = EXCLUDED.fingerprint, not_after = EXCLUDED.not_after, renewed_by = EXCLUDED.renewed_by,"
        " renewed = now()",
        {record.name, record.domains, record.certificate, record.keySealed, record.accountSealed, record.fingerprint,
         record.notAfter, holder});
    transaction.commit();
    return true;
}

bool takeLease(StoreConnection& connection, const std::string& name, const std::string& holder, int seconds,
               Lease& held)
{
    // One statement: a row of another's whose expiry is to come is left
    // as it is, and nothing is returned.
    StoreResult taken = connection.exec(
        "INSERT INTO site_certificate_lease (name, holder, taken, until)"
        " VALUES ($1, $2, now(), now() + $3::integer * interval '1 second')"
        " ON CONFLICT (name) DO UPDATE SET holder = EXCLUDED.holder, taken = EXCLUDED.taken, until = EXCLUDED.until"
        " WHERE site_certificate_lease.holder = EXCLUDED.holder OR site_certificate_lease.until <= now()"
        " RETURNING holder",
        {name, holder, std::to_string(seconds)});
    if (taken.rows() == 1) return true;
    held = lease(connection, name);
    return false;
}

void releaseLease(StoreConnection& connection, const std::string& name, const std::string& holder)
{
    connection.exec("DELETE FROM site_certificate_lease WHERE name = $1 AND holder = $2", {name, holder});
}

Lease lease(StoreConnection& connection, const std::string& name)
{
    StoreResult rows = connection.exec(
        ("SELECT holder, " + utc("until") + ", until > now() FROM site_certificate_lease WHERE name = $1").c_str(),
        {name});
    if (rows.rows() != 1) return {};
    return {rows.text(0, 0), rows.text(0, 1), rows.text(0, 2) == "t"};
}

void putChallenge(StoreConnection& connection, const std::string& token, const std::string& answer, int seconds)
{
    connection.exec("DELETE FROM acme_challenge WHERE until <= now()");
    connection.exec("INSERT INTO acme_challenge (token, answer, until)"
                    " VALUES ($1, $2, now() + $3::integer * interval '1 second')"
                    " ON CONFLICT (token) DO UPDATE SET answer = EXCLUDED.answer, until = EXCLUDED.until",
                    {token, answer, std::to_string(seconds)});
}

void removeChallenge(StoreConnection& connection, const std::string& token)
{
    connection.exec("DELETE FROM acme_challenge WHERE token = $1", {token});
}

void noteAnswering(StoreConnection& connection, const std::string& node,
                   const std::map<std::string, std::string>& answered)
{
    for (const auto& [token, answer] : answered)
        connection.exec("INSERT INTO acme_challenge_seen (token, node) SELECT token, $2 FROM acme_challenge"
                        " WHERE token = $1 AND answer = $3 ON CONFLICT DO NOTHING",
                        {token, node, answer});
}

std::map<std::string, std::string> challenges(StoreConnection& connection)
{
    std::map<std::string, std::string> found;
    if (!StoreSchema::uses(connection, StoreSchema::SITE_CERTIFICATE)) return found;
    StoreResult rows = connection.exec("SELECT token, answer FROM acme_challenge WHERE until > now()");
    for (int row = 0; row < rows.rows(); ++row) found[rows.text(row, 0)] = rows.text(row, 1);
    return found;
}

}  // namespace StoreSiteCertificate

namespace StoreSiteCertificate {

std::vector<std::string> notAnswering(StoreConnection& connection, const std::string& token)
{
    StoreResult rows = connection.exec(
        "SELECT name FROM node n WHERE seen > now() - $2::integer * interval '1 second'"
        " AND coalesce((to_jsonb(n) ->> 'schema')::integer, 0) >= $3::integer"
        " AND NOT EXISTS (SELECT 1 FROM acme_challenge_seen s WHERE s.token = $1 AND s.node = n.name) ORDER BY name",
        {token, std::to_string(StoreNodes::SILENCE_SECONDS), std::to_string(StoreSchema::SITE_CERTIFICATE)});
    std::vector<std::string> names;
    for (int row = 0; row < rows.rows(); ++row) names.push_back(rows.text(row, 0));
    return names;
}

}  // namespace StoreSiteCertificate
