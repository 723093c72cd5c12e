// Modal property sheets of toolkit pages: the sheet description, the
// notifications each page handler gets, answers through DWLP_MSGRESULT, and
// showing the same sheet twice.
#include <algorithm>
#include <functional>
#include <map>

#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Property/Property.h"
#include "orva3/windows/Property/PropertyPage.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Image;
using orva3::windows::Property;
using orva3::windows::PropertyPage;

namespace {

// A page that logs each notification by name, runs the test's hook and then answers from a table.
// The hooks drive the sheet from inside, because doModal does not return to the test until the
// sheet closes.
struct Page : PropertyPage {
    explicit Page(const char* templateName) { setTemplate(nullptr, templateName); }
    std::vector<std::string> heard;
    std::vector<HWND> windows;  // the window of each WM_INITDIALOG
    // What a handler does: set a result and answer 1, or let it go (0).
    std::map<std::string, LONG_PTR> answers;
    std::function<void(Page&, const std::string&)> onNotify;

    // The dialog procedure has set window before this runs, so each showing of the page adds its
    // own handle.
    int processInitDialog() override {
        windows.push_back(window);
        return 0;
    }
    int note(const char* name) {
        heard.push_back(name);
        // The hook runs before the lookup, so it can still set the answer to the very notification
        // being handled.
        if (onNotify) onNotify(*this, name);
        auto it = answers.find(name);
        // No entry and an entry of 0 differ: the first answers 0 and stores nothing, the second
        // stores 0 as the result and answers 1.
        if (it == answers.end()) return 0;
        setMessageResult(it->second);
        return 1;
    }
    int notifyApply(NMHDR*) override { return note("apply"); }
    int notifyKillActive(NMHDR*) override { return note("killactive"); }
    int notifySetActive(NMHDR*) override { return note("setactive"); }
    int notifyQueryCancel(NMHDR*) override { return note("querycancel"); }
    int notifyReset(NMHDR*) override { return note("reset"); }
    int notifyWizNext(NMHDR*) override { return note("wiznext"); }
    int notifyWizFinish(NMHDR*) override { return note("wizfinish"); }
    // The "?" marks a code no test sends on purpose, so it would break an exact comparison of the
    // heard list.
    int notifyOther(NMHDR* header) override { return note(header->code == PSN_TRANSLATEACCELERATOR ? "other" : "?"); }
    HWND sheet() const { return GetParent(window); }
    // Posted, so the sheet handles the press only after the current notification has returned.
    void press(int button) { PostMessageA(sheet(), PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0); }
    int count(const std::string& name) const { return static_cast<int>(std::count(heard.begin(), heard.end(), name)); }
};

// Shows the protected header, which keeps its values after doModal returns, and the number of page
// handles.
struct Sheet : Property {
    const PROPSHEETHEADERA& lastHeader() const { return header; }
    size_t handleCount() const { return pageHandles.size(); }
};

struct PropertyTest : toolkit::Fixture {
    // A sheet stores only pointers to its pages; as fixture members these outlive the sheets local
    // to each test.
    Page general{"IDD_TOOLKIT_PAGE1"};
    Page detail{"IDD_TOOLKIT_PAGE2"};
};

TEST_F(PropertyTest, CaptionAndIconSetTheirFlagsOnlyWhenGiven) {
    Sheet sheet;
    sheet.addPage(general, "", nullptr);
    std::string caption;
    general.onNotify = [&](Page& p, const std::string& name) {
        if (name != "setactive") return;
        // The caption has to be read while the sheet is up, as its window is gone when doModal
        // returns.
        caption = win32::testing::windowText(p.sheet());
        p.press(PSBTN_CANCEL);
    };
    EXPECT_EQ(sheet.doModal(nullptr, "", nullptr, PSH_NOAPPLYNOW, nullptr), 0);
    // Equality, not a bit test: neither the title flag nor the icon flag may slip in for an empty
    // caption and a null image.
    EXPECT_EQ(sheet.lastHeader().dwFlags, static_cast<DWORD>(PSH_NOAPPLYNOW));
    EXPECT_EQ(sheet.lastHeader().dwSize, 52u);
    EXPECT_EQ(sheet.lastHeader().nPages, 1u);
    EXPECT_EQ(sheet.lastHeader().nStartPage, 0u);
    EXPECT_EQ(caption, "");

    Image icon;
    icon.load(nullptr, IDI_APPLICATION, IMAGE_ICON, 16, 16, LR_SHARED);
    EXPECT_EQ(sheet.doModal(nullptr, "ＯＲＶＡ", nullptr, 0, &icon), 0);
    // The caller passed 0, so both flags come from doModal itself. The same sheet object is used
    // again, which also shows that the header is rebuilt for each showing.
    EXPECT_EQ(sheet.lastHeader().dwFlags, static_cast<DWORD>(PSH_PROPTITLE | PSH_USEHICON));
    EXPECT_EQ(sheet.lastHeader().hIcon, icon.getIcon());
    // With PSH_PROPTITLE the system adds its own wording to the caption, so the title is longer
    // than the text passed in.
    EXPECT_EQ(caption, "ＯＲＶＡのプロパティ");
}

TEST_F(PropertyTest, PagesGetTheirNotificationsThroughTheirHandlers) {
    Property sheet;
    sheet.addPage(general, "一般", nullptr);
    sheet.addPage(detail, "", nullptr);
    general.onNotify = [&](Page& p, const std::string& name) {
        if (name != "setactive") return;
        // A code that processNotify has no case for, so it must end in notifyOther. It is sent, so
        // "other" is logged before the posted page change takes effect.
        NMHDR unlisted{p.sheet(), 0, PSN_TRANSLATEACCELERATOR};
        SendMessageA(p.getWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&unlisted));
        // Selects the page with index 1, which is detail; general hears "killactive" as it is
        // left.
        PostMessageA(p.sheet(), PSM_SETCURSEL, 1, 0);
    };
    detail.onNotify = [&](Page& p, const std::string& name) {
        if (name == "setactive") p.press(PSBTN_CANCEL);
    };
    EXPECT_EQ(sheet.doModal(nullptr, "ＯＲＶＡ", nullptr, 0, nullptr), 0);
    // Only the active page is asked about the cancel, so "querycancel" is absent here, while
    // "reset" reaches both created pages.
    EXPECT_EQ(general.heard, (std::vector<std::string>{"setactive", "other", "killactive", "reset"}));
    EXPECT_EQ(detail.heard, (std::vector<std::string>{"setactive", "querycancel", "reset"}));
    ASSERT_EQ(general.windows.size(), 1u);
    EXPECT_EQ(general.getWindow(), general.windows[0]);
}

TEST_F(PropertyTest, AnApplyAnsweredInvalidKeepsTheSheetOnThePage) {
    Property sheet;
    sheet.addPage(general, "", nullptr);
    int applies = 0;
    general.onNotify = [&](Page& p, const std::string& name) {
        if (name == "setactive") p.press(PSBTN_OK);
        if (name == "apply") {
            // The first apply makes applies 1 and is refused, so the sheet stays open and OK is
            // pressed again. The second makes it 2, is accepted and lets the sheet close with 1.
            p.answers["apply"] = ++applies == 1 ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR;
            if (applies == 1) p.press(PSBTN_OK);
        }
    };
    EXPECT_EQ(sheet.doModal(nullptr, "", nullptr, 0, nullptr), 1);
    EXPECT_EQ(applies, 2);
    // A reset belongs to a cancelled sheet; this one closed through OK.
    EXPECT_EQ(general.count("reset"), 0);
}

TEST_F(PropertyTest, SetChangedEnablesApplyAndApplyAsksEveryPage) {
    Property sheet;
    sheet.addPage(general, "", nullptr);
    EXPECT_FALSE(general.setChanged());  // no window yet
    EXPECT_FALSE(general.apply());
    // Each flag starts at the opposite of its expected value, so a hook that never ran would fail
    // the test.
    bool enabledBefore = true, enabledAfter = false, applied = false;
    general.onNotify = [&](Page& p, const std::string& name) {
        if (name != "setactive") return;
        HWND applyButton = GetDlgItem(p.sheet(), IDC_PS_APPLYNOW);
        enabledBefore = IsWindowEnabled(applyButton);
        EXPECT_TRUE(p.setChanged());
        // Can be read at once because setChanged sends its message instead of posting it.
        enabledAfter = IsWindowEnabled(applyButton);
        applied = p.apply();
        p.press(PSBTN_CANCEL);
    };
    // The sheet is closed with Cancel but still answers 1, since changes had been applied before.
    EXPECT_EQ(sheet.doModal(nullptr, "", nullptr, 0, nullptr), 1);
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(applied);
    EXPECT_EQ(general.count("apply"), 1);
}

TEST_F(PropertyTest, ASecondDoModalShowsThePagesAgainWithFreshHandles) {
    Sheet sheet;
    sheet.addPage(general, "一般", nullptr);
    sheet.addPage(detail, "詳細", nullptr);
    general.onNotify = [&](Page& p, const std::string& name) {
        if (name == "setactive") p.press(PSBTN_OK);
    };
    EXPECT_EQ(sheet.doModal(nullptr, "ＯＲＶＡ", nullptr, 0, nullptr), 1);
    EXPECT_EQ(sheet.doModal(nullptr, "ＯＲＶＡ", nullptr, 0, nullptr), 1);
    // The second showing replaced the handles instead of adding to them: 2 pages give 2 handles,
    // not 4.
    EXPECT_EQ(sheet.handleCount(), 2u);
    // One window per showing: the page object was bound again to the new dialog the second time.
    ASSERT_EQ(general.windows.size(), 2u);
    EXPECT_EQ(general.count("apply"), 2);
    EXPECT_TRUE(detail.heard.empty());  // never shown, never created
}

TEST_F(PropertyTest, AWizardPageStaysWhenNextIsAnsweredMinusOne) {
    Property sheet;
    sheet.addPage(general, "", nullptr);
    sheet.addPage(detail, "", nullptr);
    int nexts = 0;
    general.onNotify = [&](Page& p, const std::string& name) {
        if (name == "setactive") {
            // Both messages are posted to the same queue, so the buttons are set before the press
            // is handled.
            PostMessageA(p.sheet(), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
            p.press(PSBTN_NEXT);
        }
        if (name == "wiznext") {
            // The first Next makes nexts 1 and is answered -1, so the page stays and Next is
            // pressed again. The second makes it 2, and the answer 0 lets the wizard move to
            // detail.
            p.answers["wiznext"] = ++nexts == 1 ? -1 : 0;
            if (nexts == 1) p.press(PSBTN_NEXT);
        }
    };
    detail.onNotify = [&](Page& p, const std::string& name) {
        if (name == "setactive") {
            PostMessageA(p.sheet(), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
            p.press(PSBTN_FINISH);
        }
    };
    EXPECT_EQ(sheet.doModal(nullptr, "セットアップ", nullptr, PSH_WIZARD, nullptr), 1);
    EXPECT_EQ(nexts, 2);
    // A refused Next does not leave the page, so it is not activated a second time.
    EXPECT_EQ(general.count("setactive"), 1);
    EXPECT_EQ(detail.count("wizfinish"), 1);
}

TEST_F(PropertyTest, ASheetNeverShownReleasesItsHandles) {
    Property* sheet = new Property;
    sheet->addPage(general, "", nullptr);
    sheet->addPage(detail, "", nullptr);
    // No doModal ran, so handlesConsumed is still false and the destructor itself destroys both
    // page handles.
    delete sheet;  // the leak checker of the sanitizer build sees the rest
    SUCCEED();
}

TEST_F(PropertyTest, ThePageProcedureAnswersZeroWithoutAPage) {
    HWND plain = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The zeroed record has a null lParam, so there is no object to bind to the window.
    PROPSHEETPAGEA record{};
    EXPECT_EQ(PropertyPage::dialogProcedure(plain, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&record)), 0);
    // The failed binding above left no user data, so an ordinary message takes the other path that
    // answers 0.
    EXPECT_EQ(PropertyPage::dialogProcedure(plain, WM_COMMAND, 1, 0), 0);
    EXPECT_EQ(PropertyPage::getDialogProcedure(), &PropertyPage::dialogProcedure);
}

}  // namespace
