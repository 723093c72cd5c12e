/*
 * Edits the SFTP settings through controls that SettingsControls fills, checks and stores. A
 * change in a control arrives in processCommand, which marks the page through edited; notifyApply
 * clears the mark once the values are accepted. The updating flag separates the page's own changes
 * to its controls from the user's, so it is raised around filling and enabling them.
 * processInitDialog has to create the controls before it sets fonts or shows values.
 */
#include "PageSftp.h"

#include "../services/ProgramGlobals.h"
#include "../records/CommandId.h"
#include "../records/SftpSettings.h"
#include "GothicFont.h"

using namespace CommandId;

namespace {
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Five digits still admit 65536 to 99999, so this limit does not replace the range check at Apply.
constexpr WPARAM PORT_DIGITS = 5;          // 65535
constexpr WPARAM ADDRESS_CHARACTERS = 45;  // the longest IPv6 text
}  // namespace

PageSftp::PageSftp() : controls(SftpSettings::file()), updating(false) {}

PageSftp::~PageSftp() {}

int PageSftp::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(bodyFont, GothicFont::NORMAL);

    header.create(window, ID_HEADER, "SFTPサーバを設定して下さい。", 10, 10, 400, 25, SS_NOTIFY, LABEL_BASE);
    header.setFont(headerFont, true);
    portBox.create(window, ID_SFTP_PORT_BOX, 0, 150, 40, 70, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    addressBox.create(window, ID_SFTP_ADDRESS_BOX, "", 150, 70, 200, 23, ES_AUTOHSCROLL, EDIT_BASE,
                      WS_EX_CLIENTEDGE);
    hostKeysBox.create(window, ID_SFTP_HOST_KEYS_BOX, "", 150, 100, 370, 23, ES_AUTOHSCROLL, EDIT_BASE,
                       WS_EX_CLIENTEDGE);
    rsaHostKeyBox.create(window, ID_SFTP_RSA_HOST_KEY, "RSA 3072 のホスト鍵も使用する", 150, 128, 300, 22,
                         BS_AUTOCHECKBOX, BUTTON_BASE);
    // In the order of the row's choices: either, a password, a key.
    methodBoth.create(window, ID_SFTP_METHOD_BOTH, "パスワードまたは公開鍵", 150, 158, 180, 22, true);
    methodPassword.create(window, ID_SFTP_METHOD_PASSWORD, "パスワード", 335, 158, 90, 22, false);
    methodKey.create(window, ID_SFTP_METHOD_KEY, "公開鍵", 430, 158, 90, 22, false);
    ciphersBox.create(window, ID_SFTP_CIPHERS_BOX, "", 150, 188, 370, 23, ES_AUTOHSCROLL, EDIT_BASE,
                      WS_EX_CLIENTEDGE);

    // The label is held by reference, so the loop below creates the page's own members and not
    // copies.
    struct Caption {
        orva3::windows::Label& label;
        int id;
        const char* text;
        int x, y, width;
    };
    // A caption beside a box starts 4 pixels below the box's top (port box at 40, its labels at
    // 44), which lines up the texts.
    const Caption captions[] = {
        {portLabel, ID_SFTP_PORT_LABEL, "SFTP ポート：", 15, 44, 130},
        {portNote, ID_SFTP_PORT_NOTE, "（0：SFTP を使用しない）", 230, 44, 250},
        {addressLabel, ID_SFTP_ADDRESS_LABEL, "待ち受けアドレス：", 15, 74, 130},
        {addressNote, ID_SFTP_ADDRESS_NOTE, "（空欄：FTP と同じ）", 360, 74, 160},
        {hostKeysLabel, ID_SFTP_HOST_KEYS_LABEL, "ホスト鍵ファイル：", 15, 104, 130},
        {methodsLabel, ID_SFTP_METHODS_LABEL, "認証方式：", 15, 162, 130},
        {ciphersLabel, ID_SFTP_CIPHERS_LABEL, "暗号：", 15, 192, 130},
        {ciphersNote, ID_SFTP_CIPHERS_NOTE, "（空欄：libssh の安全な既定値。カンマで区切って絞り込みます）", 150,
         218, 370},
        {startNote, ID_SFTP_NOTE, "（SFTP の設定はサーバの次の起動から有効になります）", 15, 250, 500},
    };
    for (const Caption& caption : captions) {
        caption.label.create(window, caption.id, caption.text, caption.x, caption.y, caption.width, 20, SS_NOTIFY,
                             LABEL_BASE);
        caption.label.setFont(bodyFont, true);
    }
    for (orva3::windows::Component* control : editingControls()) control->setFont(bodyFont, true);
    // A box takes no more characters than its value needs.
    SendMessageA(portBox.getHwnd(), EM_LIMITTEXT, PORT_DIGITS, 0);
    SendMessageA(addressBox.getHwnd(), EM_LIMITTEXT, ADDRESS_CHARACTERS, 0);

    // Filling the controls is no edit: an unapplied change of another page
    // stays marked, and none is added.
    updating = true;
    // An edit control sends EN_CHANGE while its text is being set, so processCommand can run
    // inside this call. The flag must stay up until it returns.
    controls.show(window);
    updating = false;
    return 1;
}

void PageSftp::enableControls(bool enable)
{
    for (orva3::windows::Component* control : editingControls()) control->enable(enable);
}

// The one list behind both the fonts and the locking: a control left out would stay editable while
// the server runs. The array's size must match the entries, since missing ones would be null and
// the loops dereference each.
std::array<orva3::windows::Component*, 8> PageSftp::editingControls()
{
    return {&portBox, &addressBox, &hostKeysBox, &rsaHostKeyBox, &methodBoth, &methodPassword, &methodKey,
            &ciphersBox};
}

void PageSftp::edited()
{
    if (updating) return;
    setChanged();
    isDirty = 1;
}

int PageSftp::processCommand(WORD, WORD code, HWND control)
{
    if (!controls.isEdit(window, control, code)) return 0;
    edited();
    return 1;
}

// A refusal returns 1 before isDirty is cleared, so the page stays marked and the user can correct
// the value.
int PageSftp::notifyApply(NMHDR* header)
{
    if (!controls.applyPage(*this, header)) return 1;
    isDirty = 0;
    return 0;
}

int PageSftp::notifySetActive(NMHDR*)
{
    updating = true;
    enableControls(serverStateText != SERVER_STATE_RUNNING);
    updating = false;
    return 0;
}

// A timer that controls does not claim is passed on to the base class.
int PageSftp::processTimer(WPARAM timerId, LPARAM callback)
{
    if (controls.onTimer(window, timerId, updating)) return 0;
    return orva3::windows::PropertyPage::processTimer(timerId, callback);
}
