#pragma once
// The program's defender put to work on a data folder: its settings from
// defender.xml's record, its ban list in the folder's dat\ban.txt, or in the
// list shared with the other servers of a site while one is given (share).
// Run at the start and at each reload (the store's list is taken again then).
#include <memory>
#include <string>

class DataDefender;
class SharedBanList;

namespace DefenderSetup {

void apply(const std::string& dataDir, const DataDefender& settings);

// The defender's bans from now on in the shared list (its bans taken now);
// nullptr: in the data folder's file again.
void share(std::shared_ptr<SharedBanList> list);

}  // namespace DefenderSetup
