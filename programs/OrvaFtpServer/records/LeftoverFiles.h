#pragma once
// Temporary files that a write cut short by a kill leaves in the data
// folder: a settings or data file written back (".account.xml.tmp<pid>-<n>"
// beside account.xml, the form every XML file of the folder is written in)
// and a re-key (OrvaPasswordKey.txt.new.XXXXXX, a whole password key, and
// OrvaLogLevel.txt.XXXXXX). The server removes them at its start, while it
// holds the data folder's lock, so that no writer is half way through one.
// Only these names, only in the folder's cnf and dat, and never through a
// link (a link so named is removed itself, never what it points at).
#include <string>
#include <vector>

class LeftoverFiles {
public:
    LeftoverFiles() = delete;

    // The data folder in Win32 form; the Linux paths of the files removed.
    static std::vector<std::string> remove(const std::string& dataDir);
    // Whether a name in the folder (cnf or dat) is one of those
    // temporary files.
    static bool isLeftover(const std::string& folder, const std::string& name);
};
