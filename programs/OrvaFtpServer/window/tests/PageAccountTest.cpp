// The Users page in a real sheet: its working copy, the four commands with
// their dialogs, the lock while the server runs, Apply into the shared
// account list (which keeps the fail counts sessions counted meanwhile),
// and the page as a view of accounts another editor changes while it is
// open (as the admin API does, from a thread of its own).
#include "../../administration/AccountOperations.h"
#include "../../records/CommandId.h"
#include "../DialogAccount.h"
#include "../EditConflict.h"
#include "../PageAccount.h"
#include "PageDriver.h"
#include "orva3/convert/HashSha256.h"

using namespace CommandId;
using namespace pagetest;

namespace {

const std::string ACCOUNT_DIALOG = programTitle + "　－ユーザ情報－";
const std::string PASSWORD_DIALOG = "Orva Ftp Server　－パスワード初期化－";

// The id stays unset, since the list assigns it on adding. The password follows the name, so bob's
// is "bob-pw", which later checks rely on. ${user} is plain text here and the list shows it
// unexpanded.
DataAccount account(const std::string& name, int status, const std::string& userDir = "/${user}")
{
    DataAccount made;
    made.setName(name);
    made.setStatus(status);
    made.setPassword(DialogAccount::encodePassword(name + "-pw"));
    made.setUserDir(userDir);
    made.setLoginDir("/in");
    made.setRemaker("備考 " + name);
    return made;
}

// Gives nothing but the directory. A change made with it leaves the account's other fields as they
// were; with a new name it also serves as the request for an added account.
AccountEdit moved(const std::string& name, const std::string& dir)
{
    AccountEdit edit;
    edit.name = name;
    edit.give("dir", dir);
    return edit;
}

// What the login checks: the password itself.
std::string digest(const std::string& password)
{
    return password;
}

// The page works on process-wide state: dataAccountList, isDirty and serverStateText. Tests set
// these up first, then call open(), then drive the controls. page is declared before sheet so that
// it outlives the sheet showing it. pageWindow and list mean something only after open().
struct PageAccountTest : RecordTest {
    PageAccount page;
    Sheet sheet;
    MessageBoxes boxes;
    HWND pageWindow = nullptr;
    HWND list = nullptr;

    // alice (1), bob (2, disabled), carol (3, status 2).
    void loadThree()
    {
        // add() writes the assigned id into this variable, giving 1, 2 and 3 in turn. Tests
        // compare against these numbers, so the order of the accounts matters.
        int id = 0;
        for (DataAccount each : {account("alice", 1), account("bob", 0), account("carol", 2)})
            dataAccountList.add(each, id);
    }

    void open()
    {
        // Opening again makes new windows, so both handles are fetched afresh each time. A test
        // that opens in a loop closes the sheet at the end of every pass.
        sheet.open({{&page, "ユーザ"}});
        pageWindow = page.getWindow();
        list = childById(pageWindow, ID_ACCOUNT_LIST);
        ASSERT_NE(nullptr, list);
    }

    void TearDown() override
    {
        // The sheet goes first, so that no page is still open over the shared records while the
        // base class tears down.
        sheet.close();
        RecordTest::TearDown();
    }

    HWND button(int id) { return childById(pageWindow, id); }

    // Opens a dialog through a page button (or anything posted).
    HWND dialogFrom(int buttonId, const std::string& caption)
    {
        // The button's handler stays inside the modal dialog until that closes. Waiting for the
        // click to return here would leave nobody to operate the dialog, so the click is only
        // queued and the window is then looked for by its caption.
        clickLater(button(buttonId));
        return waitForDialog(caption);
    }

    void fillAccount(HWND dialog, const std::string& name, const std::string& password)
    {
        setText(childById(dialog, ID_USER_BOX), name);
        // In change mode the dialog has no password box; the lookup gives null and the password is
        // skipped.
        if (HWND box = childById(dialog, ID_PASSWORD_BOX)) setText(box, password);
    }

    // Presses the dialog's button and waits until the page has finished.
    void finish(HWND dialog, int buttonId)
    {
        win32::testing::clickButton(childById(dialog, buttonId));
        // The window disappearing is not the end of the command: the page still has to take over
        // the result. Hence settle() after the wait, and only then may a test look at the rows or
        // isDirty.
        ASSERT_TRUE(waitGone(dialog));
        sheet.settle();
    }

    // The remark of the account of the row, changed in its dialog.
    void remarkThroughDialog(int row, const std::string& remark)
    {
        // row is a place in the list, not an account id: row 0 is alice, whose id is 1.
        selectRows(list, {row});
        HWND dialog = dialogFrom(ID_CHANGE, ACCOUNT_DIALOG);
        ASSERT_NE(nullptr, dialog);
        setText(childById(dialog, ID_REMARK_BOX), remark);
        finish(dialog, ID_OK);
    }

    // The row of the account, -1 when none shows it.
    int rowOf(const std::string& name)
    {
        for (int row = 0; row < rowCount(list); ++row)
            if (cell(list, row, 1) == name) return row;
        return -1;
    }

    // Fills in name and password only and leaves the other fields at what the dialog offers. The
    // account is then in the page's copy; the shared list gets it with sheet.apply().
    void addThroughDialog(const std::string& name, const std::string& password)
    {
        HWND dialog = dialogFrom(ID_ADD, ACCOUNT_DIALOG);
        ASSERT_NE(nullptr, dialog);
        fillAccount(dialog, name, password);
        finish(dialog, ID_OK);
    }
};

TEST_F(PageAccountTest, ListsTheAccountsOfTheSharedListInItsColumns)
{
    loadThree();
    open();
    ASSERT_EQ(3, rowCount(list));
    EXPECT_EQ((std::vector<std::string>{"1", "alice", "有効", "/${user}", "/in", "備考 alice"}), rowCells(list, 0, 6));
    // Status 1 reads 有効 and 0 reads 無効. Carol's 2 has no label, so her cell stays empty.
    EXPECT_EQ("無効", cell(list, 1, 2));
    EXPECT_EQ("", cell(list, 2, 2));
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(sheet.isApplyEnabled());
}

TEST_F(PageAccountTest, StatusColumnIsBlueWhenEnabledAndRedOtherwiseTheRestBlack)
{
    loadThree();
    open();
    // Blue is for status 1 alone. Bob's 0 and carol's 2 are both red, although carol's cell has no
    // text.
    EXPECT_EQ(RGB(0, 0, 255), paintedText(list, 0, 2));
    EXPECT_EQ(RGB(255, 0, 0), paintedText(list, 1, 2));
    EXPECT_EQ(RGB(255, 0, 0), paintedText(list, 2, 2));
    // Checked in bob's row, where the status cell is red, to show that the colour does not spread
    // to the neighbouring cells.
    for (int column : {0, 1, 3, 4, 5}) EXPECT_EQ(RGB(0, 0, 0), paintedText(list, 1, column));
}

TEST_F(PageAccountTest, AddOpensTheDialogEnabledAndAppendsTheNewAccountOnlyToTheCopyUntilApply)
{
    loadThree();
    open();
    HWND dialog = dialogFrom(ID_ADD, ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("有効", win32::testing::windowText(childById(dialog, ID_STATUS_COMBO)));
    fillAccount(dialog, "dave", "dave-secret");
    finish(dialog, ID_OK);

    ASSERT_EQ(4, rowCount(list));
    EXPECT_EQ("4", cell(list, 3, 0));
    EXPECT_EQ("dave", cell(list, 3, 1));
    EXPECT_EQ(1, isDirty);
    EXPECT_TRUE(sheet.isApplyEnabled());
    // The new row is so far in the page's copy only; sessions looking in the shared list would not
    // find dave.
    EXPECT_FALSE(dataAccountList.exists("dave"));

    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(0, isDirty);
    DataAccount stored = dataAccountList.findByName("dave");
    // The id shown in the row before Apply is the one stored.
    EXPECT_EQ(4, stored.getId());
    EXPECT_EQ(1, stored.getStatus());
    EXPECT_TRUE(dataAccountList.checkPassword("dave", digest("dave-secret")));
    EXPECT_FALSE(dataAccountList.checkPassword("dave", digest("wrong")));
    // A year of 0 is a date never set. A new account gets both its creation and its change date.
    EXPECT_NE(0, stored.getCreateDate().getYear());
    EXPECT_NE(0, stored.getChangeDate().getYear());
}

TEST_F(PageAccountTest, ADeletedHighestIdIsNeverHandedOutAgain)
{
    loadThree();
    open();
    boxes.answerWith(IDYES);
    // Row 2 is carol with id 3, the highest. The next account gets 4 although 3 is free again, so
    // an old id cannot come to mean a different account.
    selectRows(list, {2});
    win32::testing::clickButton(button(ID_DELETE));
    sheet.settle();
    ASSERT_EQ(2, rowCount(list));
    addThroughDialog("erin", "pw");
    ASSERT_EQ(3, rowCount(list));
    EXPECT_EQ("4", cell(list, 2, 0));
    EXPECT_EQ("erin", cell(list, 2, 1));
}

TEST_F(PageAccountTest, ChangeActsOnTheTopmostSelectedRowAndARenameKeepsIdAndPlace)
{
    loadThree();
    open();
    // Selected in the order 2, 1, yet the dialog opens bob in row 1: the place in the list
    // decides, not the order of selection.
    selectRows(list, {2, 1});
    HWND dialog = dialogFrom(ID_CHANGE, ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("bob", win32::testing::windowText(childById(dialog, ID_USER_BOX)));
    EXPECT_EQ(nullptr, childById(dialog, ID_PASSWORD_BOX));  // change mode: no password row
    setText(childById(dialog, ID_USER_BOX), "robert");
    finish(dialog, ID_OK);

    EXPECT_EQ((std::vector<std::string>{"2", "robert"}), rowCells(list, 1, 2));
    EXPECT_EQ("carol", cell(list, 2, 1));
    ASSERT_TRUE(sheet.apply());
    // Looked up by the old id: the rename altered account 2 in place instead of removing it and
    // adding another.
    DataAccount renamed = dataAccountList.findById(2);
    EXPECT_EQ("robert", renamed.getName());
    EXPECT_TRUE(dataAccountList.checkPassword("robert", digest("bob-pw")));  // password kept
    EXPECT_NE(0, renamed.getUpdateDate().getYear());
}

TEST_F(PageAccountTest, ADoubleClickChangesTheSelectedAccount)
{
    loadThree();
    open();
    selectRows(list, {0});
    // The double click runs the change, dialog included, before it returns.
    auto clicked = std::async(std::launch::async, [this] { win32::testing::doubleClickListItem(list, 0, 1); });
    HWND dialog = waitForDialog(ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("alice", win32::testing::windowText(childById(dialog, ID_USER_BOX)));
    finish(dialog, ID_CANCEL);
    // Waits for the thread that sent the double click, so that nothing is still using the list
    // when the sheet closes.
    clicked.get();
    EXPECT_EQ(0, isDirty);
}

// The list's keys: Enter opens the selected account as a double click
// does, Delete removes it after the question the 削除 button asks.
TEST_F(PageAccountTest, EnterOpensAndDeleteRemovesTheSelectedAccount)
{
    loadThree();
    open();
    selectRows(list, {1});
    // Sent straight to the list, the key returns only after the dialog it opens has closed, so it
    // needs a thread of its own like the double click above.
    auto pressed = std::async(std::launch::async, [this] { SendMessageA(list, WM_KEYDOWN, VK_RETURN, 0); });
    HWND dialog = waitForDialog(ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("bob", win32::testing::windowText(childById(dialog, ID_USER_BOX)));
    finish(dialog, ID_CANCEL);
    pressed.get();

    boxes.answerWith(IDNO);
    // No thread is needed here: the question is answered by boxes at once, so the call returns by
    // itself.
    SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(3, rowCount(list));
    boxes.answerWith(IDYES);
    SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(2, rowCount(list));
    EXPECT_EQ("carol", cell(list, 1, 1));
    const std::vector<ShownBox> asked = boxes.taken();
    // One question for each of the two presses, the one answered No included.
    ASSERT_EQ(2u, asked.size());
    for (const ShownBox& box : asked) EXPECT_EQ("本当に削除してもよろしいですか？", box.text);
    EXPECT_EQ(1, isDirty);

    // While the server runs the keys change nothing, as the buttons.
    serverStateText = SERVER_STATE_RUNNING;
    // The deletion took the selected row away. Without a new selection the keys would do nothing
    // anyway, and the lock would not be what is tested. The state changed while the page was open,
    // so it has to be looked at when a key is pressed.
    selectRows(list, {0});
    SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
    SendMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
    sheet.settle();
    EXPECT_EQ(2, rowCount(list));
    EXPECT_TRUE(boxes.taken().empty());
    EXPECT_EQ(nullptr, FindWindowA("#32770", ACCOUNT_DIALOG.c_str()));
}

TEST_F(PageAccountTest, CancelledDialogsAndANoToTheQuestionChangeNothing)
{
    loadThree();
    open();
    HWND dialog = dialogFrom(ID_ADD, ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    fillAccount(dialog, "dave", "pw");
    finish(dialog, ID_CANCEL);

    selectRows(list, {0});
    dialog = dialogFrom(ID_PASSWORD_RESET, PASSWORD_DIALOG);
    ASSERT_NE(nullptr, dialog);
    finish(dialog, ID_CANCEL);

    boxes.answerWith(IDNO);
    win32::testing::clickButton(button(ID_DELETE));
    sheet.settle();
    std::vector<ShownBox> asked = boxes.taken();
    // Exactly one box: neither of the two cancelled dialogs asked or reported anything.
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("本当に削除してもよろしいですか？", asked[0].text);
    EXPECT_EQ(programTitle + "　－ユーザ設定－", asked[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), asked[0].type);
    EXPECT_EQ(pageWindow, asked[0].owner);

    EXPECT_EQ(3, rowCount(list));
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(sheet.isApplyEnabled());
}

TEST_F(PageAccountTest, CommandsNeedingARowDoNothingWithoutOne)
{
    loadThree();
    open();
    // Clicked directly and not through dialogFrom, since no dialog is expected to open and hold up
    // the call.
    for (int id : {ID_CHANGE, ID_DELETE, ID_PASSWORD_RESET}) win32::testing::clickButton(button(id));
    sheet.settle();
    EXPECT_TRUE(boxes.taken().empty());
    EXPECT_EQ(nullptr, FindWindowA("#32770", ACCOUNT_DIALOG.c_str()));
    EXPECT_EQ(0, isDirty);
}

TEST_F(PageAccountTest, ResetPasswordSetsThePasswordAndUpdateDateOnly)
{
    loadThree();
    // A copy taken before the page opens, to compare the untouched fields with after Apply.
    DataAccount before = dataAccountList.findByName("alice");
    open();
    selectRows(list, {0});
    HWND dialog = dialogFrom(ID_PASSWORD_RESET, PASSWORD_DIALOG);
    ASSERT_NE(nullptr, dialog);
    setText(childById(dialog, ID_PASSWORD_BOX), "fresh pass");
    setText(childById(dialog, ID_CONFIRM_BOX), "fresh pass");
    finish(dialog, ID_OK);
    EXPECT_EQ(1, isDirty);

    ASSERT_TRUE(sheet.apply());
    DataAccount after = dataAccountList.findByName("alice");
    EXPECT_TRUE(dataAccountList.checkPassword("alice", digest("fresh pass")));
    // The update date is set by a reset, while the change date keeps its value; the two are
    // separate records.
    EXPECT_NE(0, after.getUpdateDate().getYear());
    EXPECT_EQ(before.getChangeDate().getYear(), after.getChangeDate().getYear());
    EXPECT_EQ(before.getUserDir(), after.getUserDir());
    EXPECT_EQ(before.getRemaker(), after.getRemaker());
    EXPECT_EQ(before.getStatus(), after.getStatus());
}

TEST_F(PageAccountTest, ANameDifferingOnlyInCaseIsASecondAccount)
{
    loadThree();
    open();
    // Neither the dialog nor Apply treats "Alice" as a duplicate of "alice": names are compared
    // with case.
    addThroughDialog("Alice", "pw");
    ASSERT_EQ(4, rowCount(list));
    ASSERT_TRUE(sheet.apply());
    EXPECT_TRUE(dataAccountList.exists("alice"));
    EXPECT_TRUE(dataAccountList.exists("Alice"));
}

TEST_F(PageAccountTest, ApplyRefusesWhatTheAdministrationRefusesAtTheListAndChangesNothing)
{
    // Names the dialog takes but no login command could carry whole, and
    // an account made anonymous by a rename (it would keep its password).
    struct Case {
        const char* what;
        // Takes the fixture as a parameter, because the table's lambdas capture nothing and still
        // need its helpers. said is only a fragment to look for in the message shown.
        std::function<void(PageAccountTest&)> edit;
        const char* said;
    };
    const Case cases[] = {
        {"a blank in the name", [](PageAccountTest& t) { t.addThroughDialog("da ve", "pw"); }, "blank"},
        {"a name past 64 bytes", [](PageAccountTest& t) { t.addThroughDialog(std::string(65, 'x'), "pw"); },
         "64 bytes"},
        {"a rename to anonymous",
         [](PageAccountTest& t) {
             selectRows(t.list, {0});
             HWND dialog = t.dialogFrom(ID_CHANGE, ACCOUNT_DIALOG);
             ASSERT_NE(nullptr, dialog);
             setText(childById(dialog, ID_USER_BOX), "anonymous");
             t.finish(dialog, ID_OK);
         },
         "anonymous"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Each case starts from the same three accounts, whatever the previous one left behind.
        dataAccountList.clear();
        loadThree();
        open();
        each.edit(*this);
        // Drops anything shown during the edit, so that the one box counted below comes from
        // Apply.
        boxes.taken();
        const std::string before = dataAccountList.toString();
        // The dialog accepted each edit; the refusal comes only here. For the long name that is 65
        // bytes against a limit of 64.
        EXPECT_FALSE(sheet.apply());
        const auto shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_NE(std::string::npos, shown[0].text.find(each.said)) << shown[0].text;
        EXPECT_EQ("ORVA FTPサーバ　エラー", shown[0].caption);
        // The whole list is compared as text, so even a partly applied edit would show.
        EXPECT_EQ(before, dataAccountList.toString());
        // The refused edit stays pending and Apply stays enabled, so the user can correct it and
        // try again.
        EXPECT_EQ(1, isDirty);
        EXPECT_TRUE(sheet.isApplyEnabled());
        sheet.close();
    }
}

TEST_F(PageAccountTest, WhileTheServerRunsButtonsAreLockedAndTheListOffersNothing)
{
    loadThree();
    // Set before open(), so the page finds the server running when it is built and disables its
    // buttons from the start.
    serverStateText = SERVER_STATE_RUNNING;
    open();
    for (int id : {ID_ADD, ID_CHANGE, ID_DELETE, ID_PASSWORD_RESET}) EXPECT_FALSE(IsWindowEnabled(button(id)));
    Menus menus;
    // Should a menu appear after all, it would choose Add and bring up the account dialog. The two
    // checks at the end would then catch the menu and the dialog separately.
    menus.choose(ID_ADD);
    win32::testing::rightClickListItem(list, 0, 0);
    win32::testing::doubleClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ(0, menus.count());
    EXPECT_EQ(nullptr, FindWindowA("#32770", ACCOUNT_DIALOG.c_str()));
}

TEST_F(PageAccountTest, TheRightClickMenuCarriesThePageCommands)
{
    loadThree();
    open();
    for (int id : {ID_ADD, ID_CHANGE, ID_DELETE, ID_PASSWORD_RESET}) EXPECT_TRUE(IsWindowEnabled(button(id)));
    Menus menus;
    // Row -1 hits no item. The menu is offered even there, since adding needs no row.
    win32::testing::rightClickListItem(list, -1, 0);  // an empty part of the list
    sheet.settle();
    ASSERT_EQ(1, menus.count());
    std::vector<std::pair<std::string, UINT>> offered;
    // Separators carry no text of interest and are noted as "-", which lets the whole menu be
    // compared by position.
    for (const auto& item : menus.last()) offered.emplace_back(item.separator ? "-" : item.text, item.id);
    EXPECT_EQ(pageWindow, menus.lastOwner());
    ASSERT_EQ(7u, offered.size());
    EXPECT_EQ((std::pair<std::string, UINT>{"追加(&A)", ID_ADD}), offered[0]);
    EXPECT_EQ((std::pair<std::string, UINT>{"変更(&M)", ID_CHANGE}), offered[1]);
    EXPECT_EQ((std::pair<std::string, UINT>{"削除(&D)", ID_DELETE}), offered[2]);
    EXPECT_EQ("-", offered[3].first);
    EXPECT_EQ((std::pair<std::string, UINT>{"パスワード初期化(&D)", ID_PASSWORD_RESET}), offered[4]);
    EXPECT_EQ("キャンセル", offered[6].first);

    // A chosen item reaches the page as its command.
    menus.choose(ID_ADD);
    win32::testing::rightClickListItem(list, 0, 0);
    HWND dialog = waitForDialog(ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    finish(dialog, ID_CANCEL);
}

TEST_F(PageAccountTest, ApplyWithoutChangesOfItsOwnKeepsWhatOthersChangedAndClearsDirty)
{
    loadThree();
    open();
    // Removed straight from the shared list, behind the page's back.
    dataAccountList.remove("carol");  // another's doing: the page is a view, Apply keeps it
    // Set by hand: the page has no edit of its own, and Apply must still clear the flag.
    isDirty = 1;
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(dataAccountList.exists("carol"));
    EXPECT_EQ(2, rowCount(list));
    // The highest id stays 3 although carol is gone, so the next account would get 4.
    EXPECT_EQ(3, dataAccountList.getMaxId());
    // With no change of its own to store, the page writes no account file.
    EXPECT_EQ("", fileText("dat/account.xml"));
}

TEST_F(PageAccountTest, ApplyKeepsFailCountsThatSessionsCountedMeanwhile)
{
    loadThree();
    open();
    // Refused logins counted by sessions after the page took its copy.
    dataAccountList.incrementFailCount("alice");
    dataAccountList.incrementFailCount("alice");
    dataAccountList.incrementFailCount("bob");
    selectRows(list, {0});
    HWND dialog = dialogFrom(ID_CHANGE, ACCOUNT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    setText(childById(dialog, ID_USER_BOX), "alicia");
    finish(dialog, ID_OK);
    boxes.answerWith(IDYES);
    selectRows(list, {1});
    win32::testing::clickButton(button(ID_DELETE));
    sheet.settle();

    ASSERT_TRUE(sheet.apply());
    // The count follows the account through its rename: Apply takes the two refused logins from
    // the shared list and not the older value in the page's copy. Bob's count does not bring him
    // back.
    EXPECT_EQ(2, dataAccountList.findByName("alicia").getFailCount());
    EXPECT_FALSE(dataAccountList.exists("bob"));
    EXPECT_EQ(0, dataAccountList.findByName("carol").getFailCount());
}

TEST_F(PageAccountTest, APageNeverShownLeavesTheSharedListAlone)
{
    loadThree();
    orva3::windows::PropertyPage first;
    // A property sheet creates a page's window when the page is first shown. Only the first one
    // is, so the account page has no window and never took a copy, and Apply must not write an
    // outdated one.
    sheet.open({{&first, "先"}, {&page, "ユーザ"}});
    dataAccountList.remove("carol");
    ASSERT_TRUE(sheet.apply());
    EXPECT_FALSE(dataAccountList.exists("carol"));
    EXPECT_EQ(nullptr, page.getWindow());
    // Closed here and not left to TearDown, because first is a local object and would be gone by
    // then.
    sheet.close();
}

}  // namespace

namespace {

TEST_F(PageAccountTest, AnotherEditorsAccountsShowAtOnceAndThePagesOwnChangesStayOverThem)
{
    loadThree();
    open();
    OtherEditor other;
    AccountEdit dave = moved("dave", "/dave");
    // The new account's password is supplied by a callable, separately from the edit.
    ASSERT_TRUE(AccountOperations::add(other, dave, [] { return std::string("dave-pw"); }).done());
    // The page follows changes by others with a delay, so the row is waited for. Row 3 is the
    // fourth place, after alice, bob and carol.
    EXPECT_TRUE(waitUntil([&] { return rowOf("dave") == 3; }));
    // What somebody else changed is already stored, so it gives the page nothing to apply.
    EXPECT_FALSE(sheet.isApplyEnabled());

    remarkThroughDialog(0, "mine");
    ASSERT_TRUE(AccountOperations::remove(other, "carol").done());
    // Four rows less carol make three. Her removal has to arrive without discarding the remark
    // still waiting in alice's row.
    EXPECT_TRUE(waitUntil([&] { return rowCount(list) == 3 && rowOf("carol") < 0; }));
    EXPECT_EQ("mine", cell(list, rowOf("alice"), 5));
    EXPECT_TRUE(sheet.isApplyEnabled());

    ASSERT_TRUE(sheet.apply());
    // No question is asked: the page changed alice, the other editor dave and carol, so no account
    // was changed on both sides.
    EXPECT_TRUE(boxes.taken().empty());
    EXPECT_EQ("mine", dataAccountList.findByName("alice").getRemaker());
    EXPECT_TRUE(dataAccountList.exists("dave"));
    EXPECT_FALSE(dataAccountList.exists("carol"));
    // The file holds the merged result, not the page's state from when it was opened.
    EXPECT_NE(std::string::npos, fileText("dat/account.xml").find("<name>dave</name>"));
    EXPECT_EQ(std::string::npos, fileText("dat/account.xml").find("<name>carol</name>"));
}

TEST_F(PageAccountTest, AnAccountBothChangedIsAskedAboutAtApplyYesOverwritesNoKeepsTheOthers)
{
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        dataAccountList.clear();
        loadThree();
        open();
        remarkThroughDialog(0, "mine");
        // The page now has edits to alice and bob, but the other editor touches alice alone. Only
        // she is in conflict, and the question must not name bob.
        remarkThroughDialog(1, "bob's, mine alone");
        OtherEditor other;
        ASSERT_TRUE(AccountOperations::change(other, moved("alice", "/theirs")).done());
        // Clears what was recorded so far, so that the count below covers Apply alone.
        boxes.taken();
        boxes.answerWith(answer);
        // Apply succeeds with either answer: No gives up the page's version of the disputed
        // account, not the whole edit.
        ASSERT_TRUE(sheet.apply());
        const auto shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(programTitle + EditConflict::CAPTION_SUFFIX, shown[0].caption);
        EXPECT_EQ(0u, shown[0].text.find(EditConflict::TEXT_START));
        EXPECT_NE(std::string::npos, shown[0].text.find("alice")) << shown[0].text;
        EXPECT_EQ(std::string::npos, shown[0].text.find("bob")) << shown[0].text;
        const DataAccount alice = dataAccountList.findByName("alice");
        // The choice is made for the account as a whole, not field by field. Yes stores the page's
        // remark and its old directory "/${user}", so "/theirs" is lost. No keeps "/theirs" along
        // with the original remark, although only the directory was changed there.
        EXPECT_EQ(answer == IDYES ? "mine" : "備考 alice", alice.getRemaker());
        EXPECT_EQ(answer == IDYES ? "/${user}" : "/theirs", alice.getUserDir());
        // The rest of the page's edit is applied either way.
        EXPECT_EQ("bob's, mine alone", dataAccountList.findByName("bob").getRemaker());
        // Afterwards the row shows what was stored, also when the other editor's version won.
        EXPECT_EQ(alice.getUserDir(), cell(list, 0, 3));
        EXPECT_FALSE(sheet.isApplyEnabled());
        sheet.close();
        // Puts the answer back to a plain OK, so that Yes or No does not carry over into the next
        // pass.
        boxes.answerWith(IDOK);
    }
}

}  // namespace
