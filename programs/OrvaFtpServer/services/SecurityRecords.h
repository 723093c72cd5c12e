#pragma once
// The records the log is kept for: logins and failed logins, refusals
// (connection limits, TLS, the bound before login, names that cannot be
// stored), bans and locked accounts, failure-rule hits, and what the administrator and the program
// did to the server (start, stop, reload, forced disconnects, keys and
// certificates, start-up failures). Besides the log and the journal they go
// to the security log (log/OrvaFtpSecurity.log), where ordinary records
// cannot push them out, and each scope of the record bound has a bucket of
// its own for them, inside which each client address keeps a small budget
// of its own (RecordBound): a flood from other addresses never keeps an
// address's failed login out.
#include <vector>

namespace SecurityRecords {

// The security log's file under the data folder.
extern const char* const FILE_NAME;  // "\log\OrvaFtpSecurity.log"

// Their codes.
const std::vector<int>& codes();

}  // namespace SecurityRecords
