/*
 * Edits the TLS settings and shows what the applied certificate says of itself. The settings half
 * works through SettingsControls: processCommand marks user changes by way of edited, and
 * notifyApply has them checked and stored in dataTls. The certificate half, showCertificate, reads
 * from dataTls and not from the boxes, so it runs after a successful Apply, at creation and
 * whenever the page is shown. The updating flag keeps changes the page makes to its own controls
 * from counting as edits.
 */
#include "PageTls.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../server/UtilityTls.h"
#include "GothicFont.h"

using namespace CommandId;

namespace {
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Hex pairs of the fingerprint on one line: two lines for SHA-256's 32.
constexpr std::size_t FINGERPRINT_LINE = 16 * 3;
}  // namespace

const char* const PageTls::NO_CERTIFICATE_TEXT = "（証明書はまだありません。サーバの起動時に作成されます。）";

PageTls::PageTls() : controls(TlsSettings::file()), updating(false) {}

PageTls::~PageTls() {}

int PageTls::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(bodyFont, GothicFont::NORMAL);

    header.create(window, ID_HEADER, "FTPSの暗号化通信(TLS)を設定して下さい。", 10, 10, 400, 25, SS_NOTIFY, LABEL_BASE);
    header.setFont(headerFont, true);
    enableBox.create(window, ID_TLS_ENABLE, "TLSを有効にする（AUTH TLS）", 15, 40, 300, 22, BS_AUTOCHECKBOX,
                     BUTTON_BASE);
    requireLoginBox.create(window, ID_TLS_REQUIRE_LOGIN, "ログインにTLSを必須とする", 15, 64, 270, 22,
                           BS_AUTOCHECKBOX, BUTTON_BASE);
    requireDataBox.create(window, ID_TLS_REQUIRE_DATA, "データ転送にTLSを必須とする（PROT P）", 290, 64, 270, 22,
                          BS_AUTOCHECKBOX, BUTTON_BASE);
    requireReuseBox.create(window, ID_TLS_REQUIRE_REUSE, "データ接続にセッション再利用を必須とする", 15, 88, 270,
                           22, BS_AUTOCHECKBOX, BUTTON_BASE);
    allowTruncationBox.create(window, ID_TLS_ALLOW_TRUNCATION, "close_notifyのないアップロードを許可する", 290, 88,
                              270, 22, BS_AUTOCHECKBOX, BUTTON_BASE);
    certificateLabel.create(window, ID_CERTIFICATE_LABEL, "証明書ファイル：", 15, 118, 120, 22, SS_NOTIFY,
                            LABEL_BASE);
    certificateBox.create(window, ID_CERTIFICATE_BOX, "", 140, 114, 380, 23, ES_AUTOHSCROLL, EDIT_BASE,
                          WS_EX_CLIENTEDGE);
    keyLabel.create(window, ID_KEY_LABEL, "秘密鍵ファイル：", 15, 144, 120, 22, SS_NOTIFY, LABEL_BASE);
    keyBox.create(window, ID_KEY_BOX, "", 140, 140, 380, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    cipherLabel.create(window, ID_CIPHER_LABEL, "TLS 1.2の暗号：", 15, 170, 120, 22, SS_NOTIFY, LABEL_BASE);
    cipherBox.create(window, ID_CIPHER_BOX, "", 140, 166, 380, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    keyTypeLabel.create(window, ID_KEY_TYPE_LABEL, "作成する鍵：", 15, 196, 120, 22, SS_NOTIFY, LABEL_BASE);
    keyTypeP256.create(window, ID_KEY_TYPE_P256, "P-256", 140, 192, 110, 22, true);
    keyTypeRsa.create(window, ID_KEY_TYPE_RSA, "RSA 3072", 260, 192, 140, 22, false);

    certificateGroup.create(window, ID_CERTIFICATE_GROUP, "現在の証明書：", 10, 220, 515, 128);
    // Both labels are references, so one row creates the caption and the value among the page's
    // own members.
    struct Field {
        orva3::windows::Label& caption;
        int captionId;
        const char* text;
        orva3::windows::Label& value;
        int valueId;
        int y, height;
    };
    // The fingerprint's value is 40 pixels high where the others have 25, to hold two lines. It
    // ends at 334, inside the group box, which ends at 348.
    const Field fields[] = {
        {subjectLabel, ID_SUBJECT_LABEL, "サブジェクト：", subjectValue, ID_SUBJECT_VALUE, 242, 25},
        {expiryLabel, ID_EXPIRY_LABEL, "有効期限：", expiryValue, ID_EXPIRY_VALUE, 268, 25},
        {fingerprintLabel, ID_FINGERPRINT_LABEL, "SHA-256：", fingerprintValue, ID_FINGERPRINT_VALUE, 294, 40},
    };
    for (const Field& field : fields) {
        field.caption.create(window, field.captionId, field.text, 25, field.y, 105, 25, SS_NOTIFY, LABEL_BASE);
        field.value.create(window, field.valueId, "", 140, field.y, 375, field.height, SS_NOTIFY, LABEL_BASE);
        field.caption.setFont(bodyFont, true);
        field.value.setFont(bodyFont, true);
    }
    certificateGroup.setFont(bodyFont, true);
    certificateLabel.setFont(bodyFont, true);
    keyLabel.setFont(bodyFont, true);
    cipherLabel.setFont(bodyFont, true);
    keyTypeLabel.setFont(bodyFont, true);
    for (orva3::windows::Component* control : editingControls()) control->setFont(bodyFont, true);

    // Filling the controls is no edit: an unapplied change of another page
    // stays marked, and none is added.
    updating = true;
    // Text set in an edit control raises EN_CHANGE within the call, and edited ignores it while
    // the flag is up.
    controls.show(window);
    updating = false;
    // This writes to labels, which are not among the editing controls, so it needs no updating
    // flag.
    showCertificate();
    return 1;
}

// Leaves updating as it finds it: a caller that does not want the filling to count as an edit
// raises the flag first.
void PageTls::loadSettings(const DataTls& source)
{
    controls.load(window, source);
}

void PageTls::storeSettings(DataTls& settings)
{
    controls.store(window, settings);
}

void PageTls::enableControls(bool enable)
{
    for (orva3::windows::Component* control : editingControls()) control->enable(enable);
}

// Fonts and locking both go through this list, so a new setting's control belongs here, or it
// stays editable while the server runs. The size has to grow with it: a surplus entry would be
// null, and the loops dereference each.
std::array<orva3::windows::Component*, 10> PageTls::editingControls()
{
    return {&enableBox,       &requireLoginBox,    &requireDataBox, &requireReuseBox, &allowTruncationBox,
            &certificateBox,  &keyBox,             &cipherBox,      &keyTypeP256,     &keyTypeRsa};
}

void PageTls::edited()
{
    // Filling the controls (a visit of the page included) changes nothing.
    if (updating) return;
    // setChanged and isDirty go together here, but notifyApply resets isDirty itself once the
    // values are stored.
    setChanged();
    isDirty = 1;
}

// A file name typed but not yet applied has no effect here, because the names come from dataTls.
void PageTls::showCertificate()
{
    orva3::net::TlsCertificate::Info info;
    if (!UtilityTls::readCertificate(dataTls, info)) {
        // All three values are replaced, so no expiry or fingerprint of an earlier certificate
        // stays beside the notice.
        subjectValue.setText(NO_CERTIFICATE_TEXT);
        expiryValue.setText("");
        fingerprintValue.setText("");
        return;
    }
    subjectValue.setText(info.subject);
    expiryValue.setText(info.notAfter + " (UTC)");
    std::string fingerprint = info.fingerprint;
    // With one separator between pairs, 32 pairs make 95 characters. The sixteenth pair ends at
    // index 46, and the separator at 47 gives way to the line break, leaving two lines of 47. A
    // text of 48 characters or fewer stays on one line.
    if (fingerprint.size() > FINGERPRINT_LINE) fingerprint.replace(FINGERPRINT_LINE - 1, 1, "\r\n");
    fingerprintValue.setText(fingerprint);
}

int PageTls::processCommand(WORD, WORD code, HWND control)
{
    // A notification that is no edit returns 0 and leaves the page unmarked.
    if (!controls.isEdit(window, control, code)) return 0;
    edited();
    return 1;
}

// On a refusal the page stays dirty and the certificate shown is left alone. On success the
// certificate is read after applyPage, which may have put other file names into dataTls.
int PageTls::notifyApply(NMHDR* header)
{
    if (!controls.applyPage(*this, header)) return 1;
    isDirty = 0;
    showCertificate();
    return 0;
}

int PageTls::notifySetActive(NMHDR*)
{
    // Locking changes the controls' state but not their values, so notifications it causes must
    // not mark the page.
    updating = true;
    enableControls(serverStateText != SERVER_STATE_RUNNING);
    updating = false;
    showCertificate();
    return 0;
}

// The base class gets the timers that controls does not recognise as its own.
int PageTls::processTimer(WPARAM timerId, LPARAM callback)
{
    if (controls.onTimer(window, timerId, updating)) return 0;
    return orva3::windows::PropertyPage::processTimer(timerId, callback);
}
