// The account dialog's 「制限」 tab: what the account may do (an operation
// allowed is checked), its folder rules, speeds, session limit, addresses,
// quota, expiry and TLS. Each field is a row of the account table
// (AccountFields.cpp): its control, its check and its refusal come from it.
#include <string>

#include "../records/CommandId.h"
#include "../core/ProgramGlobals.h"
#include "../records/AccountFields.h"
#include "DialogAccount.h"
#include "TabPage.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"
#include "orva3/session/SessionPolicy.h"

using namespace CommandId;
using orva3::session::SessionPolicy;

namespace {

const char* const MESSAGE_CAPTION_SUFFIX = "　－ユーザ設定－";
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD CHECK_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// In SessionPolicy's order of the bits.
const char* const OPERATION_TEXTS[9] = {"一覧",   "ダウンロード", "アップロード", "上書き",     "追記・再開",
                                        "削除",   "名前変更",     "フォルダ作成", "フォルダ削除"};

struct LimitBox {
    int label;
    const char* text;
    int box;
    int width;
};
// The rows' controls, in the order of AccountLimits.
const LimitBox LIMIT_BOXES[7] = {
    {ID_ACCOUNT_DOWNLOAD_LABEL, "ダウンロード(KiB/秒)：", ID_ACCOUNT_DOWNLOAD_BOX, 90},
    {ID_ACCOUNT_UPLOAD_LABEL, "アップロード(KiB/秒)：", ID_ACCOUNT_UPLOAD_BOX, 90},
    {ID_MAX_SESSIONS_LABEL, "同時セッション数：", ID_MAX_SESSIONS_BOX, 90},
    {ID_ALLOW_FROM_LABEL, "接続元アドレス：", ID_ALLOW_FROM_BOX, 250},
    {ID_QUOTA_BYTES_LABEL, "容量制限(MB)：", ID_QUOTA_BYTES_BOX, 90},
    {ID_QUOTA_FILES_LABEL, "ファイル数制限：", ID_QUOTA_FILES_BOX, 90},
    {ID_EXPIRES_LABEL, "有効期限(YYYY-MM-DD)：", ID_EXPIRES_BOX, 120},
};

const RecordField<DataAccount>* fieldOf(int control)
{
    for (const RecordField<DataAccount>& field : AccountFields::all())
        if (field.row.pageControl == control) return &field;
    return nullptr;
}

// The records keep one rule a line with LF; the box shows CR LF.
std::string boxLines(const std::string& lines)
{
    return orva3::UtilityString::replaceAll(lines, "\n", "\r\n");
}

std::string recordLines(const std::string& box)
{
    std::string lines = orva3::UtilityString::replaceAll(box, "\r\n", "\n");
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
}

}  // namespace

void DialogAccount::createLimitsTab()
{
    // In the dialog's coordinates less PAGE_TOP.
    const HWND page = pages[1] = TabPage::create(window, PAGE_TOP, PAGE_BOTTOM);
    operationsLabel.create(page, ID_OPERATIONS_GROUP, "許可する操作：", 20, 5, 200, 22);
    operationsLabel.setFont(font, true);
    for (int index = 0; index < 9; ++index) {
        const int x = 30 + (index % 3) * 135;
        const int y = 28 + (index / 3) * 25;
        operationBoxes[index].create(page, ID_OPERATION_FIRST + index, OPERATION_TEXTS[index], x, y, 130, 22,
                                     BS_AUTOCHECKBOX, CHECK_BASE);
        operationBoxes[index].setFont(font, true);
    }
    folderRulesLabel.create(page, ID_FOLDER_RULES_LABEL, "フォルダ規則：", 20, 108, 140, 22);
    folderRulesLabel.setFont(font, true);
    folderRulesBox.createMultiLine(page, ID_FOLDER_RULES_BOX, "", 175, 106, 250, 56,
                                   ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, EDIT_BASE | WS_VSCROLL,
                                   WS_EX_CLIENTEDGE);
    folderRulesBox.setFont(font, true);
    for (int index = 0; index < 7; ++index) {
        const LimitBox& place = LIMIT_BOXES[index];
        const int y = 172 + index * 30;
        limitLabels[index].create(page, place.label, place.text, 20, y + 4, 155, 22);
        limitLabels[index].setFont(font, true);
        limitBoxes[index].create(page, place.box, "", 175, y, place.width, 23, ES_AUTOHSCROLL, EDIT_BASE,
                                 WS_EX_CLIENTEDGE);
        limitBoxes[index].setFont(font, true);
    }
    requireTlsBox.create(page, ID_REQUIRE_TLS, "TLS 接続を必須にする", 20, 382, 250, 22, BS_AUTOCHECKBOX, CHECK_BASE);
    requireTlsBox.setFont(font, true);
}

void DialogAccount::showTab(int index)
{
    if (tab != nullptr) SendMessageA(tab, TCM_SETCURSEL, index, 0);
    for (int shown = 0; shown < 2; ++shown)
        if (pages[shown] != nullptr) ShowWindow(pages[shown], shown == index ? SW_SHOW : SW_HIDE);
}

int DialogAccount::processNotify(NMHDR* header)
{
    if (header != nullptr && header->hwndFrom == tab && header->code == TCN_SELCHANGE) {
        showTab(static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0)));
        return 1;
    }
    return RecordDialog::processNotify(header);
}

void DialogAccount::showLimits(const DataAccount& shown)
{
    for (int index = 0; index < 9; ++index)
        operationBoxes[index].setCheck((shown.getPermission() & (1 << index)) == 0 ? BST_CHECKED : BST_UNCHECKED);
    folderRulesBox.setText(boxLines(shown.getLimits().folderRules));
    for (int index = 0; index < 7; ++index) {
        const RecordField<DataAccount>* field = fieldOf(LIMIT_BOXES[index].box);
        std::string text = field->get(shown);
        if (field->row.type == SettingType::NUMBER && field->row.pageScale > 1)
            text = std::to_string(std::stoll(text) / field->row.pageScale);
        limitBoxes[index].setText(text);
    }
    requireTlsBox.setCheck(shown.getLimits().requireTls ? BST_CHECKED : BST_UNCHECKED);
}

bool DialogAccount::checkLimits()
{
    const auto refuse = [this](const SettingRow& row, HWND control) {
        showTab(1);
        SetFocus(control);
        messageBox(row.pageRefusal, programTitle + MESSAGE_CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
        return false;
    };
    const RecordField<DataAccount>* rules = fieldOf(ID_FOLDER_RULES_BOX);
    if (!SettingRows::accepts(rules->row, SettingValue{.text = recordLines(folderRulesBox.getText())}))
        return refuse(rules->row, folderRulesBox.getHwnd());
    for (int index = 0; index < 7; ++index) {
        const RecordField<DataAccount>* field = fieldOf(LIMIT_BOXES[index].box);
        const std::string text = orva3::UtilityString::trim(limitBoxes[index].getText(), orva3::define::DefineString::TRIM_BOTH);
        SettingValue value;
        if (field->row.type == SettingType::NUMBER) {
            if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
                return refuse(field->row, limitBoxes[index].getHwnd());
            value.number = std::stoll(text) * field->row.pageScale;
        } else if (field->row.type == SettingType::LIST) {
            value.text = SettingRows::joinList(text);
        } else {
            value.text = text;
        }
        if (!SettingRows::accepts(field->row, value)) return refuse(field->row, limitBoxes[index].getHwnd());
    }
    return true;
}

void DialogAccount::storeLimits(DataAccount& target)
{
    int denied = 0;
    for (int index = 0; index < 9; ++index)
        if (operationBoxes[index].getCheck() != BST_CHECKED) denied |= 1 << index;
    // A new anonymous account whose operations nobody touched may only
    // list and download.
    if (target.getId() == 0 && denied == 0 && lowerName() == anonymousUserName)
        denied = AccountFields::anonymousDenied();
    target.setPermission(denied | (target.getPermission() & ~SessionPolicy::ALL_OPERATIONS));
    target.limits().folderRules = recordLines(folderRulesBox.getText());
    for (int index = 0; index < 7; ++index) {
        const RecordField<DataAccount>* field = fieldOf(LIMIT_BOXES[index].box);
        std::string text = orva3::UtilityString::trim(limitBoxes[index].getText(), orva3::define::DefineString::TRIM_BOTH);
        if (field->row.type == SettingType::NUMBER) {
            text = std::to_string(std::stoll(text.empty() ? std::string("0") : text) * field->row.pageScale);
        } else if (field->row.type == SettingType::LIST) {
            text = SettingRows::joinList(text);
        }
        field->set(target, text);
    }
    target.limits().requireTls = requireTlsBox.getCheck() == BST_CHECKED;
}
