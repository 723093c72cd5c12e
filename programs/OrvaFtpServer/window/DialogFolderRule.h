#pragma once
// The folder-rule dialog of the account dialog's 「制限」 tab: one rule, a
// folder of the account's home (typed, or chosen with the folder browser
// inside the home) and the operations allowed there, ticked with the same
// boxes and names as the account's own. Below them the rule's text form,
// "/inbox=アップロード,一覧", kept in step with both: what is typed there
// (in the window's names or the records' English ones) sets the folder and
// the ticks, and a tick or the folder rewrites it. OK takes the rule when
// its text is one; otherwise a refusal names the words a rule takes.
#include <string>

#include "RecordDialog.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

class DialogFolderRule : public RecordDialog {
public:
    explicit DialogFolderRule(HINSTANCE instance);
    ~DialogFolderRule() override;

    // The account's home as the folder browser finds it ("C:\srv\ftp\alice");
    // empty: the browser starts at the FTP root and takes no folder.
    void setHome(const std::string& home);
    // line: the rule to change (empty for a new one) in, the rule taken out
    // in the records' form ("/inbox=upload, list"). 1 (IDOK) when taken;
    // 0 otherwise, line untouched.
    int doModal(HWND parent, std::string& line);

    int processInitDialog() override;
    int processCommand(WORD id, WORD code, HWND control) override;

    // A folder the browser gave as a rule's folder below the home ("/" the
    // home itself); empty when it lies outside the home.
    static std::string folderBelow(const std::string& home, const std::string& chosen);

private:
    int checkedOperations();
    // The text form from the folder and the ticks, and the reverse.
    void writeRuleText();
    void readRuleText();
    void browse();
    bool checkAndStore();

    std::string home;
    std::string rule;
    bool syncing = false;
    orva3::windows::Font font;
    orva3::windows::Label folderLabel;
    orva3::windows::EditBox folderBox;
    orva3::windows::Button browseButton;
    orva3::windows::Label operationsLabel;
    orva3::windows::CheckBox operationBoxes[9];
    orva3::windows::Label ruleLabel;
    orva3::windows::EditBox ruleBox;
    orva3::windows::Label noteLabel;
    orva3::windows::Button okButton;
    orva3::windows::Button cancelButton;
};
