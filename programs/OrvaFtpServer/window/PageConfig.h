#pragma once
// The Settings page (second tab): port with its spinner, FTP root folder
// with the folder browser, control and data time-outs in seconds, the
// connection limit and the three switches (tray at start, exit question,
// server at start), each bound to its row of config.xml's table. The
// controls are the page's working copy, filled from dataConfig when the
// window is created; Apply (the sheet's Apply and OK, and the Control page's
// start) checks them by the table and copies them into dataConfig. Values
// out of range are refused with the row's message, which names the field,
// and dataConfig keeps its old values. Editing is locked while the server
// runs.
//
// Threads: user-interface thread only; dataConfig is changed field by field
// under its lock, so a session never sees half of an Apply.
#include <array>

#include "../records/DataConfig.h"
#include "SettingsControls.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/UpDown.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"

class PageConfig : public orva3::windows::PropertyPage {
public:
    PageConfig();
    ~PageConfig() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processClose(HWND window) override;
    // The spinner writes its position into the port box.
    int processVScroll(HWND scrollBar, WORD request, WORD position) override;
    int processInitDialog() override;
    int notifyApply(NMHDR* header) override;
    // The records shown again when others changed them (SettingsControls.h).
    int processTimer(WPARAM timerId, LPARAM callback) override;
    // Locks the editing controls while the server runs.
    int notifySetActive(NMHDR* header) override;

    void loadSettings(const DataConfig& settings);
    // The controls' values, unchecked.
    void storeSettings(DataConfig& settings);
    void enableControls(bool enable);

private:
    // Apply enabled; isDirty set unless the controls are being updated.
    void markChanged();
    // The folder browser for the root box; 1 when a folder was chosen.
    int browseRoot();
    // Every control the lock disables (the labels stay enabled).
    std::array<orva3::windows::Component*, 10> editingControls();

    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font bodyFont;    // 12 pixels
    orva3::windows::Label header;
    orva3::windows::Label portLabel;
    orva3::windows::EditBoxNumber portBox;
    orva3::windows::UpDown portSpinner;
    orva3::windows::Label rootLabel;
    orva3::windows::EditBox rootBox;
    orva3::windows::Button browseButton;
    orva3::windows::Label controlTimeoutLabel;
    orva3::windows::EditBoxNumber controlTimeoutBox;
    orva3::windows::Label dataTimeoutLabel;
    orva3::windows::EditBoxNumber dataTimeoutBox;
    orva3::windows::Label userNumberLabel;
    orva3::windows::EditBoxNumber userNumberBox;
    orva3::windows::CheckBox initTaskInBox;
    orva3::windows::CheckBox confirmCloseBox;
    orva3::windows::CheckBox initStartBox;
    // The boxes and switches as rows of config.xml's table.
    SettingsControls controls;
    bool updating;
};
