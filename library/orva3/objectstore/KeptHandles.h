#pragma once
// The libcurl handles the clients of an object store left, each with the
// connection it keeps open, and when each store last answered: a client
// that ends gives its handle back and the next one to that store (a login,
// a file opened) takes it, so that logins do not open a connection to the
// store each, and a login asks whether the store answers only when nothing
// reached it for a while. The S3 and the Azure clients keep theirs here,
// each store named by a key of its client's (its kind, address and
// credentials), so that two stores never share a handle. Kept for the
// process's life: a client may end as the process does.
#include <cstddef>
#include <string>

namespace orva3::objectstore::KeptHandles {

// How many idle handles wait for each store; one more given back is closed.
constexpr std::size_t IDLE_PER_STORE = 8;

// An idle handle of the store, else a new one (nullptr when libcurl could
// make none).
void* take(const std::string& store);
// The handle back, kept while fewer than IDLE_PER_STORE wait, else closed.
void give(const std::string& store, void* handle);

// Whether the store answered within the last seconds.
bool answeredWithin(const std::string& store, int seconds);
// The store answered as it should (now), or is to be asked again by the
// next login (it did not answer, refused the credentials or failed).
void answered(const std::string& store);
void askAgain(const std::string& store);

}  // namespace orva3::objectstore::KeptHandles
