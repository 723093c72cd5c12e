/*
 * Edits the defender's settings and manages the addresses banned now, along two separate paths.
 * The setting boxes are built from the FIELDS table and filled by controls; an edit only marks the
 * page as changed, and notifyApply carries the values to the defender. Bans bypass Apply: banTyped
 * and liftSelected act on Defender::global() directly, and showBans then reads the list afresh.
 * The updating flag keeps the page's own filling of the boxes from counting as an edit.
 */
#include "PageDefender.h"

#include <memory>

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../defender/Defender.h"
#include "../defender/DefenderSetup.h"
#include "GothicFont.h"

using namespace CommandId;

namespace {
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// A single selection is what liftSelected relies on, and LVS_SHOWSELALWAYS keeps the chosen ban
// visible when the focus moves to the lift button.
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL;

// A setting's caption and box, in the page's grid.
struct Field {
    int labelId;
    const char* caption;
    // x and y place the pair; the box begins where the label ends. The first field has x 15 and
    // labelWidth 95, so its box starts at 110.
    int x, y, labelWidth;
    int boxId;
    int boxWidth;
    // True builds a box for a number, false a plain text box, as for the ban times and the allow
    // list.
    bool number;
};

// Six rows of fields, the ban row and the list of bans fill the page as
// high as every other page of the window: the desktop's entries are taller
// than the rows' boxes, and the list, reaching the page's bottom, gives up
// that growth so that the window keeps one size whichever page is shown.
// The rows stand 4 pixels apart once grown, as on the TLS page.
constexpr int ROW = 26;
// The first row starts just under the enable box, which reaches from 36 to 58.
constexpr int TOP = 62;
// The controls are created in this order, and the Tab key follows it, so a new entry belongs where
// it should be reached. A row's y is TOP plus its index times ROW: the sixth stands at 62 + 5 * 26
// = 192.
const Field FIELDS[] = {
    {ID_DEFENDER_WINDOW_LABEL, "集計時間(秒)：", 15, TOP, 95, ID_DEFENDER_WINDOW_BOX, 60, true},
    {ID_DEFENDER_THRESHOLD_LABEL, "しきい値：", 185, TOP, 70, ID_DEFENDER_THRESHOLD_BOX, 50, true},
    {ID_DEFENDER_IPV6_LABEL, "IPv6 プレフィックス：", 320, TOP, 140, ID_DEFENDER_IPV6_BOX, 40, true},
    {ID_DEFENDER_WEIGHT_LABEL, "点数　ログイン失敗：", 15, TOP + ROW, 135, ID_DEFENDER_WEIGHT_LOGIN_BOX, 35, true},
    {ID_DEFENDER_NO_LOGIN_LABEL, "未ログイン切断：", 200, TOP + ROW, 110, ID_DEFENDER_WEIGHT_NO_LOGIN_BOX, 35, true},
    {ID_DEFENDER_LINES_LABEL, "コマンド数超過：", 355, TOP + ROW, 110, ID_DEFENDER_WEIGHT_LINES_BOX, 35, true},
    {ID_DEFENDER_RULE_LABEL, "障害条件：", 65, TOP + 2 * ROW, 85, ID_DEFENDER_WEIGHT_RULE_BOX, 35, true},
    {ID_DEFENDER_TLS_LABEL, "TLS失敗：", 200, TOP + 2 * ROW, 110, ID_DEFENDER_WEIGHT_TLS_BOX, 35, true},
    {ID_DEFENDER_KEY_PROBE_LABEL, "鍵の試行：", 355, TOP + 2 * ROW, 110, ID_DEFENDER_WEIGHT_KEY_PROBE_BOX, 35, true},
    {ID_DEFENDER_BAN_TIMES_LABEL, "遮断時間(秒)：", 15, TOP + 3 * ROW, 95, ID_DEFENDER_BAN_TIMES_BOX, 150, false},
    {ID_DEFENDER_MEMORY_LABEL, "再犯の記憶(秒)：", 290, TOP + 3 * ROW, 110, ID_DEFENDER_MEMORY_BOX, 80, true},
    // Who may always connect and how many connections one address may
    // hold: one row, both about addresses.
    {ID_DEFENDER_ALLOW_LABEL, "許可リスト：", 15, TOP + 4 * ROW, 95, ID_DEFENDER_ALLOW_BOX, 200, false},
    {ID_DEFENDER_PER_ADDRESS_LABEL, "アドレスごとの接続数：", 325, TOP + 4 * ROW, 145, ID_DEFENDER_PER_ADDRESS_BOX,
     50, true},
    {ID_DEFENDER_ACCOUNT_LABEL, "アカウント保護　失敗回数：", 15, TOP + 5 * ROW, 175, ID_DEFENDER_ACCOUNT_BOX, 40,
     true},
    {ID_DEFENDER_ACCOUNT_WINDOW_LABEL, "集計(秒)：", 240, TOP + 5 * ROW, 70, ID_DEFENDER_ACCOUNT_WINDOW_BOX, 60,
     true},
    {ID_DEFENDER_ACCOUNT_LOCK_LABEL, "停止(秒)：", 380, TOP + 5 * ROW, 70, ID_DEFENDER_ACCOUNT_LOCK_BOX, 60, true},
};
// 62 + 6 * 26 + 2 = 220, which is 6 pixels below the last row's boxes (192 + 22 = 214). A further
// row of fields needs the factor raised.
constexpr int BANS_Y = TOP + 6 * ROW + 2;

void errorBox(HWND window, const char* text)
{
    MessageBoxA(window, text, (programTitle + "　エラー").c_str(), MB_OK | MB_ICONERROR);
}
}  // namespace

PageDefender::PageDefender() : controls(DefenderSettings::file()) {}

PageDefender::~PageDefender() {}

int PageDefender::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(bodyFont, GothicFont::NORMAL);
    // The list at the end takes its size from the page: 10 pixels stay free at its right (15 +
    // client.right - 25), and it runs from listY, 248, to the bottom edge.
    RECT client{};
    GetClientRect(window, &client);

    header.create(window, ID_HEADER, "不正なアクセスを続けるアドレスの遮断を設定して下さい。", 10, 10, 500, 25,
                  SS_NOTIFY, LABEL_BASE);
    header.setFont(headerFont, true);
    enableBox.create(window, ID_DEFENDER_ENABLE, "ログイン失敗などを点数にして、しきい値に達したアドレスを遮断する",
                     15, 36, 500, 22, BS_AUTOCHECKBOX, BUTTON_BASE);
    enableBox.setFont(bodyFont, true);
    for (const Field& field : FIELDS) {
        auto label = std::make_unique<orva3::windows::Label>();
        // Three pixels lower than the box, so that the caption lines up with the text inside the
        // border.
        label->create(window, field.labelId, field.caption, field.x, field.y + 3, field.labelWidth, 20, SS_NOTIFY,
                      LABEL_BASE);
        label->setFont(bodyFont, true);
        // The page owns the labels and boxes through these vectors. Growing a vector moves the
        // pointers only, so each control object stays at its address after its window was created.
        labels.push_back(std::move(label));
        // Held by the base type so that number boxes and text boxes go into the same vector.
        std::unique_ptr<orva3::windows::EditBox> box;
        if (field.number) {
            auto number = std::make_unique<orva3::windows::EditBoxNumber>();
            number->create(window, field.boxId, 0, field.x + field.labelWidth, field.y, field.boxWidth, 22,
                           ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
            box = std::move(number);
        } else {
            box = std::make_unique<orva3::windows::EditBox>();
            box->create(window, field.boxId, "", field.x + field.labelWidth, field.y, field.boxWidth, 22,
                        ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
        }
        box->setFont(bodyFont, true);
        boxes.push_back(std::move(box));
    }

    banLabel.create(window, ID_BAN_LABEL, "遮断中のアドレス：", 15, BANS_Y + 3, 130, 20, SS_NOTIFY, LABEL_BASE);
    banLabel.setFont(bodyFont, true);
    addressBox.create(window, ID_BAN_ADDRESS_BOX, "", 150, BANS_Y, 220, 22, ES_AUTOHSCROLL, EDIT_BASE,
                      WS_EX_CLIENTEDGE);
    addressBox.setFont(bodyFont, true);
    banButton.create(window, ID_BAN_ADD, "遮断", 380, BANS_Y - 1, 60, 24, BS_PUSHBUTTON, BUTTON_BASE);
    banButton.setFont(bodyFont, true);
    // Needs the button's window handle, so the button has to be created first.
    addressBox.setEnterButton(banButton.getHwnd());
    liftButton.create(window, ID_BAN_REMOVE, "解除", 450, BANS_Y - 1, 60, 24, BS_PUSHBUTTON, BUTTON_BASE);
    liftButton.setFont(bodyFont, true);
    const int listY = BANS_Y + 28;
    banList.create(window, ID_BAN_LIST, "", 15, listY, client.right - 25, client.bottom - listY, LIST_STYLE, 0);
    banList.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    banList.addColumn("アドレス", 160);
    banList.addColumn("期限", 150);
    banList.addColumn("回数", 40);
    banList.addColumn("原因", 170);

    // Filling the boxes raises change notifications, which reach edited through processCommand
    // before show returns. Without the flag the page would count as changed as soon as it opened.
    updating = true;
    controls.show(window);
    updating = false;
    showBans();
    return 1;
}

// The list is emptied and rebuilt, so lifted or expired bans disappear and none shows twice; the
// selection is lost with it. The address in the first column is what liftSelected later reads
// back.
void PageDefender::showBans()
{
    banList.deleteAllItems();
    for (const Ban& ban : Defender::global().activeBans()) {
        const int row = banList.getItemCount();
        banList.addItem(0, ban.address);
        banList.setItemText(row, 1, Defender::shownTime(ban.until));
        banList.setItemText(row, 2, std::to_string(ban.repeat));
        banList.setItemText(row, 3, ban.causes);
    }
}

// Enables Apply and records that edits are waiting; notifyApply clears the mark again.
void PageDefender::edited()
{
    if (updating) return;
    setChanged();
    isDirty = 1;
}

bool PageDefender::banTyped()
{
    const std::string typed = addressBox.getText();
    // The time comes from the policy in force, so a ban time edited on this page counts here only
    // after Apply.
    const long long seconds = Defender::global().getPolicy().banTime(1);
    // A refused text stays in the box to be corrected; an accepted one is cleared, and the list
    // shows the new ban.
    if (!Defender::global().banByAdministrator(typed, seconds)) {
        errorBox(window, "遮断するアドレスには、アドレスまたはプレフィックス(192.0.2.0/24)を指定して下さい。");
        return false;
    }
    addressBox.setText("");
    showBans();
    return true;
}

void PageDefender::liftSelected()
{
    // The search starts before the first row, and a negative answer means that nothing is
    // selected.
    const int row = banList.getNextItem(-1, LVNI_SELECTED);
    if (row < 0) {
        errorBox(window, "解除する遮断を選択して下さい。");
        return;
    }
    // The ban is looked up by the address shown, not by its row, so a list that has since gone
    // stale cannot lift a different address's ban.
    Defender::global().lift(banList.getItemText(row, 0));
    showBans();
}

int PageDefender::processCommand(WORD id, WORD code, HWND control)
{
    // The two ban buttons are answered before the test for edits, so banning or lifting never
    // marks the settings as changed.
    if (code == BN_CLICKED && id == ID_BAN_ADD) {
        banTyped();
        return 1;
    }
    if (code == BN_CLICKED && id == ID_BAN_REMOVE) {
        liftSelected();
        return 1;
    }
    if (!controls.isEdit(window, control, code)) return 0;
    edited();
    return 1;
}

int PageDefender::processNotify(NMHDR* header)
{
    // The list's key presses end here, whichever key it was; other notifications go on to
    // RecordPage.
    if (header != nullptr && header->hwndFrom == banList.getHwnd() && header->code == LVN_KEYDOWN) {
        // The selection is tested first, so Delete with nothing selected does nothing, whereas the
        // lift button then shows an error.
        if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE && banList.getNextItem(-1, LVNI_SELECTED) >= 0)
            liftSelected();
        return 1;
    }
    return RecordPage::processNotify(header);
}

int PageDefender::notifyApply(NMHDR* header)
{
    // A refusal ends here with 1: the defender keeps its policy and the edits still count as
    // unapplied. The order matters, as the call below reads dataDefender, which applyPage fills.
    if (!controls.applyPage(*this, header)) return 1;
    // The defender takes them at once, for the next connection.
    DefenderSetup::apply(dataConfig.getDataDir(), dataDefender);
    isDirty = 0;
    return 0;
}

int PageDefender::notifySetActive(NMHDR*)
{
    // Bans begin and run out while another page is shown, so the old rows cannot be kept.
    showBans();
    return 0;
}

int PageDefender::processTimer(WPARAM timerId, LPARAM callback)
{
    // A timer that controls recognises is finished here; others go to the base page.
    if (controls.onTimer(window, timerId, updating)) return 0;
    return orva3::windows::PropertyPage::processTimer(timerId, callback);
}
