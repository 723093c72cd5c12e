/*
 * Builds the configuration page and ties its controls to the settings. Loading, storing, edit
 * detection and applying are left to one shared controls object; the page adds what is special to
 * it: the port spinner, the folder dialog and the locking while the server runs. The port lives in
 * two controls, a number box and a spinner, and each path that changes one brings the other along.
 * A flag is raised while the code itself fills or enables controls, so that the notifications this
 * causes are not taken for the user's edits.
 */
#include "PageConfig.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "GothicFont.h"
#include "orva3/ShownPath.h"
#include "orva3/windows/FolderDialog/FolderDialog.h"

using namespace CommandId;

namespace {
constexpr int PORT_MIN = 1;
constexpr int PORT_MAX = 65535;
constexpr WPARAM PORT_DIGITS = 5;   // 65535
constexpr WPARAM INT_DIGITS = 10;   // 2147483647
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
const DWORD BROWSE_FLAGS = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE | BIF_STATUSTEXT;
void limitDigits(orva3::windows::EditBoxNumber& box, WPARAM digits)
{
    // Limits the characters typed, not the value: five digits still let 99999 be typed into the
    // port box.
    SendMessageA(box.getHwnd(), EM_LIMITTEXT, digits, 0);
}
}  // namespace

PageConfig::PageConfig() : controls(ConfigSettings::file()), updating(false) {}

PageConfig::~PageConfig() {}

int PageConfig::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(bodyFont, GothicFont::NORMAL);

    struct Caption {
        orva3::windows::Label& label;
        int id;
        const char* text;
        int x, y, width;
    };
    header.create(window, ID_HEADER, "FTPサーバの構成情報を設定して下さい。", 10, 10, 300, 25, SS_NOTIFY, LABEL_BASE);
    header.setFont(headerFont, true);
    const Caption captions[] = {
        {portLabel, ID_PORT_LABEL, "ポート：", 15, 54, 60},
        {rootLabel, ID_ROOT_LABEL, "ルートディレクトリ：", 15, 84, 120},
        {controlTimeoutLabel, ID_CONTROL_TIMEOUT_LABEL, "制御コネクションタイムアウト(秒)：", 15, 114, 220},
        {dataTimeoutLabel, ID_DATA_TIMEOUT_LABEL, "データコネクションタイムアウト(秒)：", 15, 144, 220},
        {userNumberLabel, ID_USER_NUMBER_LABEL, "最大接続数：", 15, 174, 135},
    };
    for (const Caption& caption : captions) {
        caption.label.create(window, caption.id, caption.text, caption.x, caption.y, caption.width, 25, SS_NOTIFY,
                             LABEL_BASE);
        caption.label.setFont(bodyFont, true);
    }

    portBox.create(window, ID_PORT_BOX, 0, 160, 50, 90, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    // Created without a size, as UDS_ALIGNRIGHT places it at the right edge of its buddy once that
    // is set.
    portSpinner.create(window, ID_PORT_UPDOWN, 0, 0, 0, 0, UDS_ALIGNRIGHT, WS_CHILD | WS_VISIBLE | WS_BORDER);
    rootBox.create(window, ID_ROOT_BOX, "", 160, 80, 280, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    browseButton.create(window, ID_ROOT_BROWSE, "参照", 460, 80, 50, 23, BS_PUSHBUTTON, BUTTON_BASE);
    controlTimeoutBox.create(window, ID_CONTROL_TIMEOUT_BOX, 0, 240, 110, 110, 23, ES_AUTOHSCROLL, EDIT_BASE,
                             WS_EX_CLIENTEDGE);
    dataTimeoutBox.create(window, ID_DATA_TIMEOUT_BOX, 0, 240, 140, 110, 23, ES_AUTOHSCROLL, EDIT_BASE,
                          WS_EX_CLIENTEDGE);
    userNumberBox.create(window, ID_USER_NUMBER_BOX, 0, 160, 170, 110, 23, ES_AUTOHSCROLL, EDIT_BASE,
                         WS_EX_CLIENTEDGE);
    initTaskInBox.create(window, ID_INIT_TASK_IN, "起動時にタスクトレイに入れる", 15, 204, 200, 25, BS_AUTOCHECKBOX,
                         BUTTON_BASE);
    confirmCloseBox.create(window, ID_CONFIRM_CLOSE, "プログラム終了の確認を行う", 250, 204, 200, 25,
                           BS_AUTOCHECKBOX, BUTTON_BASE);
    initStartBox.create(window, ID_INIT_START, "起動時にサーバを起動する", 15, 234, 200, 25, BS_AUTOCHECKBOX,
                        BUTTON_BASE);
    // Runs after the last control is created, since a font can be given only to an existing
    // window.
    for (orva3::windows::Component* control : editingControls())
        control->setFont(bodyFont, true);
    // The buddy and the range come before the first position, so that the port shown is placed
    // within 1 to 65535.
    portSpinner.setBuddy(portBox.getHwnd());
    portSpinner.setRange(PORT_MIN, PORT_MAX);
    // A number box takes no more digits than its range needs.
    limitDigits(portBox, PORT_DIGITS);
    for (orva3::windows::EditBoxNumber* box : {&controlTimeoutBox, &dataTimeoutBox, &userNumberBox})
        limitDigits(*box, INT_DIGITS);

    // Filling the controls is no edit: an unapplied change of another page
    // stays marked, and none is added.
    updating = true;
    controls.show(window);
    // The spinner counts from a position of its own. Left unset, the first arrow click would step
    // from there and not from the port just shown.
    portSpinner.setPosition(portBox.getNumber());
    updating = false;
    return 1;
}

void PageConfig::loadSettings(const DataConfig& source)
{
    controls.load(window, source);
    // The box has its new number by now; the spinner takes it over from there.
    portSpinner.setPosition(portBox.getNumber());
}

void PageConfig::storeSettings(DataConfig& settings)
{
    controls.store(window, settings);
}

void PageConfig::enableControls(bool enable)
{
    // The spinner and the browse button are in the list too, so a locked page cannot be changed
    // through them either.
    for (orva3::windows::Component* control : editingControls())
        control->enable(enable);
}

void PageConfig::markChanged()
{
    // Filling the boxes (the page's first visit included) changes nothing.
    if (updating) return;
    setChanged();
    isDirty = 1;
}

std::array<orva3::windows::Component*, 10> PageConfig::editingControls()
{
    // The order is free, but the count must match the array's size: with fewer entries the rest
    // would be null pointers, which the loops over this list would follow.
    return {&portBox,        &portSpinner,   &rootBox,       &browseButton,    &controlTimeoutBox,
            &dataTimeoutBox, &userNumberBox, &initTaskInBox, &confirmCloseBox, &initStartBox};
}

int PageConfig::browseRoot()
{
    orva3::windows::FolderDialog dialog;
    // The box holds the path in its shown form, the dialog works with the real one, so it is
    // converted on the way in and back on the way out. The dialog gets the current folder as its
    // start.
    std::string path = orva3::ShownPath::fromShown(rootBox.getText());
    // Cancelled: the box keeps its text.
    if (dialog.doModal(window, path, BROWSE_FLAGS) != 1) return 0;
    rootBox.setText(orva3::ShownPath::toShown(path));
    return 1;
}

int PageConfig::processCommand(WORD, WORD code, HWND control)
{
    // Commands from menus and accelerators carry no control handle and are not for this page.
    if (control == nullptr) return 0;
    if (control == browseButton.getHwnd()) return browseRoot();
    // Keeps the spinner with what is typed: after typing 2121 the up arrow gives 2122. This comes
    // before the edit test, so it also happens while the page is being filled.
    if (control == portBox.getHwnd() && code == EN_UPDATE) portSpinner.setPosition(portBox.getNumber());
    if (!controls.isEdit(window, control, code)) return 0;
    markChanged();
    return 1;
}

int PageConfig::processVScroll(HWND scrollBar, WORD request, WORD position)
{
    // A scroll message without a control comes from a window's own scroll bar; it and those of
    // other controls go to the base class.
    if (scrollBar == nullptr || scrollBar != portSpinner.getHwnd())
        return orva3::windows::PropertyPage::processVScroll(scrollBar, request, position);
    // A WORD reaches exactly 65535, so the whole port range fits the position.
    portBox.setNumber(position);
    return 0;
}

int PageConfig::notifyApply(NMHDR* header)
{
    // On refusal the page reports 1 and keeps its dirty mark, so the change still counts as not
    // applied.
    if (!controls.applyPage(*this, header)) return 1;
    isFirstPaint = 0;
    isDirty = 0;
    return 0;
}

int PageConfig::notifySetActive(NMHDR*)
{
    updating = true;
    // The controls are usable only while the server is not running. The state is read each time
    // the page is shown, under the flag, so that switching them does not mark the page as changed.
    enableControls(serverStateText != SERVER_STATE_RUNNING);
    updating = false;
    return 0;
}

HBRUSH PageConfig::processCtlColorStatic(HWND, HDC)
{
    // No brush of its own: the labels keep the dialog's default colours.
    return nullptr;
}

int PageConfig::processClose(HWND)
{
    EndDialog(window, 0);
    return 1;
}

int PageConfig::processTimer(WPARAM timerId, LPARAM callback)
{
    // The controls object is asked first, and is told whether the page is being filled; a timer it
    // does not claim goes to the base class.
    if (controls.onTimer(window, timerId, updating)) return 0;
    return orva3::windows::PropertyPage::processTimer(timerId, callback);
}
