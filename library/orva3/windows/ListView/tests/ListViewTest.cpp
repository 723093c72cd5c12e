// The report-view list: its own counts, cells of any length, notifications.
#include <atomic>
#include <thread>

#include "orva3/windows/Dialog/Dialog.h"
#include "orva3/windows/ListView/ListView.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::ListView;

namespace {

// Opens the protected column count to the tests and records clicked columns. The handlers answer 1
// and 2, so a result shows which of them ran; the begin-edit handler keeps the base answer 0.
struct Table : ListView {
    int columns() const { return columnCount; }
    std::vector<int> clicked;
    int notifyColumnClick(NMHDR* header) override {
        clicked.push_back(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        return 1;
    }
    int notifyEndLabelEdit(NMHDR*) override { return 2; }
};

struct ListViewTest : toolkit::Fixture {
    HWND host = nullptr;
    Table list;
    void SetUp() override {
        Fixture::SetUp();
        host = toolkit::makeHost();
        ASSERT_NE(list.create(host, 1000, "", 0, 0, 300, 200, 0x50800009, 0), nullptr);
        list.setExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        list.deleteAllColumns();
        list.addColumn("名前", 100);
        list.addColumn("値", 80);
    }
    // Asks the control itself, so a test can compare its count with the object's own.
    int controlRows() { return static_cast<int>(SendMessageA(list.getHwnd(), LVM_GETITEMCOUNT, 0, 0)); }
};

// Setup added two columns, so the second must sit at index 1. Deleting column 0 lowers the count
// to 1, and the refused delete of column 7 leaves it there. After all columns are gone, "a" and
// "b" must land at 0 and 1 again.
TEST_F(ListViewTest, ColumnsGoInAtTheObjectsOwnCount) {
    EXPECT_EQ(list.columns(), 2);
    char text[32] = {};
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = text;
    column.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(list.getHwnd(), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(text, "値");
    EXPECT_EQ(column.cx, 80);
    // 0x21 is LVS_EX_FULLROWSELECT (0x20) with LVS_EX_GRIDLINES (0x01).
    EXPECT_EQ(SendMessageA(list.getHwnd(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x21);
    EXPECT_TRUE(list.deleteColumn(0));
    EXPECT_EQ(list.columns(), 1);
    EXPECT_FALSE(list.deleteColumn(7));
    EXPECT_EQ(list.columns(), 1);
    EXPECT_FALSE(list.deleteAllColumns());
    EXPECT_EQ(list.columns(), 0);
    EXPECT_TRUE(list.addColumn("a", 10));
    EXPECT_TRUE(list.addColumn("b", 10));
    column.cchTextMax = sizeof text;
    SendMessageA(list.getHwnd(), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(text, "b");
}

TEST_F(ListViewTest, RowsAreAddedAtTheEndAndCountedByTheObject) {
    for (int i = 0; i < 3; ++i) {
        const int row = list.getItemCount();
        EXPECT_TRUE(list.addItem(0, "user" + std::to_string(i)));
        // Rows 0, 1 and 2 get 0, -1 and -2, so the sign is tested on the way in and out.
        EXPECT_TRUE(list.setItemNumber(row, 1, -row));
    }
    EXPECT_EQ(list.getItemText(2, 0), "user2");
    EXPECT_EQ(list.getItemNumber(2, 1), -2);
    EXPECT_EQ(list.getItemText(1, 1), "-1");
    EXPECT_TRUE(list.deleteItem(0));
    EXPECT_FALSE(list.deleteItem(9));
    EXPECT_EQ(list.getItemCount(), 2);
    // Rows put in behind the object's back are not counted.
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    // Index 5 lies past the end, so the control appends the row: it now has three while the object
    // still counts two.
    item.iItem = 5;
    item.pszText = const_cast<char*>("direct");
    SendMessageA(list.getHwnd(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(list.getItemCount(), 2);
    EXPECT_EQ(controlRows(), 3);
    // Clears the uncounted row as well, which brings both counts together again.
    EXPECT_TRUE(list.deleteAllItems());
    EXPECT_EQ(list.getItemCount(), 0);
    EXPECT_TRUE(list.deleteAllItems());  // an empty list too
    EXPECT_EQ(list.getItemCount(), 0);
}

TEST_F(ListViewTest, CellsOfAnyLengthAreReadWhole) {
    // The lengths around 511 sit at the edge of the first 512-byte buffer, where a full buffer
    // calls for a second read. 5000 takes four doublings, up to 8192.
    for (size_t length : {0u, 510u, 511u, 512u, 600u, 5000u}) {
        std::string text(length, 'x');
        if (length > 3) text.replace(length - 2, 2, "表");  // a double-byte character at the very end
        const int row = list.getItemCount();
        ASSERT_TRUE(list.addItem(0, "r"));
        ASSERT_TRUE(list.setItemText(row, 1, text));
        EXPECT_EQ(list.getItemText(row, 1), text) << length;
    }
    std::string text;
    UINT state = 99;
    LPARAM parameter = 0;
    // Row 42 does not exist. The text must come back emptied, and the number read from such a cell
    // is 0.
    EXPECT_FALSE(list.getItem(42, 0, &text, &state, nullptr, &parameter));
    EXPECT_EQ(text, "");
    EXPECT_EQ(list.getItemText(42, 0), "");
    EXPECT_EQ(list.getItemNumber(42, 0), 0);
}

TEST_F(ListViewTest, ParameterAndStateTravelWithTheRow) {
    ASSERT_TRUE(list.addItem(0, "a", -1, -1, 777));
    ASSERT_TRUE(list.addItem(0, "b"));
    // Starting at -1 includes row 0 in the search; the answer -1 means that nothing is selected
    // yet.
    EXPECT_EQ(list.getNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_TRUE(list.setItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(list.getNextItem(-1, LVNI_SELECTED), 1);
    UINT state = 0;
    LPARAM parameter = 0;
    std::string text;
    EXPECT_TRUE(list.getItem(0, 0, &text, nullptr, nullptr, &parameter));
    EXPECT_EQ(text, "a");
    EXPECT_EQ(parameter, 777);
    EXPECT_TRUE(list.getItem(1, 0, nullptr, &state));
    // The row was also focused and getItem returns all state bits, so the selected bit is masked
    // out for the comparison.
    EXPECT_EQ(state & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
    // State 0 under this mask clears both bits, leaving no selected row.
    EXPECT_TRUE(list.setItemState(1, 0, LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(list.getNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ListViewTest, ItsOwnNotificationsGoToTheirHandlers) {
    win32::testing::clickListColumn(list.getHwnd(), 1);
    // The host heard it; a page would offer it to the list view.
    ASSERT_FALSE(toolkit::heard().empty());
    const toolkit::Heard& note = toolkit::heard().back();
    EXPECT_EQ(note.code, static_cast<UINT>(LVN_COLUMNCLICK));
    NMLISTVIEW copy{};
    // The sender must be the list's own window, or notifyOther answers 0 without calling a
    // handler.
    copy.hdr = NMHDR{list.getHwnd(), 1000, LVN_COLUMNCLICK};
    copy.iSubItem = 1;
    EXPECT_EQ(list.reflectNotify(&copy.hdr), 1);
    EXPECT_EQ(list.clicked, (std::vector<int>{1}));
    NMHDR end{list.getHwnd(), 1000, LVN_ENDLABELEDITA};
    EXPECT_EQ(list.reflectNotify(&end), 2);
    NMHDR begin{list.getHwnd(), 1000, LVN_BEGINLABELEDITA};
    EXPECT_EQ(list.reflectNotify(&begin), 0);
    // Same code, but sent by the host: the answer is 0, where the column handler would have given
    // 1.
    NMHDR foreign{host, 1000, LVN_COLUMNCLICK};
    EXPECT_EQ(list.notifyOther(&foreign), 0);
}

// A page-like owner: offers its list's notifications to the list and answers
// 1 for all of them; the list's custom draw leaves its answer in the owner's
// message result, as the settings window's tables do.
struct PaintedTable : ListView {
    int notifyCustomDraw(NMHDR*) override {
        // A dialog procedure hands back its real answer to WM_NOTIFY through DWLP_MSGRESULT, and
        // the slot keeps its value until something writes it again.
        SetWindowLongPtrA(getParent(), DWLP_MSGRESULT, CDRF_NOTIFYITEMDRAW);
        return 1;
    }
};

struct TableOwner : orva3::windows::Dialog {
    PaintedTable table;
    HWND open() {
        return CreateDialogParamA(nullptr, "IDD_TOOLKIT_DIALOG", nullptr, &Dialog::dialogProcedure,
                                  reinterpret_cast<LPARAM>(static_cast<Dialog*>(this)));
    }
    int processInitDialog() override {
        table.create(window, 1000, "", 0, 0, 200, 100, 0x50800009, 0);
        table.addColumn("名前", 100);
        return 1;
    }
    int processNotify(NMHDR* header) override {
        if (header->hwndFrom == table.getHwnd()) table.reflectNotify(header);
        // Answers 1 whatever the list's handler returned, which is the case the test below depends
        // on.
        return 1;
    }
};

// A nonzero answer to LVN_ITEMCHANGING forbids the change. If the custom draw value were still in
// the message result when that notice is answered, the selection of row 1 would be refused.
TEST_F(ListViewTest, ACustomDrawAnswerOfTheOwnerNeverRefusesALaterSelection) {
    TableOwner owner;
    // Declared after the owner, so it is destroyed first, while the owner still exists.
    toolkit::Closer closer;
    HWND dialog = owner.open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(owner.table.addItem(0, "a"));
    ASSERT_TRUE(owner.table.addItem(0, "b"));
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr = NMHDR{owner.table.getHwnd(), 1000, static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendMessageA(dialog, WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&draw)), CDRF_NOTIFYITEMDRAW);
    // The owner answers the item-changing notice 1 without a result of its own:
    // the change goes through.
    EXPECT_TRUE(owner.table.setItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(owner.table.getNextItem(-1, LVNI_SELECTED), 1);
}

// Without a window every add is refused and the counts stay at 0; reading a cell gives an empty
// text.
TEST_F(ListViewTest, AWindowlessListViewCountsNothing) {
    ListView bare;
    EXPECT_FALSE(bare.addItem(0, "x"));
    EXPECT_EQ(bare.getItemCount(), 0);
    EXPECT_FALSE(bare.deleteAllItems());
    EXPECT_FALSE(bare.addColumn("c", 10));
    EXPECT_EQ(bare.getItemText(0, 0), "");
}

TEST_F(ListViewTest, CallsFromAnotherThreadWaitForTheWindowsThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) list.addItem(0, "log" + std::to_string(i));
        done = true;
    });
    // The window's thread keeps running its messages meanwhile.
    while (!done) win32::testing::pumpMessages();
    worker.join();
    EXPECT_EQ(controlRows(), 20);
    EXPECT_EQ(list.getItemText(19, 0), "log19");
}

}  // namespace
