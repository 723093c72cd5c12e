#pragma once
// What a settings page does when Apply (the sheet's Apply or OK, or the
// Control page's start) finds a value it cannot take. The error box names
// the field; afterwards the page is still "unapplied", as before the press:
// the sheet's Apply stays enabled and isDirty stays set, so that 開始, OK and
// キャンセル ask as for any change not applied, the refused values being
// on the page but not in force. An OK that asked to exit is no exit after
// all. The focus goes to the field the box names, once the sheet shows the
// page again.
//
// Threads: user-interface thread only.
#include <string>

#include <win32/comctl.h>

// Shows the box, keeps the page unapplied, moves the focus (to field, or
// when null to the one refusedField finds), and answers the refusal for the
// page's PSN_APPLY (PSNRET_INVALID): notifyApply returns what this answers.
int refuseApply(HWND page, const NMHDR* header, const std::string& message, HWND field = nullptr);

// The control a refusal names: the field beside the page's caption that its
// subject ends with ("ポート：" for "暗黙のFTPSのポートには..."), on the line
// of a caption named before it where two read alike; null when none does.
HWND refusedField(HWND page, const std::string& message);
