/*
 * Edits one folder rule in two linked forms: a folder box with nine operation check boxes, and a
 * single line of text. processCommand carries a change from either form to the other through
 * writeRuleText and readRuleText, and the syncing flag stops the change made by the program from
 * bouncing back. browse fills the folder from a folder dialog, limited to what lies below the home
 * set by setHome. On OK the text line is what gets parsed and stored; doModal hands it to the
 * caller only then.
 */
#include "DialogFolderRule.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../server/ProgramIcons.h"
#include "../records/AccountFields.h"
#include "../records/OperationNames.h"
#include "GothicFont.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityString.h"
#include "orva3/windows/Control/FieldText.h"
#include "orva3/windows/FolderDialog/FolderDialog.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;
using orva3::session::SessionPolicy;

namespace {
const char* const CAPTION_SUFFIX = "　－フォルダ規則－";
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD TAB_STOP_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
const DWORD BROWSE_FLAGS = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE | BIF_STATUSTEXT;
// The index of a box is also its bit in the allowed mask, 1 << 0 to 1 << 8. All nine checked give
// 511.
constexpr int OPERATIONS = 9;
}  // namespace

DialogFolderRule::DialogFolderRule(HINSTANCE instance) : RecordDialog(instance, "IDD_EDIT_FOLDER_RULE") {}

DialogFolderRule::~DialogFolderRule() {}

void DialogFolderRule::setHome(const std::string& folder)
{
    home = folder;
    while (home.size() > 3 && home.back() == '\\') home.pop_back();
}

// The caller's line changes only on IDOK, and then holds the form checkAndStore wrote, which may
// differ from the text typed.
int DialogFolderRule::doModal(HWND parent, std::string& line)
{
    rule = line;
    const int answer = orva3::windows::Dialog::doModal(parent);
    if (answer == IDOK) line = rule;
    return answer;
}

std::string DialogFolderRule::folderBelow(const std::string& homeFolder, const std::string& chosen)
{
    if (homeFolder.empty() || chosen.compare(0, homeFolder.size(), homeFolder) != 0) return std::string();
    std::string rest = chosen.substr(homeFolder.size());
    if (!rest.empty() && rest.front() != '\\') return std::string();
    rest = orva3::UtilityString::replaceAll(rest, "\\", "/");
    return SessionPolicy::rulePath(rest.empty() ? std::string("/") : rest);
}

int DialogFolderRule::processInitDialog()
{
    GothicFont::create(font, GothicFont::NORMAL);
    setWindowText(programTitle + CAPTION_SUFFIX);
    setIcon(ICON_BIG, iconMain.getIcon());

    folderLabel.create(window, ID_RULE_FOLDER_LABEL, "フォルダ：", 15, 19, 90, 22);
    folderLabel.setFont(font, true);
    folderBox.create(window, ID_RULE_FOLDER_BOX, "", 110, 15, 300, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    folderBox.setFont(font, true);
    browseButton.create(window, ID_RULE_BROWSE, "参照...", 420, 10, 90, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    browseButton.setFont(font, true);
    operationsLabel.create(window, ID_OPERATIONS_GROUP, "許可する操作：", 15, 62, 200, 22);
    operationsLabel.setFont(font, true);
    for (int index = 0; index < OPERATIONS; ++index) {
        operationBoxes[index].create(window, ID_OPERATION_FIRST + index, OperationNames::shown(1 << index),
                                     25 + (index % 3) * 165, 86 + (index / 3) * 26, 160, 22, BS_AUTOCHECKBOX,
                                     TAB_STOP_BASE);
        operationBoxes[index].setFont(font, true);
    }
    ruleLabel.create(window, ID_RULE_TEXT_LABEL, "規則：", 15, 178, 90, 22);
    ruleLabel.setFont(font, true);
    ruleBox.create(window, ID_RULE_TEXT_BOX, "", 110, 174, 400, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    ruleBox.setFont(font, true);
    noteLabel.create(window, ID_RULE_NOTE,
                     "「/フォルダ=操作,操作」の形でも入力できます (操作は上の名前か list, download など)。", 15, 206,
                     495, 40, SS_LEFT);
    noteLabel.setFont(font, true);
    // At the bottom right as on the desktop's dialogs: キャンセル, then OK.
    okButton.create(window, ID_OK, "OK", 425, 262, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    okButton.setFont(font, true);
    cancelButton.create(window, ID_CANCEL, "キャンセル", 334, 262, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    cancelButton.setFont(font, true);

    // A rule that is none (a line the records could not read) shows as it
    // stands, to be mended in the text form.
    SessionPolicy::FolderRule shown;
    if (OperationNames::parseRule(rule, shown)) {
        // Setting the folder raises EN_CHANGE at once. Without the flag the rule text would be
        // written from check boxes that are not set yet.
        syncing = true;
        folderBox.setText(shown.path);
        for (int index = 0; index < OPERATIONS; ++index)
            operationBoxes[index].setCheck((shown.allowed & (1 << index)) != 0 ? BST_CHECKED : BST_UNCHECKED);
        syncing = false;
        // Called after the flag is cleared, as it sets and clears syncing itself; the text then
        // shows the rule as rebuilt from the boxes.
        writeRuleText();
    } else {
        syncing = true;
        ruleBox.setText(rule);
        syncing = false;
    }
    orva3::UtilityWindow::centerWindow(window);
    SetFocus(folderBox.getHwnd());
    return 0;
}

int DialogFolderRule::checkedOperations()
{
    int allowed = 0;
    for (int index = 0; index < OPERATIONS; ++index)
        if (operationBoxes[index].getCheck() == BST_CHECKED) allowed |= 1 << index;
    return allowed;
}

// Builds the text as folder, equals sign and the checked names joined by commas, in bit order.
// With no box checked it writes なし, so that the part after the sign is not left empty. It clears
// syncing at its end, so it must not be called from inside another guarded stretch.
void DialogFolderRule::writeRuleText()
{
    std::string operations;
    for (int index = 0; index < OPERATIONS; ++index)
        if (operationBoxes[index].getCheck() == BST_CHECKED)
            operations += (operations.empty() ? "" : ",") + std::string(OperationNames::shown(1 << index));
    syncing = true;
    ruleBox.setText(folderBox.getText() + "=" + (operations.empty() ? std::string("なし") : operations));
    syncing = false;
}

void DialogFolderRule::readRuleText()
{
    SessionPolicy::FolderRule typed;
    // Half-typed text is normal here, as this runs on every change: folder and boxes keep their
    // last state until the line can be read again.
    if (!OperationNames::parseRule(ruleBox.getText(), typed)) return;
    syncing = true;
    // Compared after rulePath, so a folder that already means the same path is not rewritten.
    if (SessionPolicy::rulePath(folderBox.getText()) != typed.path) folderBox.setText(typed.path);
    for (int index = 0; index < OPERATIONS; ++index)
        operationBoxes[index].setCheck((typed.allowed & (1 << index)) != 0 ? BST_CHECKED : BST_UNCHECKED);
    syncing = false;
}

void DialogFolderRule::browse()
{
    if (home.empty() || !orva3::UtilityFile::isDirectory(home)) {
        messageBox("ホームフォルダがまだありません。フォルダを入力して下さい。", programTitle + CAPTION_SUFFIX,
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string typed = SessionPolicy::rulePath(folderBox.getText());
    // A typed / adds nothing and starts at the home itself; /pub/in starts at the home plus
    // \pub\in.
    std::string path = home + orva3::UtilityString::replaceAll(typed == "/" ? std::string() : typed, "/", "\\");
    // A folder that does not exist yet cannot be the starting point, so the home takes its place.
    if (!orva3::UtilityFile::isDirectory(path)) path = home;
    orva3::windows::FolderDialog dialog;
    // path goes in as the starting folder and comes back as the chosen one; any answer but 1
    // leaves the fields alone.
    if (dialog.doModal(window, path, BROWSE_FLAGS) != 1) return;
    const std::string below = folderBelow(home, path);
    if (below.empty()) {
        messageBox("ユーザのホームフォルダの中のフォルダを選択して下さい。", programTitle + CAPTION_SUFFIX,
                   MB_OK | MB_ICONERROR);
        return;
    }
    folderBox.setText(below);
    writeRuleText();
}

bool DialogFolderRule::checkAndStore()
{
    const std::string caption = programTitle + CAPTION_SUFFIX;
    if (HWND field = orva3::windows::FieldText::firstWithControl({folderBox.getHwnd(), ruleBox.getHwnd()})) {
        SetFocus(field);
        messageBox(orva3::windows::FieldText::controlRefusal(field), caption, MB_OK | MB_ICONERROR);
        return false;
    }
    SessionPolicy::FolderRule taken;
    // The boxes are not consulted: the text line decides, and a line that cannot be read keeps the
    // dialog open with the focus on it.
    if (!OperationNames::parseRule(ruleBox.getText(), taken)) {
        SetFocus(ruleBox.getHwnd());
        messageBox(AccountFields::folderRules().row.pageRefusal, caption, MB_OK | MB_ICONERROR);
        return false;
    }
    // Stores the parsed rule as writeRules spells it, not the typed text.
    rule = SessionPolicy::writeRules({taken});
    return true;
}

int DialogFolderRule::processCommand(WORD id, WORD code, HWND control)
{
    if (id == IDOK || (control != nullptr && control == okButton.getHwnd())) {
        if (checkAndStore()) EndDialog(window, IDOK);
        return 1;
    }
    if (id == IDCANCEL || (control != nullptr && control == cancelButton.getHwnd())) {
        EndDialog(window, 0);
        return 1;
    }
    // OK and Cancel are handled above this test, so only the linking of the fields is suspended
    // while the program writes to them.
    if (control == nullptr || syncing) return 0;
    if (control == browseButton.getHwnd()) {
        browse();
    } else if (control == folderBox.getHwnd()) {
        // Other notifications of the box, such as a change of focus, count as handled but change
        // nothing.
        if (code == EN_CHANGE) writeRuleText();
    } else if (control == ruleBox.getHwnd()) {
        if (code == EN_CHANGE) readRuleText();
    } else if (code == BN_CLICKED) {
        // Any other clicked control is taken for an operation box, so a new button needs its own
        // branch before this one.
        writeRuleText();
    } else {
        return 0;
    }
    return 1;
}
