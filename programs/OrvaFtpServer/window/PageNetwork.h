#pragma once
// The network page (ninth tab, after TLS): whether names on the wire are
// UTF-8 for a session that does not choose, the passive port range and the
// address PASV names (empty: the control connection's own; behind NAT the
// public one), the speed limits in KiB/s for one session's downloads and
// uploads and for the whole server (0: none), and the implicit FTPS port.
// The controls are the page's working copy, each bound to its row of
// network.xml's table, filled from dataNetwork when the window is created;
// Apply (the sheet's Apply and OK, and the Control page's start) checks them
// by the table and copies them into dataNetwork, refusing a value out of
// range with the row's message, which names the field (dataNetwork keeps
// its old values). Editing is locked while the server runs, as on the other
// settings pages. What an Apply stores reaches the server at once for the
// sessions and transfers that start afterwards (applyNetwork); the implicit
// FTPS port is a listening socket's and waits for the next start.
//
// Threads: user-interface thread only; dataNetwork is changed under its lock.
#include <array>

#include "../records/DataNetwork.h"
#include "RecordPage.h"
#include "SettingsControls.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/GroupBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

class PageNetwork : public RecordPage {
public:
    PageNetwork();
    ~PageNetwork() override;

    int processInitDialog() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    int notifyApply(NMHDR* header) override;
    // The records shown again when others changed them (SettingsControls.h).
    int processTimer(WPARAM timerId, LPARAM callback) override;
    // Locks the editing controls while the server runs.
    int notifySetActive(NMHDR* header) override;

    void loadSettings(const DataNetwork& settings);
    // The controls' values, unchecked.
    void storeSettings(DataNetwork& settings);
    void enableControls(bool enable);

private:
    // Apply enabled; isDirty set unless the controls are being updated.
    void edited();
    std::array<orva3::windows::Component*, 9> editingControls();

    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font bodyFont;    // 12 pixels
    orva3::windows::Label header;
    orva3::windows::CheckBox utf8Box;
    orva3::windows::GroupBox passiveGroup;
    orva3::windows::Label rangeLabel;
    orva3::windows::EditBoxNumber firstBox;
    orva3::windows::Label rangeMark;
    orva3::windows::EditBoxNumber lastBox;
    orva3::windows::Label addressLabel;
    orva3::windows::EditBox addressBox;
    orva3::windows::Label addressNote;
    orva3::windows::GroupBox limitGroup;
    orva3::windows::Label downloadLabel;
    orva3::windows::EditBoxNumber downloadBox;
    orva3::windows::Label uploadLabel;
    orva3::windows::EditBoxNumber uploadBox;
    orva3::windows::Label serverLabel;
    orva3::windows::EditBoxNumber serverBox;
    orva3::windows::GroupBox implicitGroup;
    orva3::windows::CheckBox implicitBox;
    orva3::windows::Label implicitPortLabel;
    orva3::windows::EditBoxNumber implicitPortBox;
    orva3::windows::Label implicitNote;
    // The switches, ports, address and limits as rows of network.xml's table.
    SettingsControls controls;
    bool updating;
};
