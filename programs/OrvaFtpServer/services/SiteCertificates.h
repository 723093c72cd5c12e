#pragma once
// What a node of a site does with the site's one certificate in the store
// (StoreSiteCertificate.h), from its follower's thread:
//   - take: the certificate row read, its key's seal opened with this
//     installation's password key (SiteSeal.h), checked to load, and put
//     in place as the certificate store's files (tls.xml's certificate and
//     key files, under the data folder's lock, as tls acme-deploy does);
//     the caller then reloads, which cuts no session. A certificate the
//     files hold already is left (nothing written, no reload). Recorded:
//     2000790 when put in place, 3000790 when it cannot be;
//   - the HTTP-01 challenges in flight, read whenever the store says they
//     changed, so that the web port answers /.well-known/acme-challenge/
//     from memory: a request never reaches the store.
// Threads: take and readChallenges on the follower's thread; answer on
// any (the web port's), under a lock of its own.
#include <string>

class StoreConnection;

namespace SiteCertificates {

// True when a new certificate was put in place (the server must reload).
bool take(StoreConnection& connection);
// node: this node's name, noted in the store as answering them.
void readChallenges(StoreConnection& connection, const std::string& node);
// The key authorization for the token; false when none is in flight.
bool answer(const std::string& token, std::string& keyAuthorization);

// The store's notices of each table.
extern const char* const CERTIFICATE_NOTICE;  // "site_certificate"
extern const char* const CHALLENGE_NOTICE;    // "acme_challenge"

}  // namespace SiteCertificates
