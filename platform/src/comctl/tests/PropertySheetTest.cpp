// Modal property sheets, tabbed and wizard, as the toolkit's pages use them:
// notifications, DWLP_MSGRESULT answers, the buttons and the end result.
#include <future>
#include <stdexcept>
#include <thread>

#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "../../user/tests/TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

// One page's record of what it heard, and its answers.
struct PageObject {
    explicit PageObject(std::string n) : name(std::move(n)) {}
    std::string name;
    // Null until the page handles WM_INITDIALOG, so a test can read null as "this page was not
    // created".
    HWND window = nullptr;
    // In order of arrival. pageProc adds the code before it calls onNotify, so inside a handler
    // codes.size() == 1 means that this is the page's first notification.
    std::vector<UINT> codes;
    // The lParam of PSN_APPLY, also stored before onNotify runs: TRUE when the sheet is closing
    // through OK, FALSE for an Apply that leaves it open.
    std::vector<LPARAM> applyFlags;
    std::vector<LPARAM> resetFlags;
    std::vector<WORD> commands;
    LPARAM initRecordParam = 0;
    RECT initClient{};  // the page's client area while it handled WM_INITDIALOG
    // Answers per notification code: handler result and DWLP_MSGRESULT (the
    // result is set only when the value is not 0).
    std::map<UINT, LONG_PTR> results;
    // Makes pageProc return TRUE without writing DWLP_MSGRESULT itself. A test sets this when its
    // onNotify writes the slot, or when it wants the slot read just as the sheet left it.
    std::map<UINT, bool> handled;
    std::function<void(PageObject&, UINT)> onNotify;
};

// Shared by the pages of the running test, so that the order between different pages can be
// checked. It points at the fixture's events from SetUp to TearDown and is null outside them.
std::vector<std::string>* journal = nullptr;

// The dialog procedure shared by the test pages. It finds the PageObject of the window, records
// what arrived, lets onNotify act, and then builds the answer from results and handled.
INT_PTR CALLBACK pageProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG) {
        // A page's WM_INITDIALOG carries its PROPSHEETPAGEA record, not the bare lParam; the
        // PageObject that add() stored is one step further in.
        auto* record = reinterpret_cast<PROPSHEETPAGEA*>(l);
        auto* page = reinterpret_cast<PageObject*>(record->lParam);
        page->window = hwnd;
        page->initRecordParam = record->lParam;
        GetClientRect(hwnd, &page->initClient);
        // Later messages carry no page record, so the pointer is kept with the window for the
        // lookup below.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, record->lParam);
        if (journal) journal->push_back(page->name + ":init");
        return TRUE;
    }
    auto* page = reinterpret_cast<PageObject*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages sent before WM_INITDIALOG find no pointer yet and are left to the default handling.
    if (!page) return FALSE;
    if (m == WM_COMMAND) {
        page->commands.push_back(LOWORD(w));
        return TRUE;
    }
    if (m != WM_NOTIFY) return FALSE;
    auto* n = reinterpret_cast<PSHNOTIFY*>(l);
    UINT code = n->hdr.code;
    page->codes.push_back(code);
    // The PSN_ codes are negative numbers held in a UINT. The cast prints them with their sign,
    // and the tests build their expected strings the same way.
    if (journal) journal->push_back(page->name + ":" + std::to_string(static_cast<int>(code)));
    if (code == PSN_APPLY) page->applyFlags.push_back(n->lParam);
    if (code == PSN_RESET) page->resetFlags.push_back(n->lParam);
    // Runs before results is looked up, so a non-zero entry there replaces whatever the handler
    // wrote into the slot.
    if (page->onNotify) page->onNotify(*page, code);
    auto r = page->results.find(code);
    if (r != page->results.end() && r->second) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, r->second);
    auto h = page->handled.find(code);
    // An entry in results means TRUE even when its value is 0; in that case the slot is left
    // alone. With neither an entry nor handled set, FALSE tells the sheet that the page gave no
    // answer.
    return (h != page->handled.end() && h->second) || r != page->results.end() ? TRUE : FALSE;
}

// Fixture with three page records and the handles made from them. A test calls add() for the pages
// it wants, sets their onNotify, and then calls run(), which blocks until something the test
// posted ends the sheet.
struct Sheet : Clean {
    PageObject a{"A"};
    PageObject b{"B"};
    PageObject c{"C"};
    // In the order of the add() calls, which is also the page index that PSM_SETCURSEL and the tab
    // control use.
    std::vector<HPROPSHEETPAGE> handles;
    std::vector<std::string> events;
    PROPSHEETHEADERA header{};

    void SetUp() override {
        Clean::SetUp();
        journal = &events;
    }
    void TearDown() override {
        journal = nullptr;
        for (HPROPSHEETPAGE h : handles) DestroyPropertySheetPage(h);  // those never shown
        Clean::TearDown();
    }

    // Makes a page whose lParam leads back to its PageObject. The record p is a local and is gone
    // when this returns, so the sheet has to work from its own copy.
    HPROPSHEETPAGE add(PageObject& page, const char* templateName, const char* title = nullptr) {
        PROPSHEETPAGEA p{};
        p.dwSize = 48;
        // Without PSP_USETITLE the null pszTitle is not looked at, and the tab takes the caption
        // of the page's dialog template.
        p.dwFlags = title ? PSP_USETITLE : 0;
        p.pszTemplate = templateName;
        p.pszTitle = title;
        p.pfnDlgProc = pageProc;
        p.lParam = reinterpret_cast<LPARAM>(&page);
        HPROPSHEETPAGE h = CreatePropertySheetPageA(&p);
        handles.push_back(h);
        return h;
    }

    // Shows the added pages modally and returns the result: 1 when changes were applied, 0 when
    // cancelled, -1 when the sheet could not run. Since it blocks, whatever closes the sheet must
    // be arranged beforehand, in an onNotify handler or on another thread.
    INT_PTR run(DWORD flags, const char* caption = "ＯＲＶＡ") {
        header = PROPSHEETHEADERA{};
        header.dwSize = 52;
        header.dwFlags = flags;
        header.pszCaption = caption;
        header.nPages = static_cast<UINT>(handles.size());
        // The sheet reads the caller's array, so handles must not grow while the sheet is up.
        header.phpage = handles.data();
        return PropertySheetA(&header);
    }

    static HWND sheetOf(const PageObject& page) { return GetParent(page.window); }
    static int count(const PageObject& page, UINT code) {
        return static_cast<int>(std::count(page.codes.begin(), page.codes.end(), code));
    }
};

TEST_F(Sheet, PagesAreCreatedOnFirstActivationWithTheSheetsCopyOfTheirRecord) {
    add(a, "IDD_PAGE_A", "一般");
    add(b, "IDD_PAGE_B");
    a.onNotify = [](PageObject& p, UINT code) {
        // Posted, not sent: PSN_SETACTIVE arrives in the middle of the activation, and the press
        // should wait until the sheet's loop runs.
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    EXPECT_EQ(run(PSH_PROPTITLE), 1);
    // The pointer arrives intact although the record filled in by add() no longer exists.
    EXPECT_EQ(a.initRecordParam, reinterpret_cast<LPARAM>(&a));
    EXPECT_EQ(b.window, nullptr);  // never shown, never created
    EXPECT_EQ(events.front(), "A:init");
    EXPECT_EQ(events[1], "A:" + std::to_string(static_cast<int>(PSN_SETACTIVE)));
}

TEST_F(Sheet, EveryPageFillsThePageAreaOfTheLargestTemplateOnceInitialised) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_SMALL");
    RECT shown{};
    // The size is taken at PSN_SETACTIVE, after WM_INITDIALOG, so it can be compared with
    // initClient to show that the page was resized in between.
    b.onNotify = [&](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        GetClientRect(p.window, &shown);
        PostMessageA(GetParent(p.window), WM_CLOSE, 0, 0);
    };
    a.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_SETCURSEL, 1, 0);
    };
    run(0);
    // Its controls are placed in its own template's size; it is shown as
    // large as the largest page, with nothing of the sheet behind it.
    EXPECT_EQ(b.initClient.right, 160 * ORVA_DIALOG_BASE_X / 4);
    // A vertical dialog unit is an eighth of the base height and a horizontal one a quarter of the
    // base width, so the small template measures 160 by 100 units.
    EXPECT_EQ(b.initClient.bottom, 100 * ORVA_DIALOG_BASE_Y / 8);
    // A has the larger template, so its client area at WM_INITDIALOG is already the size of the
    // page area.
    EXPECT_EQ(shown.right, a.initClient.right);
    EXPECT_EQ(shown.bottom, a.initClient.bottom);
}

TEST_F(Sheet, PshPropTitleAppendsThePropertiesWordAndTabsShowPageTitles) {
    add(a, "IDD_PAGE_A", "一般");
    add(b, "IDD_PAGE_B");  // no title of its own: its template's caption
    std::string caption, tab0, tab1;
    a.onNotify = [&](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        HWND sheet = GetParent(p.window);
        caption = windowText(sheet);
        HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        // Both tabs exist although page B has not been created; the labels come from the page
        // records and templates.
        EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 2);
        char label[32] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = label;
        item.cchTextMax = sizeof label;
        EXPECT_TRUE(SendMessageA(tab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // Copied at once, because the next TCM_GETITEMA writes into the same label buffer.
        tab0 = label;
        EXPECT_TRUE(SendMessageA(tab, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
        tab1 = label;
        // Index 2 is one past the last tab and must be refused.
        EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(FindWindowA("#32770", caption.c_str()), sheet);
        PostMessageA(sheet, WM_CLOSE, 0, 0);
    };
    run(PSH_PROPTITLE);
    EXPECT_EQ(caption, "ＯＲＶＡのプロパティ");
    EXPECT_EQ(tab0, "一般");  // TCM_GETITEMA answers the labels
    EXPECT_EQ(tab1, "ページB");
}

TEST_F(Sheet, OkSendsKillActiveThenApplyWithTheOkFlagToEveryCreatedPage) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    add(c, "IDD_PAGE_C");
    a.onNotify = [](PageObject& p, UINT code) {
        // Moves on at A's first activation and at no later one.
        if (code == PSN_SETACTIVE && p.codes.size() == 1)
            PostMessageA(GetParent(p.window), PSM_SETCURSEL, 1, 0);
    };
    b.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(count(a, PSN_KILLACTIVE), 1);  // leaving A for B
    EXPECT_EQ(count(b, PSN_KILLACTIVE), 1);  // OK on B
    // A is no longer the current page when OK is pressed, but it was created and so still has to
    // apply.
    EXPECT_EQ(a.applyFlags, (std::vector<LPARAM>{TRUE}));
    EXPECT_EQ(b.applyFlags, (std::vector<LPARAM>{TRUE}));
    EXPECT_TRUE(c.codes.empty());  // never created: no PSN_APPLY
    EXPECT_EQ(c.window, nullptr);
    std::vector<std::string> order;
    // Keeps the kill and apply entries of the journal. The expected order is A kill (leaving A), B
    // kill (OK), A apply, B apply, so the last two entries are the applies in page order.
    for (auto& e : events)
        if (e.find(std::to_string(static_cast<int>(PSN_APPLY))) != std::string::npos ||
            e.find(std::to_string(static_cast<int>(PSN_KILLACTIVE))) != std::string::npos)
            order.push_back(e);
    EXPECT_EQ(order.back(), "B:" + std::to_string(static_cast<int>(PSN_APPLY)));
    EXPECT_EQ(order[order.size() - 2], "A:" + std::to_string(static_cast<int>(PSN_APPLY)));
}

TEST_F(Sheet, ApplyKeepsTheSheetOpenWithTheApplyFlagAndPsmChangedEnablesTheButton) {
    add(a, "IDD_PAGE_A");
    bool applyEnabledBefore = true, applyEnabledAfterChange = false, applyEnabledAfterApply = true;
    LRESULT applied = 0;
    a.onNotify = [&](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        HWND sheet = GetParent(p.window);
        HWND applyButton = GetDlgItem(sheet, IDC_PS_APPLYNOW);
        applyEnabledBefore = IsWindowEnabled(applyButton);
        // Sent, so the button's new state can be read on the next line. The same holds for
        // PSM_APPLY below.
        SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(p.window), 0);
        applyEnabledAfterChange = IsWindowEnabled(applyButton);
        // Re-enters this handler with the notifications of the Apply while PSN_SETACTIVE is still
        // being handled; the check at the top lets those pass.
        applied = SendMessageA(sheet, PSM_APPLY, 0, 0);
        applyEnabledAfterApply = IsWindowEnabled(applyButton);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    // Cancel after a successful Apply still answers "changes applied".
    EXPECT_EQ(run(0), 1);
    EXPECT_FALSE(applyEnabledBefore);
    EXPECT_TRUE(applyEnabledAfterChange);
    EXPECT_FALSE(applyEnabledAfterApply);
    EXPECT_TRUE(applied);
    EXPECT_EQ(a.applyFlags, (std::vector<LPARAM>{FALSE}));
    // Cancel still tells the page to reset, even though the earlier Apply makes the sheet answer
    // 1.
    EXPECT_EQ(count(a, PSN_RESET), 1);
}

// The path is A, then B, OK on B, A refuses, A comes forward again, OK on A, A accepts, B applies.
// That gives A two applies and two activations, and B one apply.
TEST_F(Sheet, PsnApplyAnsweringInvalidKeepsTheSheetOnThatPage) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    int okPresses = 0;
    a.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE && p.codes.size() == 1) PostMessageA(GetParent(p.window), PSM_SETCURSEL, 1, 0);
        if (code == PSN_APPLY) {
            // Refuse the first time only; the sheet must bring this page forward.
            bool first = p.applyFlags.size() == 1;
            // applyFlags already holds the current request, so a size of 1 marks the first round.
            SetWindowLongPtrA(p.window, DWLP_MSGRESULT, first ? PSNRET_INVALID : PSNRET_NOERROR);
        }
    };
    // The sheet reads the slot when the page returns TRUE, so the refusal written by onNotify
    // would be lost without this.
    a.handled[PSN_APPLY] = true;
    b.onNotify = [&](PageObject& p, UINT code) {
        // The counter goes up on activations alone, because the left side of the condition is
        // tested first. OK is posted from B's first activation.
        if (code == PSN_SETACTIVE && okPresses++ == 0) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    // Adds a step to the handler set above. The capture copies the old function before the
    // assignment replaces it; calling a.onNotify from inside would recurse without end.
    a.onNotify = [a_on = a.onNotify](PageObject& p, UINT code) {
        a_on(p, code);
        // Back on A after the refusal: press OK again.
        if (code == PSN_SETACTIVE && p.codes.size() > 1) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(a.applyFlags.size(), 2u);
    EXPECT_EQ(b.applyFlags.size(), 1u);  // the first round stopped at A
    EXPECT_EQ(count(a, PSN_SETACTIVE), 2);
}

TEST_F(Sheet, CancelAsksTheCurrentPageThenResetsEveryCreatedPage) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    int asked = 0;
    a.onNotify = [&](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        // The first question comes from the Cancel button and is refused. The WM_CLOSE posted here
        // asks a second time, and then the slot stays 0, which lets the sheet go.
        if (code == PSN_QUERYCANCEL && ++asked == 1) {
            // Refuse once, then let it go.
            SetWindowLongPtrA(p.window, DWLP_MSGRESULT, TRUE);
            PostMessageA(GetParent(p.window), WM_CLOSE, 0, 0);
        }
    };
    a.handled[PSN_QUERYCANCEL] = true;
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(a.resetFlags, (std::vector<LPARAM>{TRUE}));  // ended by closing the window
    // B was not created, so it is not reset either.
    EXPECT_TRUE(b.codes.empty());
}

TEST_F(Sheet, CommandsTheSheetDoesNotOwnGoToTheCurrentPage) {
    add(a, "IDD_PAGE_A");
    a.onNotify = [](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        HWND sheet = GetParent(p.window);
        // Posted: it arrives once A is the current page.
        PostMessageA(sheet, WM_COMMAND, MAKEWPARAM(43, 0), 0);
        // Queued behind the command, so the page gets the command before the sheet closes.
        PostMessageA(sheet, WM_CLOSE, 0, 0);
    };
    run(0);
    EXPECT_EQ(a.commands, (std::vector<WORD>{43}));
}

// The first PSN_KILLACTIVE leaves TRUE in the slot and A stays. For the second, the handler
// returns TRUE and writes nothing. If the old TRUE were still there, A would stay again, B would
// not be activated to post WM_CLOSE, and run() would not return.
TEST_F(Sheet, TheResultSlotIsClearedBeforeEachNotification) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    int kills = 0;
    a.onNotify = [&](PageObject& p, UINT code) {
        HWND sheet = GetParent(p.window);
        if (code == PSN_SETACTIVE) PostMessageA(sheet, PSM_SETCURSEL, 1, 0);
        if (code == PSN_KILLACTIVE && ++kills == 1) {
            SetWindowLongPtrA(p.window, DWLP_MSGRESULT, TRUE);  // stay, once
            // Repeats the request that was just refused, so that the second question is asked.
            PostMessageA(sheet, PSM_SETCURSEL, 1, 0);
        }
    };
    // Second time the handler answers TRUE without touching the slot: 0 = go.
    a.handled[PSN_KILLACTIVE] = true;
    b.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), WM_CLOSE, 0, 0);
    };
    run(0);
    EXPECT_EQ(kills, 2);
    EXPECT_EQ(count(b, PSN_SETACTIVE), 1);
}

TEST_F(Sheet, ChoosingATabAsksTheCurrentPageToLetGo) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    // run() blocks the test's own thread, so the user's part is played from a second one that
    // waits for the window to appear.
    std::thread user([] {
        HWND sheet = waitForWindow("#32770", "ＯＲＶＡ");
        ASSERT_NE(sheet, nullptr);
        HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        selectTab(tab, 1);
        PostMessageA(sheet, WM_CLOSE, 0, 0);
    });
    run(0);
    // A std::thread must be joined before it is destroyed, or the program terminates.
    user.join();
    EXPECT_EQ(count(a, PSN_KILLACTIVE), 1);
    EXPECT_EQ(count(b, PSN_SETACTIVE), 1);
}

TEST_F(Sheet, ASecondRunOnHandlesTheFirstRunDestroyedIsRefused) {
    add(a, "IDD_PAGE_A");
    a.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run(0), 0);
    // Emptied so that a notification sent during the second run would show up below.
    a.codes.clear();
    EXPECT_EQ(run(0), -1);
    EXPECT_TRUE(a.codes.empty());
    // Leaves TearDown nothing to destroy.
    handles.clear();  // all destroyed by the first run
}

TEST_F(Sheet, ARunWithAMissingPageTemplateFails) {
    add(a, "IDD_NOT_THERE");
    // The page is described without trouble to the test; the missing template shows in the result
    // of the run.
    EXPECT_EQ(run(0), -1);
}

TEST_F(Sheet, AnExceptionFromAPageLeavesPropertySheetAndTheSheetWindow) {
    add(a, "IDD_PAGE_A");
    a.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(p.window, WM_NOTIFY, 0, 0);
    };
    HWND owner = makeRecorder();
    header = PROPSHEETHEADERA{};
    a.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_OK, 0);
        if (code == PSN_APPLY) throw std::runtime_error("page failed");
    };
    // The header is filled in here because run() has no way to pass an owner window, and the
    // owner's state is part of what is checked.
    header.dwSize = 52;
    header.hwndParent = owner;
    header.nPages = 1;
    header.phpage = handles.data();
    // The exception starts in the page's dialog procedure and has to pass through the sheet's
    // message handling and modal loop to reach the caller.
    EXPECT_THROW(PropertySheetA(&header), std::runtime_error);
    handles.clear();
    // A modal sheet disables its owner while it is up, so leaving by an exception must enable it
    // again as a normal end does.
    EXPECT_TRUE(IsWindowEnabled(owner));
    // A null title matches any caption, so this finds a leftover sheet whatever it was called.
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
}

TEST_F(Sheet, AnotherThreadCanDriveTheSheetWithOrdinaryMessages) {
    add(a, "IDD_PAGE_A");
    std::thread driver([] {
        HWND sheet = waitForWindow("#32770", "ＯＲＶＡのプロパティ");
        ASSERT_NE(sheet, nullptr);
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_NE(page, nullptr);
        // Sent across threads: it returns after the sheet's thread has handled the command, so the
        // page has recorded it before OK is even posted.
        SendMessageA(sheet, WM_COMMAND, MAKEWPARAM(43, 0), 0);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(run(PSH_PROPTITLE), 1);
    driver.join();
    EXPECT_EQ(a.commands, (std::vector<WORD>{43}));
    EXPECT_EQ(a.applyFlags, (std::vector<LPARAM>{TRUE}));
}

// ---- wizards ----

TEST_F(Sheet, WizardNextMovesOnUnlessWizNextAnswersMinusOne) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    int nexts = 0;
    a.onNotify = [&](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        // The first Next is answered with -1 and pressed again; the second leaves the slot at 0
        // and the wizard moves to B.
        if (code == PSN_WIZNEXT && ++nexts == 1) {
            SetWindowLongPtrA(p.window, DWLP_MSGRESULT, -1);  // stay on A once
            PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        }
    };
    a.handled[PSN_WIZNEXT] = true;
    b.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    };
    EXPECT_EQ(run(PSH_WIZARD), 1);
    EXPECT_EQ(nexts, 2);
    EXPECT_EQ(count(b, PSN_WIZFINISH), 1);
    // The page is asked to let go on both presses, including the one that PSN_WIZNEXT then holds
    // back.
    EXPECT_EQ(count(a, PSN_KILLACTIVE), 2);
}

// Going forward from A, B declines and C is shown; going back from C, B declines again and A is
// shown, where Cancel ends the wizard with 0.
TEST_F(Sheet, APageAnsweringMinusOneToSetActiveIsSkippedInTheDirectionOfTravel) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    add(c, "IDD_PAGE_C");
    // pageProc puts -1 into the slot and returns TRUE each time B is asked, so B declines in both
    // directions.
    b.results[PSN_SETACTIVE] = -1;
    a.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE && p.codes.size() == 1) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        if (code == PSN_SETACTIVE && p.codes.size() > 1) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    c.onNotify = [](PageObject& p, UINT code) {
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_BACK, 0);
    };
    EXPECT_EQ(run(PSH_WIZARD), 0);
    EXPECT_EQ(count(b, PSN_SETACTIVE), 2);  // asked going forward and going back
    EXPECT_EQ(count(c, PSN_WIZBACK), 1);
    EXPECT_EQ(count(a, PSN_SETACTIVE), 2);
}

TEST_F(Sheet, WizardButtonsFollowPostedSetWizButtonsAndPressButtonStillWorks) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    DWORD seen = 0;
    bool nextEnabled = true, finishVisible = false;
    a.onNotify = [&](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        HWND sheet = GetParent(p.window);
        // No flags at all: neither Back, Next nor Finish stays enabled.
        PostMessageA(sheet, PSM_SETWIZBUTTONS, 0, 0);
    };
    // Another thread sees the buttons once the posted request has been
    // handled, then presses the disabled Next as the install page does.
    std::thread driver([&] {
        HWND sheet = waitForWindow("#32770", "ＯＲＶＡ");
        ASSERT_NE(sheet, nullptr);
        // Waits for the posted request to take effect. The number of tries is bounded, so a wizard
        // that ignores it gives a failed check on seen and not an endless loop.
        for (int i = 0; i < 1000 && wizardButtons(sheet) != 0; ++i) std::this_thread::yield();
        seen = wizardButtons(sheet);
        nextEnabled = IsWindowEnabled(GetDlgItem(sheet, IDC_PS_NEXT));
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    });
    b.onNotify = [&](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        HWND sheet = GetParent(p.window);
        SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
        // Finish takes the place of Next, so one must be visible while the other is hidden. The
        // buttons were set with SendMessageA and are already up to date here.
        finishVisible = IsWindowVisible(GetDlgItem(sheet, IDC_PS_FINISH)) && !IsWindowVisible(GetDlgItem(sheet, IDC_PS_NEXT));
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    };
    EXPECT_EQ(run(PSH_WIZARD), 1);
    // Besides ending the thread, the join makes seen and nextEnabled, which the driver wrote,
    // ready to be read here.
    driver.join();
    EXPECT_EQ(seen, 0u);
    EXPECT_FALSE(nextEnabled);
    EXPECT_TRUE(finishVisible);
    EXPECT_EQ(count(b, PSN_WIZFINISH), 1);
}

// Enter presses the button that stands at the wizard's right: Next, and
// on the last page Finish (Next is hidden there, and disabled).
TEST_F(Sheet, EnterPressesNextThenFinishOnTheLastPage) {
    add(a, "IDD_PAGE_A");
    add(b, "IDD_PAGE_B");
    const auto enterOn = [](PageObject& page, DWORD buttons) {
        // Takes buttons by value, since the handler runs long after enterOn has returned.
        page.onNotify = [buttons](PageObject& p, UINT code) {
            if (code != PSN_SETACTIVE) return;
            SendMessageA(GetParent(p.window), PSM_SETWIZBUTTONS, 0, buttons);
            // Goes through the input queue as a key aimed at the page, so the sheet's own loop has
            // to turn Enter into a button press.
            win32::user::postInput(0, inputOf(p.window, WM_KEYDOWN, VK_RETURN));
        };
    };
    enterOn(a, PSWIZB_NEXT);
    enterOn(b, PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_EQ(run(PSH_WIZARD), 1);
    EXPECT_EQ(count(a, PSN_WIZNEXT), 1);
    EXPECT_EQ(count(b, PSN_WIZFINISH), 1);
}

TEST_F(Sheet, WizFinishAnsweringNonZeroKeepsTheWizardOpen) {
    add(a, "IDD_PAGE_A");
    int finishes = 0;
    a.onNotify = [&](PageObject& p, UINT code) {
        HWND sheet = GetParent(p.window);
        if (code == PSN_SETACTIVE) PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        // The first Finish is refused with TRUE and pressed again. The second leaves the cleared
        // slot at 0, so the wizard ends with 1.
        if (code == PSN_WIZFINISH && ++finishes == 1) {
            SetWindowLongPtrA(p.window, DWLP_MSGRESULT, TRUE);
            PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        }
    };
    a.handled[PSN_WIZFINISH] = true;
    EXPECT_EQ(run(PSH_WIZARD), 1);
    EXPECT_EQ(finishes, 2);
}

TEST_F(Sheet, AWizardCaptionGetsNoPropertiesWord) {
    add(a, "IDD_PAGE_A");
    std::string caption;
    a.onNotify = [&](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        caption = windowText(GetParent(p.window));
        PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    // PSH_PROPTITLE is passed on purpose: on a tabbed sheet it would add the word, on a wizard it
    // has no effect.
    run(PSH_WIZARD | PSH_PROPTITLE);
    EXPECT_EQ(caption, "ＯＲＶＡ");
}

TEST_F(Sheet, AWizardsPagesLieInsideItsFrameAndTheirOwnTitlesAreItsCaption) {
    add(a, "IDD_PAGE_A", "はじめに");
    add(b, "IDD_PAGE_B");
    std::vector<std::string> titles;
    RECT page{}, frame{}, line{}, sheetArea{};
    // The caption is read while each page is the current one: when it is
    // left (Next, Cancel).
    auto title = [&](HWND sheet) {
        std::string t;
        // When wizardPageTitle answers false the page has no title of its own, and a marker is
        // stored so that the list still has one entry per page.
        titles.push_back(win32::user::wizardPageTitle(sheet, t) ? t : "(the sheet's)");
    };
    a.onNotify = [&](PageObject& p, UINT code) {
        HWND sheet = GetParent(p.window);
        // Must stand before the PSN_SETACTIVE check, which returns for other codes.
        if (code == PSN_KILLACTIVE) title(sheet);
        if (code != PSN_SETACTIVE) return;
        GetWindowRect(sheet, &sheetArea);
        GetWindowRect(p.window, &page);
        // A client rectangle starts at 0, so frame.right is the width of the client area. The
        // other three rectangles are in screen coordinates.
        GetClientRect(sheet, &frame);
        GetWindowRect(GetDlgItem(sheet, 0x3026), &line);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    };
    b.onNotify = [&](PageObject& p, UINT code) {
        // B is left through Cancel, so its caption is read when the sheet asks about cancelling.
        if (code == PSN_QUERYCANCEL) title(GetParent(p.window));
        if (code == PSN_SETACTIVE) PostMessageA(GetParent(p.window), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    run(PSH_WIZARD);
    // A page with a title of its own shows it as the caption; one without
    // leaves the sheet's. The window text stays the sheet's.
    EXPECT_EQ(titles, (std::vector<std::string>{"はじめに", "(the sheet's)"}));
    // A margin all round the page, the etched line between it and the
    // buttons across the whole frame.
    EXPECT_GT(page.left, sheetArea.left);
    EXPECT_GT(page.top, sheetArea.top);
    // Subtracting sheetArea.left turns the page's right edge from a screen position into a
    // distance from the window's left edge before it is compared with a width.
    EXPECT_LT(page.right - sheetArea.left, frame.right);
    EXPECT_GT(line.top, page.bottom);
    EXPECT_EQ(line.right - line.left, frame.right);
}

}  // namespace

namespace {

// The procedures below have no PageObject to write to, so they report through these globals.
INT_PTR nestedResult = 0;
bool sheetDisabled = false;
// The page's procedure from before the subclassing; openingPageProc passes on to it what it does
// not handle.
WNDPROC pageOriginal = nullptr;

HWND nestedSheet = nullptr;

// Remembers the sheet given as the dialog's parameter and, on OK, notes whether the sheet is
// disabled before it ends the dialog with 12.
INT_PTR CALLBACK nestedDialogProc(HWND dialog, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG) nestedSheet = reinterpret_cast<HWND>(l);
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
        // Read before EndDialog, because ending a modal dialog enables its owner again.
        sheetDisabled = !IsWindowEnabled(nestedSheet);
        EndDialog(dialog, 12);
        return TRUE;
    }
    return FALSE;
}

// The page opens its dialog on WM_APP, while the sheet runs its loop.
LRESULT CALLBACK openingPageProc(HWND page, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) {
        HWND sheet = GetParent(page);
        // Runs a second message loop inside the page's procedure and returns after EndDialog. The
        // owner given is the page, a child window, so it is the sheet above it that gets disabled.
        nestedResult = DialogBoxParamA(nullptr, "IDD_TEST", page, nestedDialogProc, reinterpret_cast<LPARAM>(sheet));
        return 0;
    }
    return CallWindowProcA(pageOriginal, page, m, w, l);
}

TEST_F(Sheet, APageRunsANestedModalDialogThatAnotherThreadEnds) {
    add(a, "IDD_PAGE_A");
    // Globals outlast a test, so they are reset before use.
    nestedResult = 0;
    sheetDisabled = false;
    a.onNotify = [](PageObject& p, UINT code) {
        if (code != PSN_SETACTIVE) return;
        pageOriginal = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(p.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(openingPageProc)));
        // Posted so that the dialog opens after the activation is finished, and not from inside
        // the notification.
        PostMessageA(p.window, WM_APP, 0, 0);
    };
    std::thread user([] {
        HWND dialog = waitForWindow("#32770", "テスト");
        ASSERT_NE(dialog, nullptr);
        // Sent to the dialog while the sheet's thread is in the nested loop. It returns once the
        // dialog procedure has handled OK; after that the sheet itself can be closed.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        HWND sheet = waitForWindow("#32770", "ＯＲＶＡ");
        ASSERT_NE(sheet, nullptr);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(run(0), 1);
    user.join();
    EXPECT_EQ(nestedResult, 12);
    EXPECT_TRUE(sheetDisabled);
    EXPECT_EQ(a.applyFlags, (std::vector<LPARAM>{TRUE}));
}

}  // namespace
