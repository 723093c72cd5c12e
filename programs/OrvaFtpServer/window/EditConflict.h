#pragma once
// The settings window is a view of the server's records, which the admin
// API, the web console and orva-ftpd-admin may edit while it is open: a
// page shows their edits at once, and where its own edit not yet applied
// and another's touch the same record (an account, a rule, a setting) it
// asks at Apply before it overwrites the other's. Yes: the page's version
// is applied; No: the other's stays and the page shows it, and the rest of
// the page's edit is applied.
//
// Threads: user-interface thread only.
#include <string>
#include <vector>

#include <win32/user.h>

namespace EditConflict {

// The question, owned by the page, naming what both changed; true to
// overwrite.
bool overwrite(HWND page, const std::vector<std::string>& names);

// Its caption and the start of its text, for those who look for it.
extern const char* const CAPTION_SUFFIX;  // "　－他の管理者の変更－"
extern const char* const TEXT_START;      // "このウィンドウで変更した次の項目は、"

}  // namespace EditConflict
