#pragma once
// The TLS page (eighth tab, after the seven): whether the server offers TLS
// (explicit FTPS), whether logins and data connections require it, whether a
// data connection must resume the control connection's session, whether an
// upload may end without close_notify, the certificate and key files, TLS
// 1.2's cipher list (empty: the server's own, ECDHE with AEAD ciphers), the
// type of key a made certificate gets, and what the certificate in use says of itself
// (subject, expiry, SHA-256 fingerprint, for the administrator to compare
// with what a client shows). The controls are the page's working copy,
// filled from dataTls when the window is created, each bound to its row of
// tls.xml's table; Apply (the sheet's Apply and OK, and the Control page's
// start) checks them by the table and copies them into dataTls. Unusable
// file names are refused with the row's message, which names the field, and
// dataTls keeps its old values. Editing is locked while the
// server runs. The certificate is read again each time the page is shown:
// the server makes one at its start when TLS is on and none exists.
//
// Threads: user-interface thread only; dataTls is changed under its lock.
#include <array>

#include "../records/DataTls.h"
#include "RecordPage.h"
#include "SettingsControls.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/GroupBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Radio.h"
#include "orva3/windows/Font/Font.h"

class PageTls : public RecordPage {
public:
    // Shown in place of the three values while no certificate reads.
    static const char* const NO_CERTIFICATE_TEXT;

    PageTls();
    ~PageTls() override;

    int processInitDialog() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    int notifyApply(NMHDR* header) override;
    // The records shown again when others changed them (SettingsControls.h).
    int processTimer(WPARAM timerId, LPARAM callback) override;
    // Locks the editing controls while the server runs; reads the
    // certificate again.
    int notifySetActive(NMHDR* header) override;

    void loadSettings(const DataTls& settings);
    // The controls' values, unchecked.
    void storeSettings(DataTls& settings);
    void enableControls(bool enable);

private:
    // Apply enabled; isDirty set unless the controls are being updated.
    void edited();
    // The subject, expiry and fingerprint of the applied certificate file.
    void showCertificate();
    std::array<orva3::windows::Component*, 10> editingControls();

    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font bodyFont;    // 12 pixels
    orva3::windows::Label header;
    orva3::windows::CheckBox enableBox;
    orva3::windows::CheckBox requireLoginBox;
    orva3::windows::CheckBox requireDataBox;
    orva3::windows::CheckBox requireReuseBox;
    orva3::windows::CheckBox allowTruncationBox;
    orva3::windows::Label certificateLabel;
    orva3::windows::EditBox certificateBox;
    orva3::windows::Label keyLabel;
    orva3::windows::EditBox keyBox;
    orva3::windows::Label cipherLabel;
    orva3::windows::EditBox cipherBox;
    orva3::windows::Label keyTypeLabel;
    orva3::windows::Radio keyTypeP256;
    orva3::windows::Radio keyTypeRsa;
    orva3::windows::GroupBox certificateGroup;
    orva3::windows::Label subjectLabel;
    orva3::windows::Label subjectValue;
    orva3::windows::Label expiryLabel;
    orva3::windows::Label expiryValue;
    orva3::windows::Label fingerprintLabel;
    orva3::windows::Label fingerprintValue;
    // The switches, files, ciphers and key type as rows of tls.xml's table.
    SettingsControls controls;
    bool updating;
};
