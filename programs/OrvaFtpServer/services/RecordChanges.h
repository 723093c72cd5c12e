#pragma once
// How many times each kind of running record has changed: the accounts,
// the failure rules, the settings records, the hooks. Whoever replaces one
// in place (an edit inside the server, a reload, a store's follower) notes
// it after the records hold the change; the settings window reads the
// counts on its own thread, from a timer, and shows the records again when
// a count moved. No window is called from the thread that changed them.
//
// Threads: any thread notes and reads.
namespace RecordChanges {

enum class Kind { ACCOUNTS, FAILURES, SETTINGS, HOOKS };

void note(Kind kind);
unsigned long long count(Kind kind);

}  // namespace RecordChanges
