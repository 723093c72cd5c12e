#pragma once
// The site's one certificate in the store (schema 12), what renews it and
// what answers its challenges:
//   - the certificate row: the chain (PEM), its private key and certbot's
//     folder (its ACME account and lineage) sealed by SiteSeal, never in
//     the clear; written in the transaction that checks the lease is still
//     the writer's, so a node that lost its lease meanwhile writes nothing.
//     Every node is told (the store's channel, "site_certificate") and
//     loads it;
//   - the lease: one row a name, its holder and expiry, taken in one
//     statement that succeeds only where there is no row, the row is the
//     taker's own, or its expiry has passed: of two nodes asking at once
//     one takes it; a holder that died loses it at the expiry;
//   - the HTTP-01 challenges certbot answers: a token and its answer for a
//     bounded time, the channel told ("acme_challenge"), so that every
//     node's web port answers it whichever node the balancer picks.
// Threads: as the connection's.
#include <map>
#include <vector>
#include <string>

#include "StoreConnection.h"

namespace StoreSiteCertificate {

struct Record {
    std::string name;         // the first domain: the lineage's name
    std::string domains;      // every name, separated by blanks
    std::string certificate;  // PEM: the certificate, then its chain
    std::string keySealed;    // SiteSeal of the key's PEM
    std::string accountSealed;  // SiteSeal of certbot's folder (a tar)
    std::string fingerprint;  // SHA-256 of the certificate
    std::string notAfter;     // its end, UTC, as the certificate store says
    std::string renewedBy;    // the lease's holder that wrote it
    std::string renewed;      // when, UTC
};

struct Lease {
    std::string holder;  // "" when none was ever taken
    std::string until;   // UTC
    bool live = false;   // its expiry is still to come
};

// The certificate of that name, or of the site's only one when name is
// empty; false when there is none.
bool load(StoreConnection& connection, const std::string& name, Record& record);
// Writes the record while holder holds the lease of its name (one
// transaction); false, nothing written, when it does not (any more).
bool save(StoreConnection& connection, const Record& record, const std::string& holder);

// Takes (or keeps) the lease of the name for seconds; false, with the
// current holder's lease in held, when another holds it still.
bool takeLease(StoreConnection& connection, const std::string& name, const std::string& holder, int seconds,
               Lease& held);
// Gives it back when holder holds it (nothing otherwise).
void releaseLease(StoreConnection& connection, const std::string& name, const std::string& holder);
Lease lease(StoreConnection& connection, const std::string& name);

// A challenge's answer kept for seconds (replacing one of the token).
void putChallenge(StoreConnection& connection, const std::string& token, const std::string& answer, int seconds);
void removeChallenge(StoreConnection& connection, const std::string& token);
// Every challenge not yet expired: token to answer.
std::map<std::string, std::string> challenges(StoreConnection& connection);
// The node answers these challenges from now on (those still there).
void noteAnswering(StoreConnection& connection, const std::string& node,
                   const std::map<std::string, std::string>& answered);
// The live nodes of the site that serve this schema or a later one and do
// not answer the token yet (their names).
std::vector<std::string> notAnswering(StoreConnection& connection, const std::string& token);

}  // namespace StoreSiteCertificate
