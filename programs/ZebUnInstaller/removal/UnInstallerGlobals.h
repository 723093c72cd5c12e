#pragma once
// What the removal wizard's pages hand on to each other, its removal thread
// and its entry point. The confirmation page writes the two folders once,
// when the user confirms, before the removal thread starts; afterwards they
// are only read. The finish flag is written and read on the user-interface
// thread only. The removal thread writes what it left in place before it
// ends; the finish page reads it once the thread has ended.
#include <string>
#include <vector>

// The folders removed: the program folder the wizard runs from, and the
// data folder the installation record names (empty: none is removed, as for
// a copy of an installation whose record names another's data folder).
extern std::string uninstallProgramDir;
extern std::string uninstallDataDir;
// Where the record says the program folder was installed when it has moved
// since (empty otherwise): the menu entries that still open files there
// are the moved installation's.
extern std::string uninstallMovedFrom;
// What the removal left whole on purpose, one line each: another file
// system mounted inside an installed folder, a link, a file or folder of the
// user's that the installation did not make.
extern std::vector<std::string> uninstallKept;
// Set by Finish on the completion page.
extern bool uninstallFinished;
