#pragma once
// The program's defender put to work on a data folder: its settings from
// defender.xml's record, its ban list in the folder's dat\ban.txt. Run at the
// start and at each reload (the store's list is taken again then).
#include <string>

class DataDefender;

namespace DefenderSetup {

void apply(const std::string& dataDir, const DataDefender& settings);

}  // namespace DefenderSetup
