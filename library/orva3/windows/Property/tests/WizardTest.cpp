// Wizard sheets: the header they are shown with, the buttons the pages set
// and press, and a page that keeps the wizard where it is.
#include <functional>

#include "orva3/windows/Property/PropertyPage.h"
#include "orva3/windows/Property/Wizard.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::PropertyPage;
using orva3::windows::Wizard;

namespace {

// Each notification is counted before its hook runs, so a press that the hook refuses still adds
// to the count. With no hook set the answer is 0, which accepts the notification.
struct Page : PropertyPage {
    explicit Page(const char* templateName) { setTemplate(nullptr, templateName); }
    std::function<int(Page&)> onSetActive;
    std::function<int(Page&)> onNext;
    int shown = 0;
    int nexts = 0;
    int notifySetActive(NMHDR*) override {
        ++shown;
        return onSetActive ? onSetActive(*this) : 0;
    }
    int notifyWizNext(NMHDR*) override {
        ++nexts;
        return onNext ? onNext(*this) : 0;
    }
    // The page's window is a child of the sheet's, so this has a meaning only while the page's
    // window exists; the tests call it from inside the hooks.
    HWND sheet() const { return GetParent(window); }
};

struct Sheet : Wizard {
    const PROPSHEETHEADERA& lastHeader() const { return header; }
};

}  // namespace

struct WizardTest : toolkit::Fixture {
    Page first{"IDD_TOOLKIT_PAGE1"};
    Page second{"IDD_TOOLKIT_PAGE2"};
};

TEST_F(WizardTest, ShowAddsTheWizardFlagToTheSheetsHeader) {
    Sheet wizard;
    wizard.addPage(first, "はじめに", nullptr);
    wizard.addPage(second, "完了", nullptr);
    // The sheet is modal: without this press show() would wait for a user. Cancelling from the
    // first page also proves that the second is never activated.
    first.onSetActive = [](Page& p) {
        p.pressButton(p.sheet(), PSBTN_CANCEL);
        return 0;
    };
    EXPECT_EQ(wizard.show(nullptr, "ORVA FTPサーバ　－インストーラー－", nullptr, 0, nullptr), 0);
    EXPECT_EQ(wizard.lastHeader().dwFlags, static_cast<DWORD>(PSH_PROPTITLE | PSH_WIZARD));
    EXPECT_EQ(first.shown, 1) << "the first page added comes first";
    EXPECT_EQ(second.shown, 0);
}

TEST_F(WizardTest, PagesSetTheButtonsAndPressNextThemselves) {
    Sheet wizard;
    wizard.addPage(first, "", nullptr);
    wizard.addPage(second, "", nullptr);
    // Starts at a value other than the expected 0, so the check after show() passes only if onNext
    // has really read the buttons.
    DWORD buttonsSeen = 0xFF;
    int refusals = 1;
    first.onSetActive = [&](Page& p) {
        EXPECT_NE(p.setWizardButtons(0), 0);
        // Posted: pressed after this handler has returned, whatever the buttons.
        p.pressButton(p.sheet(), PSBTN_NEXT);
        return 0;
    };
    first.onNext = [&](Page& p) {
        buttonsSeen = win32::testing::wizardButtons(p.sheet());
        // The first press finds 1, refuses and leaves 0; the second finds 0 and goes on, which
        // makes nexts 2.
        if (refusals-- > 0) {
            // The message result of -1 keeps the wizard on this page, and the 1 returned below
            // says that a result was set. The press posted next brings the second attempt.
            p.setMessageResult(-1);
            p.pressButton(p.sheet(), PSBTN_NEXT);
            return 1;
        }
        return 0;
    };
    second.onSetActive = [](Page& p) {
        p.setWizardButtons(PSWIZB_FINISH);
        p.pressButton(p.sheet(), PSBTN_FINISH);
        return 0;
    };
    // Finish answers 1 where Cancel in the test above answered 0.
    EXPECT_EQ(wizard.show(nullptr, "", nullptr, 0, nullptr), 1);
    EXPECT_EQ(wizard.lastHeader().dwFlags, static_cast<DWORD>(PSH_WIZARD)) << "no caption, no title flag";
    EXPECT_EQ(buttonsSeen, 0u) << "0 leaves only Cancel";
    EXPECT_EQ(first.nexts, 2) << "the first press was kept on the page";
    EXPECT_EQ(second.shown, 1);
}
