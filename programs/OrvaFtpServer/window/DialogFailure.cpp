/*
 * Edits one failure rule on a private copy. doModal copies the caller's rule in, processInitDialog
 * creates the controls and fills them from the copy, and OK runs checkInput, storeFailure and
 * EndDialog in that order, after which doModal copies the result back. While the dialog is open,
 * processCommand keeps dependent fields in step: the request type decides whether the method box
 * is enabled, the response type does the same for code and message, and a new code replaces the
 * message. shownCode is the state that tells a new code from a mere notification.
 */
#include "DialogFailure.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../server/ProgramIcons.h"
#include "../records/FailureFields.h"
#include "GothicFont.h"
#include "orva3/windows/Control/FieldText.h"
#include "RequestTypes.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {
const char* const CAPTION_SUFFIX = "　－障害情報－";
const DWORD EDIT_STYLE = ES_AUTOHSCROLL;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD TAB_STOP_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// ES_WANTRETURN makes Enter start a new line in the message; without it the dialog would take the
// key for its default button.
const DWORD MESSAGE_STYLE = ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN;
const DWORD MESSAGE_BASE = EDIT_BASE | WS_HSCROLL | WS_VSCROLL;
// REQUEST_OTHER and RESPONSE_REPLY are positions in the two type lists. The rule stores the same
// positions, so reordering the labels would change the meaning of stored rules and of these
// constants.
constexpr int REQUEST_OTHER = 7;
constexpr int RESPONSE_REPLY = 0;
}  // namespace

DialogFailure::DialogFailure(HINSTANCE instance) : RecordDialog(instance, "IDD_EDIT_FAILURE"), shownCode(0)
{
}

DialogFailure::~DialogFailure() {}

// Works on the member rule, so that cancelling or a refused OK leaves the caller's object
// untouched.
int DialogFailure::doModal(HWND parent, DataFailure& caller)
{
    rule = caller;
    const int answer = orva3::windows::Dialog::doModal(parent);
    if (answer == IDOK) caller = rule;
    return answer;
}

int DialogFailure::processInitDialog()
{
    // The order matters: createControls gives this font to every control, and showFailure can
    // select a list entry only once the lists are filled.
    GothicFont::create(font, GothicFont::NORMAL);
    setWindowText(programTitle + CAPTION_SUFFIX);
    setIcon(ICON_BIG, iconMain.getIcon());
    createControls();
    showFailure(rule);
    orva3::UtilityWindow::centerWindow(window);
    // By the convention of WM_INITDIALOG, a nonzero answer leaves the first focus to the system.
    return 1;
}

// Places everything at fixed positions and fills the lists. Controls made later come later in the
// tab order, so a new field belongs at its place in this sequence.
void DialogFailure::createControls()
{
    // The heading carries the identifier of OK; it does not notify, so a
    // click on it never closes the dialog.
    headingLabel.create(window, ID_HEADER, "障害情報を設定して下さい。", 15, 10, 200, 25, SS_LEFT);
    headingLabel.setFont(font, false);
    nameLabel.create(window, ID_NAME_LABEL, "名前：", 15, 44, 60, 25);
    nameLabel.setFont(font, false);
    nameBox.create(window, ID_NAME_BOX, "", 120, 40, 300, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    nameBox.setFont(font, false);
    conditionFrame.create(window, ID_CONDITION_GROUP, "条件：", 15, 70, 400, 85);
    conditionFrame.setFont(font, false);
    userLabel.create(window, ID_USER_LABEL, "ユーザ：", 25, 94, 60, 25);
    userLabel.setFont(font, false);
    userBox.createDropDown(window, ID_USER_COMBO, 120, 90, 180, 150, CBS_DROPDOWN | CBS_AUTOHSCROLL, TAB_STOP_BASE);
    userBox.setFont(font, false);
    // The accounts are only suggestions: CBS_DROPDOWN lets another name be typed, and storeFailure
    // reads the text, not the selection.
    for (const DataAccount& account : dataAccountList.getList()) userBox.addItem(account.getName());
    enableCheck.create(window, ID_ENABLE, "有効にする", 310, 90, 100, 25, BS_AUTOCHECKBOX, TAB_STOP_BASE);
    enableCheck.setFont(font, false);
    addressLabel.create(window, ID_IP_ADDRESS_LABEL, "IPアドレス：", 25, 124, 80, 25);
    addressLabel.setFont(font, false);
    addressBox.create(window, ID_IP_ADDRESS_BOX, "", 120, 120, 180, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    addressBox.setFont(font, false);
    requestFrame.create(window, ID_REQUEST_GROUP, "リクエスト：", 15, 170, 400, 115);
    requestFrame.setFont(font, false);
    requestTypeLabel.create(window, ID_REQUEST_TYPE_LABEL, "タイプ：", 25, 194, 80, 25);
    requestTypeLabel.setFont(font, false);
    requestTypeList.createDropDownList(window, ID_REQUEST_TYPE_COMBO, 120, 190, 120, 150, CBS_DROPDOWNLIST,
                                       TAB_STOP_BASE);
    requestTypeList.setFont(font, false);
    // Added in label order without sorting, because the index of the selection is what the rule
    // stores.
    for (const char* label : RequestTypes::REQUEST_LABELS) requestTypeList.addItem(label);
    methodLabel.create(window, ID_METHOD_LABEL, "メソッド：", 25, 224, 80, 25);
    methodLabel.setFont(font, false);
    methodBox.create(window, ID_METHOD_BOX, "", 120, 220, 280, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    methodBox.setFont(font, false);
    optionLabel.create(window, ID_OPTION_LABEL, "オプション：", 25, 254, 80, 25);
    optionLabel.setFont(font, false);
    optionBox.create(window, ID_OPTION_BOX, "", 120, 250, 280, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    optionBox.setFont(font, false);
    responseFrame.create(window, ID_RESPONSE_GROUP, "レスポンス：", 15, 300, 400, 170);
    responseFrame.setFont(font, false);
    responseTypeLabel.create(window, ID_RESPONSE_TYPE_LABEL, "タイプ：", 25, 324, 80, 25);
    responseTypeLabel.setFont(font, false);
    responseTypeList.createDropDownList(window, ID_RESPONSE_TYPE_COMBO, 120, 320, 120, 150, CBS_DROPDOWNLIST,
                                        TAB_STOP_BASE);
    responseTypeList.setFont(font, false);
    for (const char* label : RequestTypes::RESPONSE_LABELS) responseTypeList.addItem(label);
    codeLabel.create(window, ID_CODE_LABEL, "コード：", 25, 354, 60, 25);
    codeLabel.setFont(font, false);
    // CBS_SORT may reorder the entries freely here, since the code is read as text and never by
    // its index.
    codeBox.createDropDown(window, ID_CODE_COMBO, 120, 350, 120, 150, CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT,
                           TAB_STOP_BASE);
    codeBox.setFont(font, false);
    for (const auto& entry : orva3::define::DefineFtp::responseMessages)
        codeBox.addItem(orva3::UtilityNumber::intToString(entry.first, orva3::define::DefineString::NUMBER_NORMAL));
    messageLabel.create(window, ID_MESSAGE_LABEL, "メッセージ：", 25, 384, 80, 25);
    messageLabel.setFont(font, false);
    messageBox.createMultiLine(window, ID_MESSAGE_BOX, "", 120, 380, 280, 80, MESSAGE_STYLE, MESSAGE_BASE, 0);
    messageBox.setFont(font, false);
    // At the bottom right as on the desktop's dialogs: キャンセル, then OK.
    okButton.create(window, ID_OK, "OK", 375, 494, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    okButton.setFont(font, false);
    cancelButton.create(window, ID_CANCEL, "キャンセル", 284, 494, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    cancelButton.setFont(font, false);
}

// Fills the fields from a rule. The controls must exist and the lists must have their entries.
void DialogFailure::showFailure(const DataFailure& shown)
{
    nameBox.setText(shown.getName());
    userBox.setText(shown.getCondUserName());
    requestTypeList.setSelection(shown.getRequestType());
    methodBox.setText(shown.getMethod());
    optionBox.setText(shown.getOption());
    responseTypeList.setSelection(shown.getResponseType());
    // Set before the code box gets its text: a notification caused by that text then finds the
    // same code in codeChanged and does not replace the rule's own message.
    shownCode = shown.getCode();
    codeBox.setText(orva3::UtilityNumber::intToString(shownCode, orva3::define::DefineString::NUMBER_NORMAL));
    messageBox.setText(shown.getMessage());
    enableCheck.setCheck(shown.isEnable() ? 1 : 0);
    addressBox.setText(shown.getCondIpAddress());
    // Selecting an entry from code sends no CBN_SELCHANGE, so the enabled states are brought in
    // line by hand.
    enableMethod();
    enableResponse();
}

// Reads every field, disabled ones included: a method or message typed before the type was changed
// is kept in the rule. It checks nothing itself, so processCommand calls checkInput first.
void DialogFailure::storeFailure(DataFailure& target)
{
    target.setName(nameBox.getText());
    target.setCondUserName(userBox.getText());
    target.setRequestType(requestTypeList.getSelection());
    target.setMethod(methodBox.getText());
    target.setOption(optionBox.getText());
    target.setResponseType(responseTypeList.getSelection());
    target.setCode(orva3::UtilityNumber::stringToInt(codeBox.getText()));
    target.setMessage(messageBox.getText());
    target.setEnable(enableCheck.getCheck() != 0);
    target.setCondIpAddress(addressBox.getText());
}

void DialogFailure::enableMethod()
{
    // With selection 7 the box accepts input; any other selection disables it but leaves its text
    // in place.
    methodBox.enable(requestTypeList.getSelection() == REQUEST_OTHER);
}

void DialogFailure::enableResponse()
{
    const bool reply = responseTypeList.getSelection() == RESPONSE_REPLY;
    codeBox.enable(reply);
    messageBox.enable(reply);
}

// Checks in a fixed order and stops at the first problem: the text fields together, then the
// address, then the code. Each refusal shows one box and returns false, which keeps the dialog
// open with the input as it was.
bool DialogFailure::checkInput()
{
    const SettingRow& address = FailureFields::address().row;
    const SettingRow& code = FailureFields::code().row;
    // The code box is not in this list; for a reply its text is checked further down.
    if (HWND field = orva3::windows::FieldText::firstWithControl({nameBox.getHwnd(), userBox.getHwnd(),
                                                                  addressBox.getHwnd(), methodBox.getHwnd(),
                                                                  optionBox.getHwnd(), messageBox.getHwnd()})) {
        SetFocus(field);
        RecordDialog::messageBox(orva3::windows::FieldText::controlRefusal(field), programTitle + CAPTION_SUFFIX,
                                 MB_OK | MB_ICONERROR);
        return false;
    }
    const char* problem = nullptr;
    // The address is checked for every rule, the code only for one that replies. A rule without a
    // reply passes with an empty code.
    if (!SettingRows::accepts(address, SettingValue{.text = addressBox.getText()})) {
        problem = address.pageRefusal;
    } else if (responseTypeList.getSelection() == RESPONSE_REPLY) {
        const std::string text = codeBox.getText();
        // Tested before the row's own check so that a missing code gets its own message instead of
        // the one for a wrong code.
        if (text.empty())
            problem = "コードは必須です。";
        else if (!SettingRows::accepts(code, SettingValue{.text = text}))
            problem = code.pageRefusal;
    }
    if (problem == nullptr) return true;
    // messageBox is the rule's message field here; the box is the dialog's.
    // The refusal is captioned as the dialog that refuses.
    RecordDialog::messageBox(problem, programTitle + CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
    return false;
}

void DialogFailure::codeChanged()
{
    // The code box reports focus, drop-downs and every keystroke too; only a
    // new code may replace a message the administrator wrote.
    const int code = orva3::UtilityNumber::stringToInt(codeBox.getText());
    // If the rule was shown with 550, opening the list or moving the focus still reads 550 and
    // ends here, so an edited message survives. Typing 226 digit by digit passes through 2 and 22,
    // and each of these counts as a new code.
    if (code == shownCode) return;
    shownCode = code;
    messageBox.setText(orva3::define::DefineFtp::getResponseMessage(code));
}

// Returns 1 for a command it has dealt with and 0 for the rest. OK and Cancel come first because
// they may arrive without a control handle.
int DialogFailure::processCommand(WORD id, WORD, HWND control)
{
    if (id == IDOK || (control != nullptr && control == okButton.getHwnd())) {
        if (checkInput()) {
            // The copy must be complete before EndDialog, since doModal takes it over as soon as
            // the dialog has ended with IDOK.
            storeFailure(rule);
            EndDialog(window, IDOK);
        }
        return 1;
    }
    if (id == IDCANCEL || (control != nullptr && control == cancelButton.getHwnd())) {
        // Any result but IDOK makes doModal drop the edited copy.
        EndDialog(window, 0);
        return 1;
    }
    // Commands without a control, such as those of a menu or an accelerator, have nothing to match
    // below.
    if (control == nullptr) return 0;
    if (control == codeBox.getHwnd()) {
        codeChanged();
        return 1;
    }
    // The notification code is not looked at: enableMethod and enableResponse only derive a state
    // from the current selection, so running them on a focus change gives the same result again.
    if (control == requestTypeList.getHwnd()) {
        enableMethod();
        return 1;
    }
    if (control == responseTypeList.getHwnd()) {
        enableResponse();
        return 1;
    }
    return 0;
}
