/*
 * Builds a dialog from the rows of LdapSettings::file(): processInitDialog makes one control for
 * each row that has a control identifier, then lets the SettingsControls member fill them. From
 * there the controls are reached by identifier, not through members. OK runs apply, which hands
 * the fields back to SettingsControls and closes the dialog only if nothing was refused. Timer
 * messages go to the same member first, with the updating flag that marks the initial filling.
 */
#include "DialogDirectory.h"

#include "../records/CommandId.h"
#include "../records/LdapSettings.h"
#include "../server/ProgramIcons.h"
#include "../services/ProgramGlobals.h"
#include "GothicFont.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {

const char* const CAPTION_SUFFIX = "　－ディレクトリ－";
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD CHECK_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Each row's caption, in the table's order (a switch's is its box's text);
// a row the page does not show has none.
const char* const CAPTIONS[LdapSettings::ROW_COUNT] = {
    "LDAP サーバ：",
    "検索ベース：",
    "ユーザフィルタ：",
    "バインド DN：",
    "バインドパスワードファイル：",
    "CA 証明書ファイル：",
    "StartTLS を使用する",
    "暗号化なしの接続を許可する",
    "タイムアウト(秒)：",
    "公開鍵の属性：",
    "グループの属性：",
    nullptr,  // the group filter
    nullptr,  // the group base
    "既定のアカウント：",
    "ホーム（%u：ユーザ名）：",
};
// CAPTIONS is indexed by row number, so a row inserted into the table without its caption would
// shift every later text. Pinning rows 13 and 14 stops the build when that happens before them.
static_assert(LdapSettings::DEFAULT_ACCOUNT == 13 && LdapSettings::HOME == 14,
              "CAPTIONS follows the table's rows");
// Line n starts at TOP + n * ROW: the third line (n = 2) is at 12 + 58 = 70.
constexpr int TOP = 12;
constexpr int ROW = 29;

}  // namespace

DialogDirectory::DialogDirectory(HINSTANCE instance)
    : RecordDialog(instance, "IDD_DIRECTORY"), controls(LdapSettings::file())
{
}

DialogDirectory::~DialogDirectory() = default;

int DialogDirectory::processInitDialog()
{
    GothicFont::create(font, GothicFont::NORMAL);
    setWindowText(programTitle + CAPTION_SUFFIX);
    setIcon(ICON_BIG, iconMain.getIcon());
    // Made with CreateWindowExA: the dialog owns its children, which die
    // with it; the rows' controls are found by their identifiers.
    int line = 0;
    // line counts the lines drawn and row the table's entries; they part where a row is skipped or
    // shares a line.
    for (int row = 0; row < LdapSettings::ROW_COUNT; ++row) {
        const SettingRow& setting = LdapSettings::file().rows[static_cast<std::size_t>(row)];
        // An identifier of 0 means the row has no control. Skipping it before line moves on leaves
        // no gap on the page.
        if (setting.pageControl == 0) continue;
        const int y = TOP + line * ROW;
        HWND made = nullptr;
        if (setting.type == SettingType::SWITCH) {
            // The two switches side by side on one line.
            const bool second = row == LdapSettings::ALLOW_PLAIN;
            made = CreateWindowExA(0, "BUTTON", CAPTIONS[row], BS_AUTOCHECKBOX | CHECK_BASE, second ? 235 : 15, y,
                                   210, 22, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(setting.pageControl)),
                                   nullptr, nullptr);
            // The first switch leaves line alone, so ALLOW_PLAIN gets the same y and then moves
            // on. This needs the two switches to be neighbours in the table, ALLOW_PLAIN last.
            if (second) ++line;
        } else {
            HWND caption = CreateWindowExA(0, "STATIC", CAPTIONS[row], SS_LEFT | LABEL_BASE, 15, y + 4, 200, 20, window,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_LDAP_LABEL_FIRST + row)),
                                           nullptr, nullptr);
            SendMessageA(caption, WM_SETFONT, reinterpret_cast<WPARAM>(font.getHandle()), TRUE);
            made = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", ES_AUTOHSCROLL | EDIT_BASE, 215, y,
                                   row == LdapSettings::TIMEOUT ? 60 : 295, 23, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(setting.pageControl)), nullptr,
                                   nullptr);
            ++line;
        }
        // WM_SETFONT does not hand over the font: it stays the dialog's member and has to outlive
        // the controls.
        SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(font.getHandle()), TRUE);
    }
    // Twelve lines, for example, put the buttons at 12 + 348 + 8 = 368.
    const int buttons = TOP + line * ROW + 8;
    okButton.create(window, ID_OK, "OK", 425, buttons, 85, 34, BS_PUSHBUTTON, CHECK_BASE);
    okButton.setFont(font, true);
    cancelButton.create(window, ID_CANCEL, "キャンセル", 334, buttons, 85, 34, BS_PUSHBUTTON, CHECK_BASE);
    cancelButton.setFont(font, true);
    updating = true;
    controls.show(window);
    updating = false;
    orva3::UtilityWindow::centerWindow(window);
    SetFocus(GetDlgItem(window, ID_LDAP_SERVERS));
    // By the convention of WM_INITDIALOG, 0 says that the focus is already set, so the system does
    // not move it.
    return 0;
}

bool DialogDirectory::apply()
{
    controls.refresh(window);
    const SettingsRefusal refused = controls.apply(window);
    if (!refused.refused()) return true;
    // A refusal may carry a row outside the table; then there is no field to focus and rows must
    // not be indexed.
    const bool ownRow = refused.row >= 0 && refused.row < LdapSettings::ROW_COUNT;
    if (ownRow) SetFocus(GetDlgItem(window, LdapSettings::file().rows[static_cast<std::size_t>(refused.row)].pageControl));
    // The page's own wording is preferred; the admin text is UTF-8 and has to be converted before
    // it is shown.
    const std::string text =
        !refused.page.empty() ? refused.page : orva3::convert::CodecShownText::fromUtf8(refused.admin);
    messageBox(text, programTitle + CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
    return false;
}

int DialogDirectory::processCommand(WORD id, WORD, HWND control)
{
    // The button is also matched by its handle, whatever number ID_OK has. The null test keeps a
    // command without a control from matching a button not created yet.
    if (id == IDOK || (control != nullptr && control == okButton.getHwnd())) {
        if (apply()) EndDialog(window, IDOK);
        return 1;
    }
    if (id == IDCANCEL || (control != nullptr && control == cancelButton.getHwnd())) {
        EndDialog(window, 0);
        return 1;
    }
    return 0;
}

int DialogDirectory::processTimer(WPARAM timerId, LPARAM callback)
{
    // A timer the controls do not claim goes on to the base class.
    if (controls.onTimer(window, timerId, updating)) return 0;
    return RecordDialog::processTimer(timerId, callback);
}
