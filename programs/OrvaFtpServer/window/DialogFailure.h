#pragma once
// The failure-rule dialog: one rule's name, switch, user and address
// conditions, request kind with its command word and argument, and the
// answer (a reply code and message, or none). OK refuses a rule that
// answers without a code of the reply table (an error box names the
// field); nothing else is validated. The caller's rule changes only when
// the dialog ends with OK. Choosing another reply code puts that code's
// standard text into the message box.
//
// One object serves one run: the code box counts the entries it was given,
// so the page builds a new dialog for every rule it opens.
#include <string>

#include "../records/DataFailure.h"
#include "RecordDialog.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/CombBox.h"
#include "orva3/windows/Control/CombBoxEx.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/GroupBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

class DialogFailure : public RecordDialog {
public:
    explicit DialogFailure(HINSTANCE instance);
    ~DialogFailure() override;

    // 1 (IDOK) with every field of the edited copy written into rule;
    // anything else leaves rule as it was.
    int doModal(HWND parent, DataFailure& rule);

    int processCommand(WORD id, WORD code, HWND control) override;
    int processInitDialog() override;

    void showFailure(const DataFailure& shown);
    void storeFailure(DataFailure& target);

private:
    void createControls();
    void enableMethod();
    void enableResponse();
    // OK's check: a rule that answers needs a code of the reply table.
    // False after the error box that names the field.
    bool checkInput();
    // The code box's text changed its number: the standard text of the new
    // code replaces the message.
    void codeChanged();

    orva3::windows::Font font;
    orva3::windows::Label headingLabel;
    orva3::windows::Label nameLabel;
    orva3::windows::EditBox nameBox;
    orva3::windows::GroupBox conditionFrame;
    orva3::windows::Label userLabel;
    orva3::windows::CombBox userBox;
    orva3::windows::CheckBox enableCheck;
    orva3::windows::Label addressLabel;
    orva3::windows::EditBox addressBox;
    orva3::windows::GroupBox requestFrame;
    orva3::windows::Label requestTypeLabel;
    orva3::windows::CombBox requestTypeList;
    orva3::windows::Label methodLabel;
    orva3::windows::EditBox methodBox;
    orva3::windows::Label optionLabel;
    orva3::windows::EditBox optionBox;
    orva3::windows::GroupBox responseFrame;
    orva3::windows::Label responseTypeLabel;
    orva3::windows::CombBox responseTypeList;
    orva3::windows::Label codeLabel;
    orva3::windows::CombBoxEx codeBox;
    orva3::windows::Label messageLabel;
    orva3::windows::EditBox messageBox;
    orva3::windows::Button okButton;
    orva3::windows::Button cancelButton;
    DataFailure rule;
    // The code whose text the message box was last given (or shown with).
    int shownCode;
};
