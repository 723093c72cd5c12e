#pragma once
// What the removal wizard's pages hand on to each other, its removal thread
// and its entry point. The confirmation page writes the two folders once,
// when the user confirms, before the removal thread starts; afterwards they
// are only read. The finish flag is written and read on the user-interface
// thread only. The removal thread writes what it left in place before it
// ends; the finish page reads it once the thread has ended.
#include <string>
#include <vector>

// The folders the installation record names, as it names them.
extern std::string uninstallProgramDir;
extern std::string uninstallDataDir;
// What the removal left whole on purpose, one line each: another file
// system mounted inside an installed folder, a link.
extern std::vector<std::string> uninstallKept;
// Set by Finish on the completion page.
extern bool uninstallFinished;
