#pragma once
// This node's multipart uploads that nobody holds, aborted: those a killed
// process left (its ledger, UploadLedger.h, read at the start) and those
// whose abort did not reach the store while it was away. Each is aborted
// by its own store's credentials (ObjectStores), at the server's start and
// then every store's abort-interval until the store takes the abort:
// 2000770 for each aborted, 3000770 for each that is not (the store away
// or refusing, the store's settings gone), 3000771 when the ledger's file
// cannot be written. An upload still not aborted GIVE_UP_SECONDS after it
// began leaves the ledger with its 3000770: the bucket's lifecycle rule is
// for it. Only this node's uploads: another node's in the same bucket are
// never touched.
//
// The sweep runs on a thread of its own: a store away never holds the
// start up.
//
// Threads: start and stop belong to the thread that starts and stops the
// server.
#include <string>

class UploadLedger;

namespace UploadSweeper {

// Seven days: as long as Azure keeps a blob's uncommitted blocks, and
// beyond any lifecycle rule an administrator would give.
constexpr long long GIVE_UP_SECONDS = 7LL * 24 * 3600;
// How often the thread looks whether a store's interval has come, while
// the ledger holds an upload nobody holds; with none it sleeps until the
// ledger has one (an idle node is woken by nothing).
constexpr int TICK_SECONDS = 15;

// The ledger of the data folder opened (once a process) and made the
// process's UploadWatch; the sweep begun.
void start(const std::string& dataDir);
// The sweep ended (the ledger stays: the last sessions' writers end after).
void stop();
// The process's ledger (null before the first start).
UploadLedger* ledger();

}  // namespace UploadSweeper
