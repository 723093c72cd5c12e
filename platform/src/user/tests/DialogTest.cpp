// Dialogs from the template table: creation, WM_INITDIALOG, the dialog
// procedure's answers, the modal loop and EndDialog.
#include <stdexcept>

#include "TestWindows.h"

using namespace testwin;

namespace {

using DialogTest = Clean;

// Drives dialogs through one shared dialog procedure and checks what it was sent and what the
// dialog functions answer. Each test reads and steers that procedure through a DialogRecord owned
// by its fixture: the procedure logs every message there, keeps the WM_INITDIALOG parameter and
// passes the message to the test's handler, if one is set. The fixture publishes the record
// through a file-wide pointer before the test body runs and withdraws it after the base teardown.
// A test may set, replace or clear the handler at any time, but messages sent during creation only
// reach a handler set before the create call.
struct DialogRecord {
    std::vector<UINT> messages;
    LPARAM initParam = 0;
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler;
};

// A dialog procedure is a plain callback with no room for a test object, so it finds the active
// record here. Null means that no test is running.
DialogRecord* current = nullptr;

// The message is logged before the handler runs, so it stays in the record even when the handler
// throws. With no record or no handler the answer is FALSE, "not handled", which leaves the
// message to the dialog manager.
INT_PTR CALLBACK recordingDialogProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (!current) return FALSE;
    current->messages.push_back(m);
    if (m == WM_INITDIALOG) current->initParam = l;
    return current->handler ? current->handler(hwnd, m, w, l) : FALSE;
}

struct Recorded : DialogTest {
    DialogRecord record;
    void SetUp() override {
        DialogTest::SetUp();
        current = &record;
    }
    // The base teardown goes first, while the pointer is still set, so messages sent during it are
    // still recorded. Clearing the pointer afterwards keeps a late call from reaching a destroyed
    // record.
    void TearDown() override {
        DialogTest::TearDown();
        current = nullptr;
    }
};

TEST_F(Recorded, DialogBoxParamWithAnUnknownTemplateAnswersMinusOne) {
    // No window is created, so the procedure is never called and the list of messages stays empty.
    // The last error has to be read straight after this call, before another call can change it.
    EXPECT_EQ(DialogBoxParamA(nullptr, "IDD_NONE", nullptr, recordingDialogProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_TRUE(record.messages.empty());
}

TEST_F(Recorded, WmSetFontReachesTheProcedureBeforeWmInitDialogWhichCarriesTheParameter) {
    record.handler = [](HWND hwnd, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // Ending the dialog from WM_INITDIALOG is allowed: DialogBoxParamA still returns the value
        // given to EndDialog, here 77.
        if (m == WM_INITDIALOG) EndDialog(hwnd, 77);
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 1234), 77);
    auto setFont = std::find(record.messages.begin(), record.messages.end(), static_cast<UINT>(WM_SETFONT));
    auto init = std::find(record.messages.begin(), record.messages.end(), static_cast<UINT>(WM_INITDIALOG));
    // Both must be found before their order is compared. A missing WM_INITDIALOG would leave init
    // at end(), and the "less than" check would then pass for no reason.
    ASSERT_NE(setFont, record.messages.end());
    ASSERT_NE(init, record.messages.end());
    EXPECT_LT(setFont, init);
    EXPECT_EQ(record.initParam, 1234);
}

TEST_F(Recorded, TemplatesAreFoundByNameIgnoringCaseByIdAndByHashId) {
    // Three ways to name a template: text in another case, an integer id packed into the pointer,
    // and the same id written as "#200".
    HWND a = CreateDialogParamA(nullptr, "idd_test", nullptr, recordingDialogProc, 0);
    HWND b = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(200), nullptr, recordingDialogProc, 0);
    HWND c = CreateDialogParamA(nullptr, "#200", nullptr, recordingDialogProc, 0);
    ASSERT_TRUE(a && b && c);
    char caption[32];
    GetWindowTextA(a, caption, sizeof caption);
    EXPECT_STREQ(caption, "テスト");
    EXPECT_EQ(win32::testing::className(b), "#32770");
    // Dialog units: 7 pixels per 4 across, 12 per 8 down.
    RECT r;
    GetClientRect(a, &r);
    // Worked back with those factors, the client area is 100 by 50 units: 100 * 7 / 4 = 175 and 50
    // * 12 / 8 = 75.
    EXPECT_EQ(r.right, 175);
    EXPECT_EQ(r.bottom, 75);
    GetClientRect(b, &r);
    // 80 by 40 units: 80 * 7 / 4 = 140 and 40 * 12 / 8 = 60. The size differs from the first
    // dialog's, which shows that the id picked another template.
    EXPECT_EQ(r.right, 140);
    EXPECT_EQ(r.bottom, 60);
}

TEST_F(Recorded, TheModalLoopRunsUntilEndDialogAndDisablesTheOwnerMeanwhile) {
    HWND owner = makeRecorder();
    // Starts as true, so the check below fails if the WM_USER branch never runs.
    bool ownerEnabledInside = true;
    record.handler = [&](HWND hwnd, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // Posted, not handled on the spot: the message is only fetched once the modal loop runs,
        // so the owner's state is sampled inside the loop.
        if (m == WM_INITDIALOG) PostMessageA(hwnd, WM_USER, 0, 0);
        if (m == WM_USER) {
            ownerEnabledInside = IsWindowEnabled(owner) != FALSE;
            EndDialog(hwnd, IDOK);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, "IDD_TEST", owner, recordingDialogProc, 0), IDOK);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);  // destroyed at the end
}

TEST_F(Recorded, AHandlerAnsweringFalseLetsTheDialogManagerTurnWmCloseIntoCancel) {
    // The handler leaves WM_CLOSE unhandled and only reacts to the IDCANCEL command made from it.
    // The result 55, not IDCANCEL (2), shows that the dialog ended through this branch.
    record.handler = [](HWND hwnd, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) PostMessageA(hwnd, WM_CLOSE, 0, 0);
        if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
            EndDialog(hwnd, 55);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0), 55);
}

TEST_F(Recorded, AHandledMessageAnswersDwlpMsgResultExceptTheDirectAnswers) {
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    // Set after creation, so the messages of the creation itself were all answered FALSE.
    record.handler = [](HWND hwnd, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_NOTIFY) {
            // The TRUE returned below only says "handled"; the sender gets the value stored here,
            // so SendMessageA answers -1 and not 1.
            SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, -1);
            return TRUE;
        }
        // One of the messages whose answer is the procedure's return value itself, with
        // DWLP_MSGRESULT left out of it.
        if (m == WM_CTLCOLORSTATIC) return 0x5555;
        return FALSE;
    };
    NMHDR hdr{};
    EXPECT_EQ(SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), -1);
    EXPECT_EQ(SendMessageA(dialog, WM_CTLCOLORSTATIC, 0, 0), 0x5555);
    // Not handled: the dialog manager's own answer.
    record.handler = nullptr;
    EXPECT_EQ(SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 0);
    // The id is in the low word; the high word carries the DC_HASDEFID flag, so it is masked off
    // before comparing.
    EXPECT_EQ(LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), IDOK);
}

TEST_F(Recorded, EachMessageStartsWithAnEmptyMsgResult) {
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    NMHDR hdr{};
    hdr.code = 1;
    record.handler = [](HWND hwnd, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m != WM_NOTIFY) return FALSE;
        // Only the first notification sets an answer; both are handled.
        if (reinterpret_cast<NMHDR*>(l)->code == 1) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0x20);
        return TRUE;
    };
    EXPECT_EQ(SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 0x20);
    hdr.code = 2;
    // The second notification is handled without an answer being set, so it must give 0. A 0x20
    // here would be left over from the message before.
    EXPECT_EQ(SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 0);
    DestroyWindow(dialog);
}

TEST_F(Recorded, WmQuitEndsTheModalLoopAndIsPostedAgainForTheOuterLoop) {
    record.handler = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // The handler never calls EndDialog, so only WM_QUIT can end this modal loop.
        if (m == WM_INITDIALOG) PostQuitMessage(9);
        return FALSE;
    };
    DialogBoxParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    MSG msg;
    // The quit message must still be in the queue after the dialog has returned, with the exit
    // code 9 in wParam. PM_REMOVE also takes it out, so it does not linger.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(Recorded, AnExceptionInTheDialogLeavesTheModalLoopAndTheOwnerEnabled) {
    HWND owner = makeRecorder();
    record.handler = [](HWND hwnd, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // Posting makes the exception start in a message dispatched by the modal loop, not during
        // the dialog's creation.
        if (m == WM_INITDIALOG) PostMessageA(hwnd, WM_USER, 0, 0);
        if (m == WM_USER) throw std::runtime_error("dialog failed");
        return FALSE;
    };
    // The exception must pass through DialogBoxParamA to the caller, with the cleanup done on the
    // way: the owner is enabled again and the dialog window is gone.
    EXPECT_THROW(DialogBoxParamA(nullptr, "IDD_TEST", owner, recordingDialogProc, 0), std::runtime_error);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
}

TEST_F(Recorded, ReturnAndEscapeBecomeTheDefaultButtonAndCancelCommands) {
    std::vector<WORD> commands;
    record.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND) commands.push_back(LOWORD(w));
        return FALSE;
    };
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    HWND edit = makeControl("EDIT", dialog, 10, WS_TABSTOP);
    // Built by hand and given straight to IsDialogMessageA, without passing through the queue. The
    // same MSG is reused below with another key.
    MSG msg{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
    msg.wParam = VK_ESCAPE;
    EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
    SendMessageA(dialog, DM_SETDEFID, 33, 0);
    msg.wParam = VK_RETURN;
    IsDialogMessageA(dialog, &msg);
    // EN_* notifications from the edit box also arrive as commands.
    std::vector<WORD> ids;
    for (WORD c : commands)
        if (c != 10) ids.push_back(c);
    EXPECT_EQ(ids, (std::vector<WORD>{IDOK, IDCANCEL, 33}));
    // This window is neither the dialog nor a child of it, so the key is not taken and the caller
    // would have to dispatch it.
    MSG other{makeRecorder(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessageA(dialog, &other));
}

// Enter goes to a control that asks for it (WM_GETDLGCODE with the key's
// message: a box of lines with ES_WANTRETURN), presses a push button that
// has the keyboard, and otherwise presses the dialog's default.
TEST_F(Recorded, ReturnGoesToTheControlThatAsksForItOrPressesTheFocusedButton) {
    std::vector<WORD> commands;
    record.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        // BN_CLICKED is 0, so the default's command, which comes with a high word of 0, passes as
        // well, while the edit boxes' EN_* notifications are dropped.
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) commands.push_back(LOWORD(w));
        return FALSE;
    };
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    HWND lines = makeControl("EDIT", dialog, 10, WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, "a");
    HWND plainLines = makeControl("EDIT", dialog, 11, WS_TABSTOP | ES_MULTILINE, "b");
    HWND button = makeControl("BUTTON", dialog, 12, WS_TABSTOP | BS_PUSHBUTTON, "追加");
    HWND disabled = makeControl("BUTTON", dialog, 13, WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, "削除");
    HWND check = makeControl("BUTTON", dialog, 14, WS_TABSTOP | BS_AUTOCHECKBOX, "有効");
    const auto enter = [&](HWND target) {
        MSG msg{target, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
        MSG typed;
        // Runs whatever the key left in the queue, such as a typed character, in the order of a
        // dialog's loop: the dialog manager first, then dispatch of what it did not take.
        while (PeekMessageA(&typed, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dialog, &typed)) DispatchMessageA(&typed);
    };
    // Puts the caret behind the "a", so the line break lands after it.
    SendMessageA(lines, EM_SETSEL, 1, 1);
    enter(lines);
    char text[16] = {};
    GetWindowTextA(lines, text, sizeof text);
    EXPECT_STREQ(text, "a\r\n") << "a box of lines that wants Enter breaks the line";
    enter(plainLines);
    enter(button);
    enter(disabled);
    enter(check);
    // In order: the first box keeps Enter and sends nothing, the plain box gives IDOK, the focused
    // button gives 12, and the disabled button and the check box both fall back to IDOK.
    EXPECT_EQ(commands, (std::vector<WORD>{IDOK, 12, IDOK, IDOK}));
}

TEST_F(Recorded, DialogItemHelpersAddressChildrenById) {
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    makeControl("EDIT", dialog, 11, 0);
    makeControl("BUTTON", dialog, 12, BS_AUTOCHECKBOX);
    EXPECT_TRUE(SetDlgItemInt(dialog, 11, static_cast<UINT>(-25), TRUE));
    char text[16];
    // The count leaves out the terminating null: "-25" is 3.
    EXPECT_EQ(GetDlgItemTextA(dialog, 11, text, sizeof text), 3u);
    EXPECT_STREQ(text, "-25");
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 11, &ok, TRUE)), -25);
    EXPECT_TRUE(ok);
    SetDlgItemTextA(dialog, 11, "12x");
    // The flag is still TRUE from the call before, so a FALSE afterwards was written by this one:
    // trailing text makes the whole number invalid.
    GetDlgItemInt(dialog, 11, &ok, TRUE);
    EXPECT_FALSE(ok);
    CheckDlgButton(dialog, 12, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(SendDlgItemMessageA(dialog, 12, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 99, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(GetDlgItemTextA(dialog, 99, text, sizeof text), 0u);
    // The buffer still held "-25", so a missing control must also empty the text, not merely
    // answer 0.
    EXPECT_STREQ(text, "");
}

TEST_F(Recorded, InitDialogAnsweringTrueFocusesTheFirstTabStop) {
    HWND edit = nullptr;
    record.handler = [&](HWND hwnd, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            // The label comes first but has no WS_TABSTOP, so the first child and the first tab
            // stop are different windows.
            makeControl("STATIC", hwnd, 1, 0, "label");
            edit = makeControl("EDIT", hwnd, 2, WS_TABSTOP);
            // TRUE asks the dialog manager to set the focus itself; FALSE would mean the handler
            // had already done so.
            return TRUE;
        }
        return FALSE;
    };
    CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    EXPECT_EQ(GetFocus(), edit);
}

// Alt and a letter: the key reaches the dialog as WM_SYSKEYDOWN, which
// TranslateMessage turns into WM_SYSCHAR, and the dialog manager presses
// the control whose text marks the letter ("適用(&A)"). A disabled control,
// a letter nobody marks and "&&" press nothing; a text that marks the
// letter gives the focus to the control after it.
TEST_F(Recorded, AltAndAMarkedLetterPressesItsControl) {
    std::vector<WORD> commands;
    record.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) commands.push_back(LOWORD(w));
        return FALSE;
    };
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    HWND edit = makeControl("EDIT", dialog, 10, WS_TABSTOP);
    makeControl("BUTTON", dialog, 11, BS_PUSHBUTTON | WS_TABSTOP, "適用(&A)");
    HWND check = makeControl("BUTTON", dialog, 12, BS_AUTOCHECKBOX | WS_TABSTOP, "表示(&V)");
    HWND off = makeControl("BUTTON", dialog, 13, BS_PUSHBUTTON | WS_TABSTOP, "削除(&D)");
    EnableWindow(off, FALSE);
    makeControl("BUTTON", dialog, 14, BS_PUSHBUTTON | WS_TABSTOP, "R&&D");
    makeControl("STATIC", dialog, 15, 0, "名前(&N)：");
    HWND name = makeControl("EDIT", dialog, 16, WS_TABSTOP, "abc");
    SetFocus(edit);

    // What a view queues for Alt+A, as the dialog's modal loop handles it.
    const auto altKey = [&](WPARAM letter) {
        // Bit 29 of lParam says that Alt is held down. The key goes to whatever has the focus at
        // that moment, which changes as the letters press controls.
        MSG down{GetFocus(), WM_SYSKEYDOWN, letter, LPARAM{1} << 29, 0, {}};
        EXPECT_TRUE(IsDialogMessageA(dialog, &down));
        MSG typed;
        while (PeekMessageA(&typed, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dialog, &typed)) DispatchMessageA(&typed);
    };
    altKey('A');
    altKey('V');
    altKey('D');  // disabled: nothing
    altKey('R');  // "&&" marks no letter
    EXPECT_EQ(commands, (std::vector<WORD>{11, 12}));
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Pressing by letter also moves the focus. The D and R that followed pressed nothing and left
    // it on the check box.
    EXPECT_EQ(GetFocus(), check);
    altKey('N');
    EXPECT_EQ(GetFocus(), name);
    // Preset to 9 so that the 0 expected for the start can only come from the control. The range 0
    // to 3 is all of "abc": reaching an edit box this way selects its text.
    DWORD start = 9, end = 9;
    SendMessageA(name, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    // An edit box never takes Alt and a letter as typing.
    char text[8] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(Recorded, NextDlgCtlMovesTheFocusAndSelectsAnEditsText) {
    HWND dialog = CreateDialogParamA(nullptr, "IDD_TEST", nullptr, recordingDialogProc, 0);
    HWND first = makeControl("EDIT", dialog, 10, WS_TABSTOP, "first");
    HWND second = makeControl("EDIT", dialog, 11, WS_TABSTOP, "second");
    SetFocus(first);
    // With TRUE in lParam, wParam is the handle of the control to focus; with FALSE, as below, it
    // is a direction, 0 for next and nonzero for previous.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(second), TRUE);
    EXPECT_EQ(GetFocus(), second);
    DWORD start = 9, end = 9;
    SendMessageA(second, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    // The focus is on the last tab stop, so "next" wraps round to the first; "previous" then wraps
    // back from the first to the last.
    SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);  // the next tab stop
    EXPECT_EQ(GetFocus(), first);
    SendMessageA(dialog, WM_NEXTDLGCTL, 1, FALSE);  // the previous one
    EXPECT_EQ(GetFocus(), second);
}

}  // namespace
