// The Failure-rules page in a real sheet: rules added, changed, deleted and
// moved in the rows, the switch that locks editing, the lock while the
// server runs, Apply of the rows' order, maxId and isFailure, and the page
// as a view of rules another editor changes while it is open.
#include "../../administration/RuleOperations.h"
#include "../../records/CommandId.h"
#include "../EditConflict.h"
#include "../PageFailure.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

// Drives the page through real window messages and compares three places: the rows of the list,
// the globals behind it (dataFailureList, dataConfig, isDirty) and the sheet's Apply button. Each
// test fills the globals first and then calls open(), because the page takes its rows from them.
// Edits live in the rows until sheet.apply() carries them into the globals, so many checks come in
// pairs, before and after Apply. A rule dialog is modal, so it is opened through dialogFrom() and
// ended through finish(), which waits until the page has taken the result.
const std::string RULE_DIALOG = programTitle + "　－障害情報－";

// No id is set here: dataFailureList.add() gives it, so rules are numbered in the order they are
// added. The condition and response values are the ones the first test expects to find in the
// columns, with request type 7 shown as "それ以外" and response type 0 as "応答する".
DataFailure rule(const std::string& name, bool enabled)
{
    DataFailure made;
    made.setName(name);
    made.setEnable(enabled);
    made.setCondUserName("alice");
    made.setCondIpAddress("127.0.0.1");
    made.setRequestType(7);
    made.setMethod("SITE");
    made.setOption("x");
    made.setResponseType(0);
    made.setCode(502);
    made.setMessage("no\r\nway");
    return made;
}

// Keeps the list's own order, so that a comparison checks the order of the rules as well as which
// ones are there.
std::vector<int> ids(const DataFailureList& list)
{
    std::vector<int> all;
    for (const DataFailure& each : list.getList()) all.push_back(each.getId());
    return all;
}

// The sheet is given a pointer to page. Members are destroyed in reverse order, so page must stay
// declared before sheet to outlive it.
struct PageFailureTest : RecordTest {
    PageFailure page;
    Sheet sheet;
    MessageBoxes boxes;
    HWND pageWindow = nullptr;
    HWND list = nullptr;

    // first (1), second (2, not in force), third (3); the rules switched on.
    void loadThree()
    {
        // The ids 1, 2 and 3 come from this order on a list that is still empty, and the tests
        // name rules by them. Row n therefore starts out holding id n + 1.
        for (DataFailure each : {rule("first", true), rule("second", false), rule("third", true)})
            dataFailureList.add(each);
        dataConfig.setFailure(true);
    }

    // Call this after the globals are set, and before item(), click() or anything that uses list,
    // since both handles are null until then. It returns void because the ASSERT macros return
    // from the function they stand in.
    void open()
    {
        sheet.open({{&page, "障害条件"}});
        pageWindow = page.getWindow();
        list = childById(pageWindow, ID_FAILURE_LIST);
        ASSERT_NE(nullptr, list);
    }

    // The sheet goes first, so the page is no longer open when the base class does its own
    // cleaning up.
    void TearDown() override
    {
        sheet.close();
        RecordTest::TearDown();
    }

    HWND item(int id) { return childById(pageWindow, id); }

    // Reads the ids as the text of column 0, from the top row down. This is the order on the
    // screen, which differs from the order in dataFailureList until Apply.
    std::vector<std::string> idColumn()
    {
        std::vector<std::string> all;
        for (int row = 0; row < rowCount(list); ++row) all.push_back(cell(list, row, 0));
        return all;
    }

    // For buttons that need no rule dialog. The question asked by a delete needs its answer set
    // with boxes.answerWith() beforehand, as the click does not come back until the question is
    // settled.
    void click(int id)
    {
        win32::testing::clickButton(item(id));
        sheet.settle();
    }

    // The click is left to run apart from the test, because a modal dialog would hold a direct
    // click until it closes, and the test could then never fill it in. Callers check the result
    // for null before using it.
    HWND dialogFrom(int id)
    {
        clickLater(item(id));
        return waitForDialog(RULE_DIALOG);
    }

    // Waiting for the dialog to go is not enough: the page changes its rows after the dialog has
    // returned, so the sheet must settle before a test reads them.
    void finish(HWND dialog, int buttonId)
    {
        win32::testing::clickButton(childById(dialog, buttonId));
        ASSERT_TRUE(waitGone(dialog));
        sheet.settle();
    }
};

TEST_F(PageFailureTest, ShowsTheRulesTheSwitchAndColoursTheEnableColumn)
{
    loadThree();
    open();
    ASSERT_EQ(3, rowCount(list));
    EXPECT_EQ((std::vector<std::string>{"1", "有効", "first", "alice", "127.0.0.1", "それ以外", "SITE", "x", "応答する",
                                        "502", "no\r\nway"}),
              rowCells(list, 0, 11));
    EXPECT_EQ("無効", cell(list, 1, 1));
    EXPECT_EQ(BST_CHECKED, SendMessageA(item(ID_FAILURE_SWITCH), BM_GETCHECK, 0, 0));

    // Blue marks a rule in force and red one that is not. The black columns after it show that the
    // colour set for column 1 does not run on into the rest of the same row.
    EXPECT_EQ(RGB(0, 0, 255), paintedText(list, 0, 1));
    EXPECT_EQ(RGB(255, 0, 0), paintedText(list, 1, 1));
    for (int column : {0, 2, 5, 10}) EXPECT_EQ(RGB(0, 0, 0), paintedText(list, 1, column));
}

TEST_F(PageFailureTest, ANewRuleStartsNamedAndEnabledAndGoesToTheBottom)
{
    loadThree();
    open();
    HWND dialog = dialogFrom(ID_ADD);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("新しい障害", win32::testing::windowText(childById(dialog, ID_NAME_BOX)));
    EXPECT_EQ(BST_CHECKED, SendMessageA(childById(dialog, ID_ENABLE), BM_GETCHECK, 0, 0));
    EXPECT_EQ("接続", win32::testing::windowText(childById(dialog, ID_REQUEST_TYPE_COMBO)));
    EXPECT_EQ("応答する", win32::testing::windowText(childById(dialog, ID_RESPONSE_TYPE_COMBO)));
    EXPECT_EQ("0", win32::testing::windowText(childById(dialog, ID_CODE_COMBO)));
    // An answering rule needs a code of the reply table before OK.
    setText(childById(dialog, ID_CODE_COMBO), "421");
    finish(dialog, ID_OK);

    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), idColumn());
    // The new rule is row 3, the fourth. It is added without being selected, so a following Change
    // or Delete does not act on it by itself.
    EXPECT_EQ(0u, rowState(list, 3) & LVIS_SELECTED);
    EXPECT_EQ(1, isDirty);
    EXPECT_TRUE(sheet.isApplyEnabled());
    // The row with id 4 is already shown while the global list still holds three rules; only the
    // Apply below adds the fourth.
    EXPECT_EQ(3u, dataFailureList.getList().size());

    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(0, isDirty);
    // The id shown in the row before Apply is the one the rule keeps, so it can be found by 4
    // here.
    DataFailure added = dataFailureList.findById(4);
    EXPECT_EQ("新しい障害", added.getName());
    EXPECT_TRUE(added.isEnable());
    EXPECT_EQ(1, added.getCondTime());
    EXPECT_NE(0, added.getCreateDate().getYear());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ids(dataFailureList));
}

TEST_F(PageFailureTest, AfterDeletingTheHighestIdTheNextRuleStillGetsANewOne)
{
    loadThree();
    open();
    boxes.answerWith(IDYES);
    // Row 2 holds id 3, the highest one given so far.
    selectRows(list, {2});
    click(ID_DELETE);
    std::vector<ShownBox> asked = boxes.taken();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("本当に削除してもよろしいですか？", asked[0].text);
    EXPECT_EQ(programTitle + "　－ユーザ設定－", asked[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), asked[0].type);
    ASSERT_TRUE(sheet.apply());
    // The maximum stays 3 although the highest id left is 2. The next rule thus gets 3 + 1 = 4,
    // and the id of a deleted rule is not given out again.
    EXPECT_EQ(3, dataFailureList.getMaxId());

    HWND dialog = dialogFrom(ID_ADD);
    ASSERT_NE(nullptr, dialog);
    setText(childById(dialog, ID_CODE_COMBO), "421");
    finish(dialog, ID_OK);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "4"}), idColumn());
}

TEST_F(PageFailureTest, ANoToTheQuestionACancelledDialogAndNoSelectionChangeNothing)
{
    loadThree();
    open();
    // Nothing is selected yet, so each of these four buttons must come back without a dialog, a
    // question or a change.
    for (int id : {ID_CHANGE, ID_DELETE, ID_MOVE_UP, ID_MOVE_DOWN}) click(id);
    boxes.answerWith(IDNO);
    selectRows(list, {0});
    click(ID_DELETE);
    HWND dialog = dialogFrom(ID_CHANGE);
    ASSERT_NE(nullptr, dialog);
    setText(childById(dialog, ID_NAME_BOX), "renamed");
    finish(dialog, ID_CANCEL);
    // The single box is the question answered with No. A second one would mean that Delete had
    // also asked while no row was selected.
    EXPECT_EQ(1u, boxes.taken().size());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), idColumn());
    EXPECT_EQ("first", cell(list, 0, 2));
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(sheet.isApplyEnabled());
}

TEST_F(PageFailureTest, ChangeRewritesTheTopmostSelectedRow)
{
    loadThree();
    open();
    // Rows 1 and 2 are both selected, in reverse order, to show that the position in the list
    // decides and not the order of selecting: the dialog opens on row 1, "second".
    selectRows(list, {2, 1});
    HWND dialog = dialogFrom(ID_CHANGE);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("second", win32::testing::windowText(childById(dialog, ID_NAME_BOX)));
    setText(childById(dialog, ID_NAME_BOX), "second, changed");
    finish(dialog, ID_OK);
    EXPECT_EQ("second, changed", cell(list, 1, 2));
    EXPECT_EQ("third", cell(list, 2, 2));
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ("second, changed", dataFailureList.findById(2).getName());
    EXPECT_NE(0, dataFailureList.findById(2).getUpdateDate().getYear());
}

TEST_F(PageFailureTest, UpAndDownMoveTheRowsOnlyAndApplyTakesTheirOrder)
{
    loadThree();
    open();
    selectRows(list, {2, 0});  // the topmost selected row moves
    click(ID_MOVE_DOWN);
    // Row 0 (id 1) changes places with row 1 (id 2), so 1, 2, 3 becomes 2, 1, 3. Selection and
    // focus go along with the moved rule to row 1, so pressing the button again would move the
    // same rule.
    EXPECT_EQ((std::vector<std::string>{"2", "1", "3"}), idColumn());
    EXPECT_EQ(0u, rowState(list, 0) & (LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED), rowState(list, 1));
    EXPECT_NE(0u, rowState(list, 2) & LVIS_SELECTED);  // the other selection stays
    EXPECT_EQ(1, isDirty);

    // This replaces the earlier selection. Were row 1 still selected it would be the topmost and
    // move instead, giving 1, 2, 3; as it is, id 3 in row 2 goes up and the order becomes 2, 3, 1.
    selectRows(list, {2});
    click(ID_MOVE_UP);
    EXPECT_EQ((std::vector<std::string>{"2", "3", "1"}), idColumn());
    EXPECT_EQ("third", cell(list, 1, 2));

    ASSERT_TRUE(sheet.apply());
    // Only the order changes. Each rule keeps its id and its values, and the maximum id stays 3.
    EXPECT_EQ((std::vector<int>{2, 3, 1}), ids(dataFailureList));
    EXPECT_EQ("third", dataFailureList.findById(3).getName());
    EXPECT_EQ(3, dataFailureList.getMaxId());

    // The ends do not move, and leave isDirty as it was.
    selectRows(list, {0});
    click(ID_MOVE_UP);
    selectRows(list, {2});
    click(ID_MOVE_DOWN);
    EXPECT_EQ((std::vector<std::string>{"2", "3", "1"}), idColumn());
    EXPECT_EQ(0, isDirty);
}

TEST_F(PageFailureTest, TheSwitchLocksEditingAndReachesIsFailureAtApply)
{
    loadThree();
    open();
    Menus menus;
    // A choice is made ready so that a menu opening by mistake would be answered instead of
    // waiting for input; the count below then shows it.
    menus.choose(ID_ADD);
    win32::testing::clickButton(item(ID_FAILURE_SWITCH));
    sheet.settle();
    // The switch itself is not in this list: it must stay usable, or the rules could not be turned
    // on again.
    for (int id : {ID_ADD, ID_CHANGE, ID_DELETE, ID_MOVE_UP, ID_MOVE_DOWN}) EXPECT_FALSE(IsWindowEnabled(item(id)));
    EXPECT_EQ(1, isDirty);
    // The right click and the double click are other ways to the same commands, so disabling the
    // buttons alone would not lock editing.
    win32::testing::rightClickListItem(list, 0, 0);
    win32::testing::doubleClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ(0, menus.count());
    EXPECT_EQ(nullptr, FindWindowA("#32770", RULE_DIALOG.c_str()));

    ASSERT_TRUE(sheet.apply());
    EXPECT_FALSE(dataConfig.isFailure());
    // Switching the rules off does not delete them.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ids(dataFailureList));

    win32::testing::clickButton(item(ID_FAILURE_SWITCH));
    sheet.settle();
    // The buttons follow the switch at once, while isFailure changes only with the Apply after it.
    for (int id : {ID_ADD, ID_CHANGE, ID_DELETE, ID_MOVE_UP, ID_MOVE_DOWN}) EXPECT_TRUE(IsWindowEnabled(item(id)));
    ASSERT_TRUE(sheet.apply());
    EXPECT_TRUE(dataConfig.isFailure());
}

TEST_F(PageFailureTest, WhileTheServerRunsTheButtonsTheSwitchAndTheListAreLocked)
{
    loadThree();
    // Set before open(), so that the page meets a running server when it first sets up its
    // controls.
    serverStateText = SERVER_STATE_RUNNING;
    open();
    // Here the switch is locked as well, unlike in the test above, where it alone decides.
    for (int id : {ID_ADD, ID_CHANGE, ID_DELETE, ID_MOVE_UP, ID_MOVE_DOWN, ID_FAILURE_SWITCH})
        EXPECT_FALSE(IsWindowEnabled(item(id)));
    Menus menus;
    win32::testing::rightClickListItem(list, 0, 0);
    win32::testing::doubleClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ(0, menus.count());
    EXPECT_EQ(nullptr, FindWindowA("#32770", RULE_DIALOG.c_str()));
}

TEST_F(PageFailureTest, TheListMenuAndDoubleClickCarryThePageCommands)
{
    loadThree();
    open();
    Menus menus;
    // Row -1 stands for no row: the menu opens even when the click is not on a rule.
    win32::testing::rightClickListItem(list, -1, 0);
    sheet.settle();
    ASSERT_EQ(1, menus.count());
    std::vector<std::string> texts;
    std::vector<UINT> commands;
    for (const auto& item : menus.last()) {
        texts.push_back(item.separator ? "-" : item.text);
        // The cancel entry is left out of the ids, since it stands for none of the page's
        // commands. What remains must be the same ids as the buttons have.
        if (!item.separator && item.text != "キャンセル") commands.push_back(item.id);
    }
    EXPECT_EQ((std::vector<std::string>{"追加(&A)", "変更(&M)", "削除(&R)", "-", "上へ(&U)", "下へ(&D)", "-",
                                        "キャンセル"}),
              texts);
    EXPECT_EQ((std::vector<UINT>{ID_ADD, ID_CHANGE, ID_DELETE, ID_MOVE_UP, ID_MOVE_DOWN}), commands);
    EXPECT_EQ(pageWindow, menus.lastOwner());

    menus.choose(ID_MOVE_DOWN);
    // No row was selected before, so the move shows that the right click itself selects row 0: 1,
    // 2, 3 becomes 2, 1, 3.
    win32::testing::rightClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ((std::vector<std::string>{"2", "1", "3"}), idColumn());

    // The double click does not return while the dialog is open, so it runs on a thread of its
    // own. It is collected with get() only after the dialog has been closed; doing so earlier
    // would wait forever.
    auto clicked = std::async(std::launch::async, [this] { win32::testing::doubleClickListItem(list, 2, 0); });
    HWND dialog = waitForDialog(RULE_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("third", win32::testing::windowText(childById(dialog, ID_NAME_BOX)));
    finish(dialog, ID_CANCEL);
    clicked.get();
}

TEST_F(PageFailureTest, ApplyWithoutEditsOfItsOwnKeepsWhatOthersChanged)
{
    loadThree();
    // 9 lies above every id in use, so a maximum worked out again from the rows, which would be 3,
    // would be noticed.
    dataFailureList.setMaxId(9);
    open();
    dataFailureList.remove(2);  // another's doing: the page is a view, Apply keeps it
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ((std::vector<int>{1, 3}), ids(dataFailureList));
    EXPECT_EQ(2, rowCount(list));
    EXPECT_EQ(9, dataFailureList.getMaxId());
    EXPECT_TRUE(dataConfig.isFailure());
    // The file reads as empty: an Apply with no edits of the page's own does not write the rules.
    EXPECT_EQ("", fileText("dat/failure.xml"));
}

TEST_F(PageFailureTest, AnotherEditorsRuleShowsAtOnceAndARuleBothChangedIsAskedAbout)
{
    loadThree();
    open();
    OtherEditor other;
    RuleEdit added;
    added.name = "fourth";
    added.kind = "upload";
    added.give("code", "550");
    int id = 0;
    ASSERT_TRUE(RuleOperations::add(other, added, id).done());
    // The other editor's rule reaches the page in its own time, so the rows are polled rather than
    // read once. It is not an edit of this page, hence Apply stays disabled.
    EXPECT_TRUE(waitUntil([&] { return idColumn() == std::vector<std::string>{"1", "2", "3", "4"}; }));
    EXPECT_FALSE(sheet.isApplyEnabled());

    // The page moves the third rule up and renames the second; another
    // switches the first off, removes the third and renames the second too.
    selectRows(list, {2});
    click(ID_MOVE_UP);
    // After the move the rows are 1, 3, 2, 4, so row 2 now holds the rule "second".
    selectRows(list, {2});
    HWND dialog = dialogFrom(ID_CHANGE);
    ASSERT_NE(nullptr, dialog);
    setText(childById(dialog, ID_NAME_BOX), "second, mine");
    finish(dialog, ID_OK);
    OtherEditor again;
    ASSERT_TRUE(RuleOperations::setEnabled(again, "1", false).done());
    OtherEditor third;
    ASSERT_TRUE(RuleOperations::remove(third, "3").done());
    OtherEditor fourth;
    RuleEdit renamed;
    renamed.name = "second, theirs";
    ASSERT_TRUE(RuleOperations::change(fourth, "2", renamed).done());
    // Yes keeps this page's version of the rule. Only rule 2 was renamed on both sides, so one
    // question is expected; switching off rule 1 and removing rule 3 are taken over without
    // asking.
    boxes.answerWith(IDYES);
    ASSERT_TRUE(sheet.apply());
    const auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(programTitle + EditConflict::CAPTION_SUFFIX, shown[0].caption);
    EXPECT_NE(std::string::npos, shown[0].text.find("second, mine")) << shown[0].text;
    // A rule moved but removed by another is gone; the rest of each edit
    // stays, in the page's order.
    EXPECT_EQ((std::vector<int>{1, 2, 4}), ids(dataFailureList));
    EXPECT_FALSE(dataFailureList.findById(1).isEnable());
    EXPECT_EQ("second, mine", dataFailureList.findById(2).getName());
    EXPECT_EQ(idColumn(), (std::vector<std::string>{"1", "2", "4"}));
}

}  // namespace

