// The controls the wizards add: the progress bar the worker threads step,
// the licence page's radio buttons and the edit-box caret and read-only
// operations.
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/Progress.h"
#include "orva3/windows/Control/Radio.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using namespace orva3::windows;

namespace {

// Cuts the value to the 32 bits a style has, so it compares with the DWORD constants without sign
// extension.
DWORD styleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

struct WizardControls : toolkit::Fixture {
    HWND host = nullptr;
    void SetUp() override {
        Fixture::SetUp();
        host = toolkit::makeHost();
    }
};

}  // namespace

TEST_F(WizardControls, TheProgressBarsRangeIsSixteenBitsPerBound) {
    Progress bar;
    toolkit::Closer closer;
    // Before create both calls must answer 0 instead of failing, so code may step a bar that has
    // no window yet.
    EXPECT_EQ(bar.setRange(0, 10), 0) << "no window: nothing sent";
    EXPECT_EQ(bar.stepIt(), 0);
    HWND window = bar.create(host, 41, 20, 160, 570, 15);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(win32::testing::className(window), "msctls_progress32");
    EXPECT_EQ(styleOf(window), static_cast<DWORD>(WS_CHILD | WS_VISIBLE | PBS_SMOOTH));

    // Each bound is cut to its low 16 bits: 70000 becomes 4464 and -1 becomes 65535. Callers with
    // larger totals have to scale them down first.
    struct Case {
        int low, high;
        int expectedHigh;
    } cases[] = {{0, 9, 9}, {0, 65535, 65535}, {0, 70000, 70000 - 65536}, {0, -1, 65535}};
    for (const auto& c : cases) {
        bar.setRange(c.low, c.high);
        // With FALSE the message answers the upper limit.
        EXPECT_EQ(SendMessageA(window, PBM_GETRANGE, FALSE, 0), c.expectedHigh) << c.high;
    }
    // setRange answers the range it replaces, with the lower bound in the low word; the loop left
    // that bound at 0.
    EXPECT_EQ(LOWORD(bar.setRange(0, 3)), 0);
    // The first call only replaces the control's default increment; the second one then has a
    // known previous value to answer.
    bar.setStep(1);
    EXPECT_EQ(bar.setStep(1), 1) << "the previous increment";
    // stepIt answers the position before the step, so two steps give 0 and 1 while the bar stands
    // at 2, still inside the range of 0 to 3.
    EXPECT_EQ(bar.stepIt(), 0);
    EXPECT_EQ(bar.stepIt(), 1);
    EXPECT_EQ(SendMessageA(window, PBM_GETPOS, 0, 0), 2);
}

TEST_F(WizardControls, RadioButtonsWithoutAGroupFlagFormOneGroup) {
    Radio agree, disagree, grouped;
    toolkit::Closer closer;
    HWND yes = agree.create(host, 7, "私は上記に同意します", 340, 10, 220, 32, false);
    HWND no = disagree.create(host, 8, "私は上記に同意しません", 110, 10, 220, 32, false);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(styleOf(yes), static_cast<DWORD>(BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    // Gives the pair a checked button to start from, so the click that follows has something to
    // clear.
    disagree.setCheck(1);
    // An automatic radio button that is clicked checks itself and clears the others of its group.
    // Neither button has WS_GROUP, so the two exclude each other.
    win32::testing::clickButton(yes);
    EXPECT_EQ(agree.getCheck(), 1);
    EXPECT_EQ(disagree.getCheck(), 0);
    win32::testing::clickButton(no);
    EXPECT_EQ(agree.getCheck(), 0);
    EXPECT_EQ(disagree.getCheck(), 1);

    // The last argument adds WS_GROUP, which starts a new group at this button.
    HWND first = grouped.create(host, 9, "x", 0, 0, 10, 10, true);
    EXPECT_EQ(styleOf(first), static_cast<DWORD>(BS_AUTORADIOBUTTON | WS_GROUP | WS_CHILD | WS_VISIBLE | WS_TABSTOP));
}

TEST_F(WizardControls, SetSelAndSetReadOnly) {
    EditBox box;
    toolkit::Closer closer;
    HWND window = box.create(host, 5, "C:\\Orva\\OrvaFtpServer", 0, 0, 200, 20);
    // Sent directly, -1 selects to the end of the text. With everything selected beforehand, the
    // empty selection at 5 must come from setSel.
    SendMessageA(window, EM_SETSEL, 0, -1);
    box.setSel(5, -1);
    EXPECT_EQ(box.getSelectionStart(), 5);
    EXPECT_EQ(box.getSelectionEnd(), 5) << "an end of -1 stands for the start";
    box.setSel(0, 4);
    EXPECT_EQ(box.getSelectionEnd(), 4);

    EXPECT_NE(box.setReadOnly(true), 0);
    // Puts the caret at the front. The key typed while read-only is dropped; the same key typed
    // later lands before the "C", which shows that the flag was lifted.
    box.setSel(0, 0);
    win32::testing::typeText(window, "x");
    EXPECT_EQ(box.getText(), "C:\\Orva\\OrvaFtpServer");
    box.setReadOnly(false);
    win32::testing::typeText(window, "x");
    EXPECT_EQ(box.getText(), "xC:\\Orva\\OrvaFtpServer");
}
