// Modal dialogs bound to their object at WM_INITDIALOG.
#include "orva3/windows/Dialog/Dialog.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Dialog;

namespace {

struct AskingDialog : Dialog {
    explicit AskingDialog(std::string name) { templateName = std::move(name); }
    std::vector<UINT> order;  // messages the object saw, in order
    HWND windowAtInit = nullptr;
    HWND windowOfDispatch = nullptr;
    int endWith = IDOK;

    int processInitDialog() override {
        order.push_back(WM_INITDIALOG);
        windowAtInit = window;
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 1;
    }
    int processCommand(WORD id, WORD, HWND) override {
        order.push_back(WM_COMMAND);
        if (id == IDOK) EndDialog(window, endWith);
        return 1;
    }
    int processOtherMessage(UINT message, WPARAM, LPARAM) override {
        order.push_back(message);
        return 0;
    }
    HWND lastWindow() const { return window; }
};

struct DialogTest : toolkit::Fixture {};

TEST_F(DialogTest, DoModalRunsTheTemplateAndAnswersTheEndDialogValue) {
    AskingDialog dialog("IDD_TOOLKIT_DIALOG");
    dialog.endWith = 1234;
    HWND owner = toolkit::makeHost();
    EXPECT_EQ(dialog.doModal(owner), 1234);
    ASSERT_FALSE(dialog.order.empty());
    // Nothing reached the object before WM_INITDIALOG (WM_SETFONT of the
    // template's font included), and the window was already set there.
    EXPECT_EQ(dialog.order.front(), static_cast<UINT>(WM_INITDIALOG));
    EXPECT_NE(dialog.windowAtInit, nullptr);
    EXPECT_EQ(dialog.lastWindow(), dialog.windowAtInit);
    EXPECT_FALSE(IsWindow(dialog.windowAtInit));

    // Shown again: a new run with a new window.
    dialog.order.clear();
    dialog.endWith = IDCANCEL;
    EXPECT_EQ(dialog.doModal(owner), IDCANCEL);
    EXPECT_EQ(dialog.order.front(), static_cast<UINT>(WM_INITDIALOG));
}

TEST_F(DialogTest, AMissingTemplateAnswersMinusOne) {
    AskingDialog dialog("IDD_NOT_THERE");
    EXPECT_EQ(dialog.doModal(nullptr), -1);
    EXPECT_TRUE(dialog.order.empty());
}

TEST_F(DialogTest, MessagesBeforeInitDialogAndWithoutAnObjectAnswerZero) {
    HWND plain = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Dialog::dialogProcedure(plain, WM_SETFONT, 0, 0), 0);
    EXPECT_EQ(Dialog::dialogProcedure(plain, WM_INITDIALOG, 0, 0), 0);  // no object given
    EXPECT_EQ(GetWindowLongPtrA(plain, GWLP_USERDATA), 0);
}

}  // namespace
