// The account dialog's 「SFTP」 tab: the public keys the account may log in
// with over SFTP, listed by fingerprint, type and comment; a key added from
// a public key file (its path as Linux writes it) or from the key's line
// pasted into the box; the selected key removed; the methods (a
// password or a key, a password only, a key only) as radio buttons in the
// order of the account row's choices; and the steps one after the other
// (none, a key then the password, a key then the code, the password then
// the code), a list in the order of the steps row's choices. The keys are read by SshKeys, as the
// admin command reads them, and kept in the account in their kept form.
#include <algorithm>
#include <stdexcept>
#include <string>

#include <win32/file.h>

#include "../services/ProgramGlobals.h"
#include "../records/AccountFields.h"
#include "../records/CommandId.h"
#include "DialogAccount.h"
#include "TabPage.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/define/DefineFile.h"
#include "orva3/define/DefineString.h"
#include "orva3/file/File.h"
#include "orva3/windows/Control/FieldText.h"

using namespace CommandId;
using orva3::sftp::SshKeys;

namespace {

const char* const MESSAGE_CAPTION_SUFFIX = "　－ユーザ設定－";
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// A file of public keys is small: one longer than this is no key file.
constexpr std::size_t KEY_FILE_LIMIT = 256 * 1024;

const SettingRow& rowOf(const char* element)
{
    for (const RecordField<DataAccount>& field : AccountFields::all())
        if (std::string(field.row.element) == element) return field.row;
    throw std::logic_error(std::string("the account table has no row ") + element);
}

// The methods' choices, in the row's order.
std::vector<std::string> methodChoices()
{
    return orva3::UtilityString::split(rowOf("sshMethods").choices, "|");
}

// The steps' choices, in the row's order (the first, empty: none).
std::vector<std::string> stepChoices()
{
    return orva3::UtilityString::split(rowOf("sshSteps").choices, "|");
}

// What the list shows for each of the steps' choices.
const char* stepText(const std::string& choice)
{
    if (choice.empty()) return "なし（いずれか一つの方式）";
    if (choice == "publickey,password") return "公開鍵の後にパスワード";
    if (choice == "publickey,keyboard-interactive") return "公開鍵の後に確認コード";
    if (choice == "password,keyboard-interactive") return "パスワードの後に確認コード";
    return choice.c_str();
}

// A public key file's text (UTF-8 on disk) as the records keep text; false
// when it cannot be read or is too long to be one.
bool readKeyFile(const std::string& path, std::string& text)
{
    orva3::file::File file;
    if (file.open(path, orva3::define::DefineFile::MODE_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, nullptr,
                  nullptr) < 0)
        return false;
    std::string utf8;
    char buffer[4096];
    for (int read; (read = file.read(buffer, sizeof buffer)) > 0;) {
        utf8.append(buffer, static_cast<std::size_t>(read));
        if (utf8.size() > KEY_FILE_LIMIT) return false;
    }
    text = orva3::convert::CodecShownText::fromUtf8(utf8);
    return true;
}

}  // namespace

void DialogAccount::createKeysTab()
{
    // In the dialog's coordinates less PAGE_TOP.
    const HWND page = pages[2] = TabPage::create(window, PAGE_TOP, PAGE_BOTTOM);
    sshMethodsLabel.create(page, ID_SSH_METHODS_LABEL, "SFTP の認証方式：", 20, 8, 200, 22);
    sshMethodsLabel.setFont(font, true);
    const char* const methods[] = {"パスワードまたは公開鍵", "パスワードのみ", "公開鍵のみ"};
    for (int index = 0; index < 3; ++index) {
        const int x[] = {30, 215, 360};
        sshMethodBoxes[index].create(page, ID_SSH_METHOD_BOTH + index, methods[index], x[index], 32,
                                     index == 0 ? 180 : 140, 22, index == 0);
        sshMethodBoxes[index].setFont(font, true);
    }
    sshStepsLabel.create(page, ID_SSH_STEPS_LABEL, "SFTP の二段階認証：", 20, 66, 170, 22);
    sshStepsLabel.setFont(font, true);
    sshStepsList.createDropDownList(page, ID_SSH_STEPS_BOX, 195, 62, 260, 140, CBS_DROPDOWNLIST, BUTTON_BASE);
    sshStepsList.setFont(font, true);
    for (const std::string& choice : stepChoices()) sshStepsList.addItem(stepText(choice));
    keysLabel.create(page, ID_SSH_KEYS_LABEL, "公開鍵：", 20, 98, 200, 22);
    keysLabel.setFont(font, true);
    keyList.create(page, ID_SSH_KEY_LIST, "", 20, 122, 482, 124,
                   WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                   0);
    keyList.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // A SHA-256 fingerprint is read whole against ssh-keygen -l's: its
    // column takes it all, and the list scrolls sideways to the rest.
    keyList.addColumn("フィンガープリント", 410);
    keyList.addColumn("種類", 100);
    keyList.addColumn("コメント", 130);
    keyRemoveButton.create(page, ID_SSH_KEY_REMOVE, "削除", 417, 252, 85, 34, BS_PUSHBUTTON, BUTTON_BASE);
    keyRemoveButton.setFont(font, true);
    keyLabel.create(page, ID_SSH_KEY_LABEL, "追加する公開鍵：", 20, 300, 200, 22);
    keyLabel.setFont(font, true);
    keyBox.create(page, ID_SSH_KEY_BOX, "", 20, 324, 391, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    keyBox.setFont(font, true);
    keyAddButton.create(page, ID_SSH_KEY_ADD, "追加", 417, 318, 85, 34, BS_PUSHBUTTON, BUTTON_BASE);
    keyAddButton.setFont(font, true);
    keyNote.create(page, ID_SSH_KEY_NOTE, "（公開鍵ファイルのパス、または公開鍵の行を入力して下さい）", 20, 350, 482,
                   20);
    keyNote.setFont(font, true);
}

void DialogAccount::showKeys(const DataAccount& shown)
{
    // The list shows the lines that read; the account's keys are written
    // back only once they are edited here, so that a line this reading
    // does not take is never lost by opening the dialog.
    keysEdited = false;
    keys.clear();
    std::string reason;
    SshKeys::readPublicKeys(shown.getLimits().sshKeys, keys, reason);
    listKeys();
    const std::vector<std::string> choices = methodChoices();
    std::size_t chosen = 0;
    for (std::size_t index = 0; index < choices.size(); ++index)
        if (choices[index] == shown.getLimits().sshMethods) chosen = index;
    for (std::size_t index = 0; index < 3; ++index)
        sshMethodBoxes[index].setCheck(index == chosen ? BST_CHECKED : BST_UNCHECKED);
    // Steps none of the choices are (a file edited by hand) show nothing
    // chosen, and stay as they are unless one is chosen.
    const std::vector<std::string> steps = stepChoices();
    int step = -1;
    for (std::size_t index = 0; index < steps.size(); ++index)
        if (steps[index] == shown.getLimits().sshSteps) step = static_cast<int>(index);
    sshStepsList.setSelection(step);
}

void DialogAccount::listKeys()
{
    keyList.deleteAllItems();
    for (std::size_t index = 0; index < keys.size(); ++index) {
        const int row = static_cast<int>(index);
        keyList.addItem(0, keys[index].fingerprint);
        keyList.setItemText(row, 1, keys[index].type);
        keyList.setItemText(row, 2, keys[index].comment);
    }
}

void DialogAccount::storeKeys(DataAccount& target)
{
    if (keysEdited) {
        std::string lines;
        for (const SshKeys::Facts& key : keys) lines += key.line + "\n";
        target.limits().sshKeys = lines;
    }
    const std::vector<std::string> choices = methodChoices();
    for (std::size_t index = 0; index < 3 && index < choices.size(); ++index)
        if (sshMethodBoxes[index].getCheck() == BST_CHECKED) target.limits().sshMethods = choices[index];
    const std::vector<std::string> steps = stepChoices();
    const int step = sshStepsList.getSelection();
    if (step >= 0 && static_cast<std::size_t>(step) < steps.size())
        target.limits().sshSteps = steps[static_cast<std::size_t>(step)];
}

void DialogAccount::addKey()
{
    const auto refuse = [this](const std::string& message) {
        SetFocus(keyBox.getHwnd());
        messageBox(message, programTitle + MESSAGE_CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
    };
    if (orva3::windows::FieldText::holdsControl(keyBox.getHwnd())) {
        refuse(orva3::windows::FieldText::controlRefusal(keyBox.getHwnd()));
        return;
    }
    const std::string typed =
        orva3::UtilityString::trim(keyBox.getText(), orva3::define::DefineString::TRIM_BOTH);
    if (typed.empty()) {
        refuse("公開鍵ファイルのパス、または公開鍵の行を入力して下さい。");
        return;
    }
    // A path as Linux writes it names a file of keys; anything else is the
    // key's line itself.
    std::string text = typed;
    if (typed.front() == '/' && !readKeyFile(orva3::ShownPath::fromShown(typed), text)) {
        refuse("公開鍵ファイルを読み込めません。\r\n\r\npath=[" + typed + "]");
        return;
    }
    std::vector<SshKeys::Facts> given;
    std::string reason;
    if (!SshKeys::readPublicKeys(text, given, reason) || given.empty()) {
        refuse("公開鍵として使用できません（Ed25519、ECDSA、2048ビット以上のRSAの公開鍵を指定して下さい）。" +
               (reason.empty() ? std::string() : "\r\n\r\n" + reason));
        return;
    }
    int selected = -1;
    for (SshKeys::Facts& key : given) {
        int held = -1;
        for (std::size_t index = 0; index < keys.size(); ++index)
            if (keys[index].fingerprint == key.fingerprint) held = static_cast<int>(index);
        if (held < 0) {
            keys.push_back(std::move(key));
            held = static_cast<int>(keys.size()) - 1;
        }
        selected = held;
    }
    keysEdited = true;
    listKeys();
    keyList.setItemState(selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    keyBox.setText("");
}

bool DialogAccount::keyCommand(WORD id, HWND control)
{
    const auto is = [id, control](int command, orva3::windows::Button& button) {
        return id == command || (control != nullptr && control == button.getHwnd());
    };
    if (is(ID_SSH_KEY_ADD, keyAddButton)) {
        addKey();
        return true;
    }
    if (is(ID_SSH_KEY_REMOVE, keyRemoveButton)) {
        const int row = keyList.getNextItem(-1, LVNI_SELECTED);
        if (row < 0 || row >= static_cast<int>(keys.size())) return true;
        if (messageBox("本当に削除してもよろしいですか？", programTitle + MESSAGE_CAPTION_SUFFIX,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return true;
        keys.erase(keys.begin() + row);
        keysEdited = true;
        listKeys();
        if (!keys.empty()) {
            const int next = std::min(row, static_cast<int>(keys.size()) - 1);
            keyList.setItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        return true;
    }
    return false;
}
