#pragma once
// The directory's dialog, opened by the Users page's 「ディレクトリ...」:
// every row of ldap.xml's table (LdapSettings.h) as a control bound to it
// (SettingsControls.h), with its Japanese caption. OK applies the rows
// the dialog changed as the settings pages apply theirs (the admin
// library's checks; a refusal named in a box, the focus on its field, the
// dialog kept); the directory's settings count from the next login, so
// the dialog is open whether the server runs or not.
//
// Threads: user-interface thread only.
#include "RecordDialog.h"
#include "SettingsControls.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Font/Font.h"

class DialogDirectory : public RecordDialog {
public:
    explicit DialogDirectory(HINSTANCE instance);
    ~DialogDirectory() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    int processInitDialog() override;
    // Others' edits shown while the dialog is open.
    int processTimer(WPARAM timerId, LPARAM callback) override;

private:
    // true when applied (or nothing changed).
    bool apply();

    orva3::windows::Font font;
    SettingsControls controls;
    bool updating = false;
    orva3::windows::Button okButton;
    orva3::windows::Button cancelButton;
};
