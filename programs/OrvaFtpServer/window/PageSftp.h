#pragma once
// The SFTP page (eleventh tab, after the defender): the port SFTP is served
// on (0: none), the one address it listens on (empty: the listen address
// FTP uses), the host keys' files (made at the start where missing; shown
// as Linux writes paths), whether an RSA host key is used too, the methods
// a client may authenticate by (each account may narrow them) and the
// ciphers (empty: libssh's safe defaults; a list narrows them). Each
// control is bound to its row of sftp.xml's table and filled from dataSftp
// when the window is created; Apply (the sheet's Apply and OK, and the
// Control page's start) checks them by the table and copies them into
// dataSftp, refusing a value with the row's message, which names the field
// (dataSftp keeps its old values). All of it is taken at the server's next
// start, so editing is locked while the server runs.
//
// Threads: user-interface thread only; dataSftp is changed under its lock.
#include <array>

#include "RecordPage.h"
#include "SettingsControls.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Radio.h"
#include "orva3/windows/Font/Font.h"

class PageSftp : public RecordPage {
public:
    PageSftp();
    ~PageSftp() override;

    int processInitDialog() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    int notifyApply(NMHDR* header) override;
    // The records shown again when others changed them (SettingsControls.h).
    int processTimer(WPARAM timerId, LPARAM callback) override;
    // Locks the editing controls while the server runs.
    int notifySetActive(NMHDR* header) override;

    void enableControls(bool enable);

private:
    // Apply enabled; isDirty set unless the controls are being updated.
    void edited();
    std::array<orva3::windows::Component*, 8> editingControls();

    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font bodyFont;    // 12 pixels
    orva3::windows::Label header;
    orva3::windows::Label portLabel;
    orva3::windows::EditBoxNumber portBox;
    orva3::windows::Label portNote;
    orva3::windows::Label addressLabel;
    orva3::windows::EditBox addressBox;
    orva3::windows::Label addressNote;
    orva3::windows::Label hostKeysLabel;
    orva3::windows::EditBox hostKeysBox;
    orva3::windows::CheckBox rsaHostKeyBox;
    orva3::windows::Label methodsLabel;
    orva3::windows::Radio methodBoth;
    orva3::windows::Radio methodPassword;
    orva3::windows::Radio methodKey;
    orva3::windows::Label ciphersLabel;
    orva3::windows::EditBox ciphersBox;
    orva3::windows::Label ciphersNote;
    orva3::windows::Label startNote;
    // The port, address, files, switch, methods and ciphers as rows of
    // sftp.xml's table.
    SettingsControls controls;
    bool updating;
};
