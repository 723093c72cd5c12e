#pragma once
// The password reset dialog: a new password typed twice. It hands the plain
// text back to the Users page, which stores only its encoded digest; the
// dialog keeps it no longer than its own life.
#include <string>

#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/Label.h"
#include "RecordDialog.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Image/Image.h"

class DialogInitial : public RecordDialog {
public:
    explicit DialogInitial(HINSTANCE instance);
    ~DialogInitial() override;

    // 1 (IDOK) with the password in text; otherwise text stays as it was.
    int doModal(HWND parent, std::string& text);

    int processCommand(WORD id, WORD code, HWND control) override;
    int processInitDialog() override;

    static bool isSameText(const std::string& first, const std::string& second);

private:
    void checkAndEnd();

    std::string result;
    orva3::windows::Font largeFont;  // 14 pixels
    orva3::windows::Font smallFont;  // 12 pixels
    orva3::windows::Image icon;
    orva3::windows::Label headingLabel;
    orva3::windows::Label passwordLabel;
    orva3::windows::EditBox passwordBox;
    orva3::windows::Label confirmLabel;
    orva3::windows::EditBox confirmBox;
    orva3::windows::Button okButton;
    orva3::windows::Button cancelButton;
};
