// SysListView32 in report view: columns, rows, cells, states and the
// notifications and custom-draw stages its parent receives.
#include "../../user/tests/TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

// Gives each test a fresh report-mode list with control id 300 under a recording parent. Tests
// drive the list by messages and watch what the parent receives through log().handler; a handler
// that returns true supplies the answer in its last argument.
struct ListViewTest : Clean {
    HWND parent = nullptr;
    HWND list = nullptr;
    void SetUp() override {
        Clean::SetUp();
        parent = makeRecorder();
        list = CreateWindowExA(0, "SysListView32", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS,
                               0, 0, 300, 200, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)), nullptr, nullptr);
        // Drops what the parent recorded while the list was being created, so a test starts from
        // an empty log.
        log().clear();
    }
    int insertColumn(int index, const char* text) {
        LVCOLUMNA c{};
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.cx = 80;
        c.pszText = const_cast<char*>(text);
        // The column's subitem number follows the requested index, while the return value is the
        // index the list really gave it. The two differ when the index lies past the end.
        c.iSubItem = index;
        return static_cast<int>(SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c)));
    }
    int insertRow(int row, const char* text) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<char*>(text);
        return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL setCell(int row, int column, const char* text) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text);
        return static_cast<BOOL>(SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    }
    std::string cell(int row, int column, int size = 512) {
        // Filled with 'x' so that a missing terminator shows up as stray letters in the result.
        std::string buffer(static_cast<size_t>(size), 'x');
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = size;
        // A refused read gives a marker text, which keeps it apart from a cell that is merely
        // empty.
        if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return "<failed>";
        return buffer.c_str();
    }
    // The row goes in wParam, and -1 addresses all rows at once. Only the bits in mask are
    // touched; state gives their new values.
    void setState(int row, UINT state, UINT mask) {
        LVITEMA item{};
        item.state = state;
        item.stateMask = mask;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    // The WM_NOTIFY codes the parent got, with their list-view records copied.
    std::vector<NMLISTVIEW> notices(UINT code) {
        std::vector<NMLISTVIEW> out;
        for (auto& n : captured)
            if (n.hdr.code == code) out.push_back(n);
        return out;
    }
    std::vector<NMLISTVIEW> captured;
    // Installs the one handler the log has, so a test that sets its own handler afterwards loses
    // the capturing. The records are copied because the sender's pointer is good only while the
    // message is being handled.
    void capture() {
        log().handler = [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
            if (m == WM_NOTIFY) {
                auto* h = reinterpret_cast<NMHDR*>(l);
                NMLISTVIEW copy{};
                // A custom-draw record has a different layout after its header, so only the header
                // is taken.
                if (h->code == NM_CUSTOMDRAW) copy.hdr = *h;
                else copy = *reinterpret_cast<NMLISTVIEW*>(l);
                captured.push_back(copy);
            }
            // Records without answering, so the list carries on as if nobody had objected.
            return false;
        };
    }
};

TEST_F(ListViewTest, InsertsAnswerTheNewIndexAndCellsNeedAColumn) {
    EXPECT_EQ(insertColumn(0, "名前"), 0);
    EXPECT_EQ(insertColumn(1, "状態"), 1);
    EXPECT_EQ(insertColumn(9, "末尾"), 2);  // past the end: appended
    EXPECT_EQ(insertRow(0, "a"), 0);
    // Row 99 is past the end, so "c" is appended at 1. The next insert at 1 pushes it to 2, which
    // the reads below confirm.
    EXPECT_EQ(insertRow(99, "c"), 1);
    EXPECT_EQ(insertRow(1, "b"), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_TRUE(setCell(1, 1, "有効"));
    EXPECT_FALSE(setCell(1, 7, "no such column"));
    EXPECT_FALSE(setCell(5, 0, "no such row"));
    EXPECT_EQ(cell(0, 0), "a");
    EXPECT_EQ(cell(1, 0), "b");
    EXPECT_EQ(cell(1, 1), "有効");
    // Column 2 exists but was never filled for this row, so the read succeeds with an empty text
    // instead of failing.
    EXPECT_EQ(cell(1, 2), "");
    EXPECT_EQ(cell(2, 0), "c");
    LVITEMA sub{};
    sub.mask = LVIF_TEXT;
    // A row can be inserted only through its first column; an item naming a subitem is refused
    // with -1.
    sub.iSubItem = 1;
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&sub)), -1);
}

TEST_F(ListViewTest, GetItemCutsATextThatFillsTheBufferAndTerminatesIt) {
    insertColumn(0, "c");
    insertRow(0, "");
    // 511 bytes and the terminator make exactly 512.
    std::string text511(511, 'a');
    setCell(0, 0, text511.c_str());
    // A 511-byte text fills a 512-byte buffer exactly: the reader cannot
    // tell it from a longer one and asks again with more room.
    EXPECT_EQ(cell(0, 0, 512).size(), 511u);
    std::string text600(600, 'b');
    setCell(0, 0, text600.c_str());
    // The 600-byte text is cut to the same 511 bytes as the text that just fitted; only the larger
    // buffer shows the difference.
    EXPECT_EQ(cell(0, 0, 512).size(), 511u);
    EXPECT_EQ(cell(0, 0, 1024), text600);
    char small[4];
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = small;
    item.cchTextMax = sizeof small;
    // Answers the number of characters copied without the terminator: a buffer of 4 holds 3 of
    // them. The item's mask stays zero, as this message always means text.
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item)), 3);
    EXPECT_STREQ(small, "bbb");
}

TEST_F(ListViewTest, SetItemStateReportsChangesAndGetNextItemFindsSelectedRows) {
    capture();
    insertColumn(0, "c");
    for (int i = 0; i < 3; ++i) insertRow(i, "r");
    // A start of -1 searches from the first row on.
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
    setState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    auto changed = notices(LVN_ITEMCHANGED);
    // Two state bits changed in one call make one notification that carries both.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].iItem, 1);
    EXPECT_EQ(changed[0].uOldState, 0u);
    EXPECT_EQ(changed[0].uNewState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(changed[0].uChanged, static_cast<UINT>(LVIF_STATE));
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    // The search begins after the given row, so starting at the only selected row finds nothing.
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), -1);
    // Setting the same state again reports nothing; focus moves alone.
    setState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(notices(LVN_ITEMCHANGED).size(), 1u);
    // Row 2 takes the focus from row 1, since only one row can have it, but row 1 stays selected.
    // That leaves two selected rows, with row 1 holding just LVIS_SELECTED.
    setState(2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_FOCUSED | LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    // Row -1 clears both bits on all the rows in one call.
    setState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, ARefusedItemChangingLeavesTheStateAlone) {
    insertColumn(0, "c");
    insertRow(0, "r");
    log().handler = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_ITEMCHANGING) {
            // A TRUE answer to LVN_ITEMCHANGING vetoes the change. The handler must also return
            // true, or the value in r would not count as an answer.
            r = TRUE;
            return true;
        }
        return false;
    };
    setState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
}

TEST_F(ListViewTest, SingleSelectionKeepsOneSelectedRow) {
    // The style is added after creation, so the list has to honour its current style when a
    // selection is made.
    SetWindowLongPtrA(list, GWL_STYLE, GetWindowLongPtrA(list, GWL_STYLE) | LVS_SINGLESEL);
    insertColumn(0, "c");
    insertRow(0, "a");
    insertRow(1, "b");
    setState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Selecting row 1 has to take the selection away from row 0 without a separate call to clear
    // it.
    setState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
}

TEST_F(ListViewTest, DeletingRowsAndColumnsAnswersWhetherTheyWereThere) {
    capture();
    insertColumn(0, "a");
    insertColumn(1, "b");
    insertRow(0, "x");
    insertRow(1, "y");
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 0, 0));
    EXPECT_FALSE(SendMessageA(list, LVM_DELETEITEM, 5, 0));
    // Row "y" moved up from 1 to 0 when the row before it went.
    EXPECT_EQ(cell(0, 0), "y");
    // Two deletions were asked for but only one row existed, so the failed one must send no
    // notice. The count is read before LVM_DELETEALLITEMS, which could add notices of its own.
    EXPECT_EQ(notices(LVN_DELETEITEM).size(), 1u);
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));  // empty: still TRUE
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_TRUE(SendMessageA(list, LVM_DELETECOLUMN, 0, 0));
    EXPECT_TRUE(SendMessageA(list, LVM_DELETECOLUMN, 0, 0));
    // Two columns were made and each deletion at 0 shifts the next one down, so the third finds
    // none.
    EXPECT_FALSE(SendMessageA(list, LVM_DELETECOLUMN, 0, 0));
    // With all columns gone, numbering starts again from 0.
    EXPECT_EQ(insertColumn(0, "again"), 0);
    EXPECT_EQ(insertColumn(1, "more"), 1);
}

TEST_F(ListViewTest, ExtendedStylesWithAnEmptyMaskReplaceAllBits) {
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
    // wParam is the mask of bits to change, and zero means all of them, so the checkbox bit goes
    // although the new value does not mention it. The answer is the previous set of bits.
    EXPECT_EQ(SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
              LVS_EX_CHECKBOXES);
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // With a mask, only the named bits follow the value: the grid lines are cleared and full-row
    // selection stays.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT);
}

TEST_F(ListViewTest, AClickSelectsTheRowAndReportsNmClickWithRowAndColumn) {
    insertColumn(0, "a");
    insertColumn(1, "b");
    insertRow(0, "x");
    insertRow(1, "y");
    std::vector<std::pair<UINT, std::pair<int, int>>> got;
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
        if (m != WM_NOTIFY) return false;
        auto* h = reinterpret_cast<NMHDR*>(l);
        if (h->code == NM_CLICK || h->code == NM_DBLCLK || h->code == NM_RCLICK || h->code == LVN_COLUMNCLICK) {
            // The column click sends an NMLISTVIEW, but that record starts with the same header,
            // item and subitem fields, so one cast serves all four codes.
            auto* a = reinterpret_cast<NMITEMACTIVATE*>(l);
            got.push_back({h->code, {a->iItem, a->iSubItem}});
            EXPECT_EQ(h->hwndFrom, list);
            EXPECT_EQ(h->idFrom, 300u);
        }
        return false;
    };
    // Row 0 starts out selected, so the click on row 1 also has to show that the old selection is
    // dropped.
    setState(0, LVIS_SELECTED, LVIS_SELECTED);
    clickListItem(list, 1, 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    doubleClickListItem(list, 0, 0);
    rightClickListItem(list, 0, 1);
    clickListColumn(list, 1);
    // A double click reports its first click as NM_CLICK before NM_DBLCLK, so three mouse actions
    // give four row notices. A header click belongs to no row, hence item -1 with the column in
    // the subitem.
    std::vector<std::pair<UINT, std::pair<int, int>>> expected = {
        {NM_CLICK, {1, 1}}, {NM_CLICK, {0, 0}}, {NM_DBLCLK, {0, 0}}, {NM_RCLICK, {0, 1}}, {LVN_COLUMNCLICK, {-1, 1}},
    };
    EXPECT_EQ(got, expected);
}

// The keys a list takes: each moves the focused row, which alone is
// selected afterwards. A page is the rows in sight less one (the core counts
// ten in this list's 200 pixels).
TEST_F(ListViewTest, TheListKeysMoveTheFocusedRowAndItsSelection) {
    insertColumn(0, "when");
    for (int row = 0; row < 50; ++row) insertRow(row, "record");
    setState(3, LVIS_SELECTED, LVIS_SELECTED);  // a selection without focus yet
    // Expected rows after each key, in order. Row 3 is selected but nothing has the focus, so the
    // first Down lands on 0, not 4. A page moves nine rows: 1 to 10, 10 to 19, and back to 10.
    // Keys that would pass either end stay on row 0 or 49.
    struct Step {
        WPARAM key;
        int row;
    } steps[] = {
        {VK_DOWN, 0}, {VK_DOWN, 1},  {VK_NEXT, 10}, {VK_NEXT, 19}, {VK_PRIOR, 10}, {VK_UP, 9},
        {VK_END, 49}, {VK_NEXT, 49}, {VK_HOME, 0},  {VK_UP, 0},    {VK_PRIOR, 0},  {VK_END, 49},
    };
    for (const Step& step : steps) {
        SendMessageA(list, WM_KEYDOWN, step.key, 0);
        // Focus, selection and count are checked together: the count of 1 proves that the row left
        // behind, including row 3 at the start, is no longer selected.
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), step.row) << step.key;
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), step.row) << step.key;
        EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1) << step.key;
    }
}

// Every key is told to the owner first (LVN_KEYDOWN, with its key), Enter
// then as NM_RETURN: a page opens or removes the row there. In a dialog a
// list with rows asks for Enter, so it never presses the dialog's default
// button; an empty one leaves Enter to the dialog.
TEST_F(ListViewTest, KeysAreToldToTheOwnerAndEnterIsTheListsWhenItHasRows) {
    insertColumn(0, "name");
    std::vector<std::pair<UINT, WORD>> told;  // code, key
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
        if (m != WM_NOTIFY) return false;
        auto* h = reinterpret_cast<NMHDR*>(l);
        // The key is read only for LVN_KEYDOWN, whose record has that field; NM_RETURN is noted
        // with 0 in its place.
        if (h->code == LVN_KEYDOWN) told.emplace_back(h->code, reinterpret_cast<NMLVKEYDOWN*>(l)->wVKey);
        if (h->code == NM_RETURN) told.emplace_back(h->code, 0);
        return false;
    };
    const MSG enter{list, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // Asked before any row exists, so Enter is not claimed.
    EXPECT_FALSE(SendMessageA(list, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
    insertRow(0, "alice");
    insertRow(1, "bob");
    EXPECT_TRUE(SendMessageA(list, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
    const MSG tab{list, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    // Having rows claims Enter but not Tab, which the dialog needs for moving between controls.
    EXPECT_FALSE(SendMessageA(list, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) & DLGC_WANTMESSAGE);
    for (WPARAM key : {WPARAM{VK_DOWN}, WPARAM{VK_DELETE}, WPARAM{VK_RETURN}}) SendMessageA(list, WM_KEYDOWN, key, 0);
    using Told = std::pair<UINT, WORD>;
    // Enter appears twice, first as a key and then as NM_RETURN. The handler returns false for
    // each notice, so the list still acts on the keys.
    EXPECT_EQ(told, (std::vector<Told>{{LVN_KEYDOWN, VK_DOWN}, {LVN_KEYDOWN, VK_DELETE}, {LVN_KEYDOWN, VK_RETURN},
                                       {NM_RETURN, 0}}));
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0) << "Down still moves";
}

TEST_F(ListViewTest, PaintRunsTheCustomDrawStagesAndKeepsTheChosenColours) {
    insertColumn(0, "名前");
    insertColumn(1, "x");
    insertColumn(2, "状態");
    insertRow(0, "a");
    insertRow(1, "b");
    setCell(0, 2, "有効");
    setCell(1, 2, "無効");
    std::vector<DWORD> stages;
    // The owner answers through its message result, as a dialog page does.
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != NM_CUSTOMDRAW) return false;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
        stages.push_back(cd->nmcd.dwDrawStage);
        switch (cd->nmcd.dwDrawStage) {
        // Each answer asks for the next finer stage: this one for a call per row, the next for a
        // call per cell. Without them the list would stop at the stage before.
        case CDDS_PREPAINT: r = CDRF_NOTIFYITEMDRAW; break;
        case CDDS_ITEMPREPAINT: r = CDRF_NOTIFYSUBITEMDRAW; break;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            if (cd->iSubItem == 2) {
                char text[16];
                LVITEMA item{};
                item.iSubItem = 2;
                item.pszText = text;
                item.cchTextMax = sizeof text;
                // Reads the cell back from the list in the middle of its own painting, so the list
                // must be able to answer messages while a custom-draw notice is out.
                SendMessageA(cd->nmcd.hdr.hwndFrom, LVM_GETITEMTEXTA, cd->nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&item));
                cd->clrText = std::string(text) == "有効" ? RGB(0, 0, 255) : RGB(255, 0, 0);
            } else {
                cd->clrText = 0;
            }
            // Tells the list that the drawing attributes were changed, so the new text colour is
            // to be used.
            r = CDRF_NEWFONT;
            break;
        }
        default: r = 0;
        }
        return true;
    };
    ShowWindow(parent, SW_SHOW);  // only a visible list view is painted
    pumpMessages();
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages[0], static_cast<DWORD>(CDDS_PREPAINT));
    // Two rows give two item stages and, with three columns, 2 x 3 = 6 cell stages. Column 0
    // counts as a cell too, and so does column 1, which was never filled. A second paint would
    // double both numbers.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), static_cast<DWORD>(CDDS_ITEMPREPAINT)), 2);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), static_cast<DWORD>(CDDS_ITEMPREPAINT | CDDS_SUBITEM)), 6);
    // The look kept for each cell is the colour the handler chose: blue for row 0, red for row 1,
    // and 0 in the columns it does not single out.
    EXPECT_EQ(listCellLook(list, 0, 2).text, RGB(0, 0, 255));
    EXPECT_EQ(listCellLook(list, 1, 2).text, RGB(255, 0, 0));
    EXPECT_TRUE(listCellLook(list, 1, 2).customised);
    EXPECT_EQ(listCellLook(list, 1, 0).text, 0u);
}

TEST_F(ListViewTest, WithoutItemDrawOnlyThePrepaintStageIsAsked) {
    insertColumn(0, "a");
    insertRow(0, "x");
    int asked = 0;
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != NM_CUSTOMDRAW) return false;
        ++asked;
        // The default answer asks for no row or cell stages, so the whole paint makes a single
        // custom-draw call.
        r = CDRF_DODEFAULT;
        return true;
    };
    ShowWindow(parent, SW_SHOW);
    pumpMessages();
    // A further stage, or a second paint, would raise this count above one.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(listCellLook(list, 0, 0).customised);
}

}  // namespace
