/*
 * Edits the network settings through controls bound to the settings file's table by a
 * SettingsControls object, which fills them, recognises edits and applies them. A change notice
 * goes through processCommand() to edited(), which marks the page unless updating says the page
 * itself is at work. Each time the tab is activated the controls are enabled or disabled by the
 * server's state. editingControls() is the one list behind both the fonts and the enabling.
 */
#include "PageNetwork.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "GothicFont.h"

using namespace CommandId;

namespace {
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr WPARAM PORT_DIGITS = 5;   // 65535
constexpr WPARAM LIMIT_DIGITS = 7;  // 4194303
constexpr WPARAM ADDRESS_CHARACTERS = 15;  // 255.255.255.255

// The limit holds for typing and pasting, not for text set by the program. It bounds the length,
// not the value: 99999 fits the five digits of a port, so the range still has to be checked at
// Apply.
void limitText(orva3::windows::EditBox& box, WPARAM characters)
{
    SendMessageA(box.getHwnd(), EM_LIMITTEXT, characters, 0);
}
}  // namespace

PageNetwork::PageNetwork() : controls(NetworkSettings::file()), updating(false) {}

PageNetwork::~PageNetwork() {}

int PageNetwork::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(bodyFont, GothicFont::NORMAL);

    header.create(window, ID_HEADER, "FTPサーバのネットワークを設定して下さい。", 10, 10, 400, 25, SS_NOTIFY,
                  LABEL_BASE);
    header.setFont(headerFont, true);
    utf8Box.create(window, ID_UTF8_NAMES, "UTF-8 のファイル名を既定にする", 15, 40, 400, 22, BS_AUTOCHECKBOX,
                   BUTTON_BASE);

    passiveGroup.create(window, ID_PASSIVE_GROUP, "パッシブモード：", 10, 68, 515, 88);
    firstBox.create(window, ID_PASSIVE_FIRST_BOX, 0, 185, 90, 70, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    lastBox.create(window, ID_PASSIVE_LAST_BOX, 0, 285, 90, 70, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    addressBox.create(window, ID_PASSIVE_ADDRESS_BOX, "", 185, 120, 130, 23, ES_AUTOHSCROLL, EDIT_BASE,
                      WS_EX_CLIENTEDGE);

    limitGroup.create(window, ID_LIMIT_GROUP, "速度制限 (KiB/秒、0 は無制限)：", 10, 164, 515, 88);
    downloadBox.create(window, ID_DOWNLOAD_LIMIT_BOX, 0, 125, 186, 80, 23, ES_AUTOHSCROLL, EDIT_BASE,
                       WS_EX_CLIENTEDGE);
    uploadBox.create(window, ID_UPLOAD_LIMIT_BOX, 0, 355, 186, 80, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    serverBox.create(window, ID_SERVER_LIMIT_BOX, 0, 125, 216, 80, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);

    implicitGroup.create(window, ID_IMPLICIT_GROUP, "暗黙の FTPS：", 10, 260, 515, 84);
    implicitBox.create(window, ID_IMPLICIT_ENABLE, "暗黙の FTPS を有効にする", 25, 282, 220, 22, BS_AUTOCHECKBOX,
                       BUTTON_BASE);
    implicitPortBox.create(window, ID_IMPLICIT_PORT_BOX, 0, 320, 282, 70, 23, ES_AUTOHSCROLL, EDIT_BASE,
                           WS_EX_CLIENTEDGE);

    // Holds a reference to the label member, so the loop below creates the page's own labels and
    // not copies.
    struct Caption {
        orva3::windows::Label& label;
        int id;
        const char* text;
        int x, y, width;
    };
    // Captions sit 4 pixels below the top of their box, as 94 beside 90, to line up with its text.
    // The range mark at 262 lies between the first box, which ends at 255, and the last, which
    // begins at 285.
    const Caption captions[] = {
        {rangeLabel, ID_PASSIVE_RANGE_LABEL, "パッシブポート範囲：", 25, 94, 155},
        {rangeMark, ID_PASSIVE_RANGE_MARK, "～", 262, 94, 18},
        {addressLabel, ID_PASSIVE_ADDRESS_LABEL, "パッシブ応答のアドレス：", 25, 124, 155},
        {addressNote, ID_PASSIVE_ADDRESS_NOTE, "（空欄：接続先のアドレス）", 325, 124, 190},
        {downloadLabel, ID_DOWNLOAD_LIMIT_LABEL, "ダウンロード：", 25, 190, 95},
        {uploadLabel, ID_UPLOAD_LIMIT_LABEL, "アップロード：", 255, 190, 95},
        {serverLabel, ID_SERVER_LIMIT_LABEL, "サーバ全体：", 25, 220, 95},
        {implicitPortLabel, ID_IMPLICIT_PORT_LABEL, "ポート：", 260, 286, 55},
        {implicitNote, ID_IMPLICIT_NOTE, "（暗黙の FTPS はサーバの次の起動から有効になります）", 25, 314, 490},
    };
    for (const Caption& caption : captions) {
        caption.label.create(window, caption.id, caption.text, caption.x, caption.y, caption.width, 20, SS_NOTIFY,
                             LABEL_BASE);
        caption.label.setFont(bodyFont, true);
    }
    for (orva3::windows::GroupBox* group : {&passiveGroup, &limitGroup, &implicitGroup})
        group->setFont(bodyFont, true);
    // After all nine are created, since the font goes to an existing window; the same holds for
    // the text limits below.
    for (orva3::windows::Component* control : editingControls()) control->setFont(bodyFont, true);
    // A box takes no more characters than its range needs.
    for (orva3::windows::EditBox* box : {&firstBox, &lastBox, &implicitPortBox})
        limitText(*box, PORT_DIGITS);
    for (orva3::windows::EditBox* box : {&downloadBox, &uploadBox, &serverBox})
        limitText(*box, LIMIT_DIGITS);
    limitText(addressBox, ADDRESS_CHARACTERS);

    // Filling the controls is no edit: an unapplied change of another page
    // stays marked, and none is added.
    updating = true;
    controls.show(window);
    updating = false;
    return 1;
}

// Fills the controls from a record the caller gives, where processInitDialog() shows the settings
// in force. storeSettings() is the way back, from the controls into a record.
void PageNetwork::loadSettings(const DataNetwork& source)
{
    controls.load(window, source);
}

void PageNetwork::storeSettings(DataNetwork& settings)
{
    controls.store(window, settings);
}

// Labels and group frames are left alone, so the values stay readable with their captions while
// the server runs.
void PageNetwork::enableControls(bool enable)
{
    for (orva3::windows::Component* control : editingControls()) control->enable(enable);
}

// A new editing control must be added here and the array size raised, in the header too; otherwise
// it keeps the default font and stays open to edits while the server runs.
std::array<orva3::windows::Component*, 9> PageNetwork::editingControls()
{
    return {&utf8Box,   &firstBox,  &lastBox,     &addressBox,     &downloadBox,
            &uploadBox, &serverBox, &implicitBox, &implicitPortBox};
}

void PageNetwork::edited()
{
    // Filling the boxes (the page's first visit included) changes nothing.
    if (updating) return;
    setChanged();
    isDirty = 1;
}

int PageNetwork::processCommand(WORD, WORD code, HWND control)
{
    // Commands that are no edit of a bound control are answered 0. A notice caused by filling is
    // still answered 1, though edited() then marks nothing.
    if (!controls.isEdit(window, control, code)) return 0;
    edited();
    return 1;
}

int PageNetwork::notifyApply(NMHDR* header)
{
    // New sessions and transfers take it at once (ServerReload::takeEdited);
    // a stopped server takes it again at its start.
    if (!controls.applyPage(*this, header)) return 1;
    isDirty = 0;
    return 0;
}

int PageNetwork::notifySetActive(NMHDR*)
{
    // The state is looked at on each visit, because the server may have started or stopped while
    // another tab was shown. The flag is up meanwhile, so a notice sent by the change is not taken
    // for an edit.
    updating = true;
    enableControls(serverStateText != SERVER_STATE_RUNNING);
    updating = false;
    return 0;
}

int PageNetwork::processTimer(WPARAM timerId, LPARAM callback)
{
    // The settings' own timer is used up here; other timers go on to the base page. The updating
    // flag goes along, so that values shown anew on a tick do not mark the page as edited.
    if (controls.onTimer(window, timerId, updating)) return 0;
    return orva3::windows::PropertyPage::processTimer(timerId, callback);
}
