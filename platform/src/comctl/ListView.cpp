// SysListView32 in report view: columns, rows of cells by subitem, item
// states with LVN_ITEMCHANGING/LVN_ITEMCHANGED, and the custom-draw cycle
// run at WM_PAINT whose chosen colours are kept for the view to mirror.
#include <algorithm>
#include <cstring>
#include <map>
#include <win32/comctl.h>

#include "../user/Controls.h"
#include "../user/WindowManager.h"

namespace win32::user {

namespace {

// subItem says which cell of a row the column shows; it need not equal the column's position.
// order is only stored and given back here, and does not rearrange the vector.
struct Column {
    std::string text;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    int subItem = 0;
    int image = 0;
    int order = 0;
};

// cells may be shorter than the number of columns: it starts with one entry and grows when a later
// subitem is written. state holds the LVIS_ bits.
struct Row {
    std::vector<std::string> cells;
    UINT state = 0;
    int image = 0;
    LPARAM param = 0;
    int indent = 0;
};

// The colours of one cell as the parent left them after custom draw. customised records that its
// answer included CDRF_NEWFONT.
struct Look {
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    bool customised = false;
};

struct ListState : ControlState {
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    // A row index, or -1 for none; it is shifted when rows are inserted or deleted ahead of it, so
    // that it stays with its row.
    int selectionMark = -1;
    COLORREF background = 0xFFFFFF;
    COLORREF textColour = 0;
    COLORREF textBackground = 0xFFFFFF;
    // Keyed by row and subitem, not by column position. It is rebuilt at each WM_PAINT, so between
    // a change of the rows and the next paint it still describes the earlier ones.
    std::map<std::pair<int, int>, Look> looks;
};

// This is a marker and not an address, so it must be compared before a text pointer is read or
// written. A row text given as the marker is stored as an empty string.
const LPSTR textCallback = reinterpret_cast<LPSTR>(static_cast<INT_PTR>(-1));

// Subitem 0 is valid even without columns. Otherwise a column must name the subitem, or it must be
// below the column count: with two columns showing subitems 0 and 5, the calls accept 0, 1 and 5
// but refuse 3.
bool validSubItem(const ListState& s, int sub) {
    if (sub == 0) return true;
    if (sub < 0) return false;
    for (auto& c : s.columns)
        if (c.subItem == sub) return true;
    return sub < static_cast<int>(s.columns.size());
}

// Grows the row as far as the wanted cell, so writing subitem 3 of a one-cell row adds empty cells
// 1 and 2. sub must not be negative: callers run validSubItem first, as the cast would turn -1
// into a huge size.
std::string& cell(Row& r, int sub) {
    if (r.cells.size() <= static_cast<size_t>(sub)) r.cells.resize(static_cast<size_t>(sub) + 1);
    return r.cells[static_cast<size_t>(sub)];
}

// The reading counterpart of cell: a cell never written reads as empty, and the row does not grow.
std::string cellText(const Row& r, int sub) {
    return static_cast<size_t>(sub) < r.cells.size() ? r.cells[static_cast<size_t>(sub)] : std::string();
}

// Truncates to fit and always ends what it writes with a null: "hello" into a size of 4 gives
// "hel" and the answer 3. With no usable buffer it writes nothing and answers 0.
int copyOut(const std::string& text, LPSTR out, int size) {
    if (!out || out == textCallback || size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}

// The parent's answer comes back to the caller, which matters for LVN_ITEMCHANGING and
// LVN_DELETEALLITEMS. An item of -1 stands for no single row.
LRESULT sendListNotify(HWND list, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed,
                       LPARAM param) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = param;
    return notifyParent(list, &nm.hdr, code);
}

// Declared ahead because clearOthers and setRowState call each other. The recursion ends there:
// clearing gains no bits, and only gained bits lead back to clearOthers.
bool setRowState(HWND list, const std::shared_ptr<ListState>& s, int row, UINT state, UINT mask);

// Keeps one focused row, and one selected row under LVS_SINGLESEL.
void clearOthers(HWND list, const std::shared_ptr<ListState>& s, int row, UINT bits) {
    // The size is read again on each pass, since setRowState notifies the parent, which may remove
    // rows meanwhile. A row whose change the parent refuses keeps its bits.
    for (int i = 0; i < static_cast<int>(s->rows.size()); ++i)
        if (i != row && (s->rows[static_cast<size_t>(i)].state & bits)) setRowState(list, s, i, 0, bits);
}

// Asks the parent, clears competing rows, stores the state and then reports it, in that order.
// False means a row out of range, a refused change or a row that vanished during the notices; a
// state that is already right answers true and sends nothing.
bool setRowState(HWND list, const std::shared_ptr<ListState>& s, int row, UINT state, UINT mask) {
    if (row < 0 || row >= static_cast<int>(s->rows.size())) return false;
    UINT oldState = s->rows[static_cast<size_t>(row)].state;
    // Only bits in mask change. A focused row (1) given state 2 with mask 2 becomes 3, focused and
    // selected; state 0 with the same mask then brings it back to 1.
    UINT newState = (oldState & ~mask) | (state & mask);
    if (newState == oldState) return true;
    // Copied now, so that the last notice can carry it without reading the row again after the
    // parent has run.
    LPARAM param = s->rows[static_cast<size_t>(row)].param;
    // A nonzero answer from the parent forbids the change, and nothing has been stored yet.
    if (sendListNotify(list, LVN_ITEMCHANGING, row, 0, newState, oldState, LVIF_STATE, param)) return false;
    // The parent may have deleted rows while handling the notice, so the index is tested again
    // before it is used. The same test follows clearOthers, which sends notices too.
    if (row >= static_cast<int>(s->rows.size())) return false;
    UINT gained = newState & ~oldState;
    // Focus is unique in every list, while selection is made unique only under LVS_SINGLESEL. Both
    // run before the new state is stored, so the parent hears of the losing rows' change first.
    if (gained & LVIS_FOCUSED) clearOthers(list, s, row, LVIS_FOCUSED);
    if ((gained & LVIS_SELECTED) && (styleOf(list) & LVS_SINGLESEL)) clearOthers(list, s, row, LVIS_SELECTED);
    if (row >= static_cast<int>(s->rows.size())) return false;
    s->rows[static_cast<size_t>(row)].state = newState;
    if (gained & LVIS_SELECTED) s->selectionMark = row;
    InvalidateRect(list, nullptr, FALSE);
    viewChanged(list);
    sendListNotify(list, LVN_ITEMCHANGED, row, 0, newState, oldState, LVIF_STATE, param);
    return true;
}

// Runs the parent through the prepaint stages for the list, each row and each cell, and records
// the colours it chooses. Nothing is drawn here; listCellLook hands the result on.
void customDraw(HWND list, const std::shared_ptr<ListState>& s) {
    s->looks.clear();
    NMLVCUSTOMDRAW cd{};
    HDC dc = GetDC(list);
    cd.nmcd.hdc = dc;
    GetClientRect(list, &cd.nmcd.rc);
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    LRESULT whole = notifyParent(list, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    // If the parent does not ask for item notices, looks stays empty and listCellLook answers
    // false for each cell.
    if (whole & CDRF_NOTIFYITEMDRAW) {
        for (int row = 0; row < static_cast<int>(s->rows.size()); ++row) {
            // Starting afresh for each row keeps colours the parent set for the row before from
            // carrying over to this one.
            cd = NMLVCUSTOMDRAW{};
            cd.nmcd.hdc = dc;
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
            cd.nmcd.uItemState = (s->rows[static_cast<size_t>(row)].state & LVIS_SELECTED) ? CDIS_SELECTED : 0;
            cd.nmcd.lItemlParam = s->rows[static_cast<size_t>(row)].param;
            cd.clrText = s->textColour;
            cd.clrTextBk = s->textBackground;
            LRESULT item = notifyParent(list, &cd.nmcd.hdr, NM_CUSTOMDRAW);
            // The parent answers by writing into the structure, so the colours are read back after
            // the call; untouched, they are the list's own text colours.
            Look rowLook{cd.clrText, cd.clrTextBk, (item & CDRF_NEWFONT) != 0};
            // A list without columns still gets one look per row, filed under subitem 0.
            size_t columns = std::max<size_t>(s->columns.size(), 1);
            for (size_t c = 0; c < columns; ++c) {
                int sub = c < s->columns.size() ? s->columns[c].subItem : 0;
                Look look = rowLook;
                // The row is tested again because an earlier notice may have shortened the list.
                if ((item & CDRF_NOTIFYSUBITEMDRAW) && row < static_cast<int>(s->rows.size())) {
                    NMLVCUSTOMDRAW sc = cd;
                    sc.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                    sc.iSubItem = sub;
                    // Each cell starts from the row's colours, so a parent that leaves a cell
                    // alone keeps the row's look, and one cell's colours do not reach the next.
                    sc.clrText = rowLook.text;
                    sc.clrTextBk = rowLook.background;
                    LRESULT r = notifyParent(list, &sc.nmcd.hdr, NM_CUSTOMDRAW);
                    look = Look{sc.clrText, sc.clrTextBk, (r & CDRF_NEWFONT) != 0};
                }
                s->looks[{row, sub}] = look;
            }
        }
    }
    ReleaseDC(list, dc);
}

}  // namespace

LRESULT CALLBACK listViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<ListState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    // This count is taken on entry. It goes stale once a notice lets the parent change the rows,
    // so code that runs after a notice reads the size again.
    int rowCount = static_cast<int>(s->rows.size());
    switch (message) {
    case LVM_GETITEMCOUNT: return rowCount;
    case LVM_INSERTITEMA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        // A row is created through subitem 0 only; its other cells are filled later by
        // LVM_SETITEMA or LVM_SETITEMTEXTA.
        if (!item || item->iSubItem != 0) return -1;
        // Out-of-range positions are moved to the nearest end: with three rows, 99 appends at 3
        // and -5 inserts at 0. The answer is the position really used.
        int at = std::clamp(item->iItem, 0, rowCount);
        Row r;
        r.cells.resize(1);
        if ((item->mask & LVIF_TEXT) && item->pszText && item->pszText != textCallback) r.cells[0] = item->pszText;
        if (item->mask & LVIF_STATE) r.state = item->state & item->stateMask;
        if (item->mask & LVIF_IMAGE) r.image = item->iImage;
        if (item->mask & LVIF_PARAM) r.param = item->lParam;
        if (item->mask & LVIF_INDENT) r.indent = item->iIndent;
        s->rows.insert(s->rows.begin() + at, r);
        // With the mark at 2, an insertion at 1 or 2 moves it to 3, and one at 3 leaves it. A mark
        // of -1 is below any position and stays.
        if (s->selectionMark >= at) ++s->selectionMark;
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        // Sent once the row is in place, so the parent can already query it by this index.
        sendListNotify(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, r.param);
        return at;
    }
    case LVM_SETITEMA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item || item->iItem < 0 || item->iItem >= rowCount || !validSubItem(*s, item->iSubItem)) return FALSE;
        Row& r = s->rows[static_cast<size_t>(item->iItem)];
        if (item->mask & LVIF_TEXT)
            cell(r, item->iSubItem) = (item->pszText && item->pszText != textCallback) ? item->pszText : "";
        // Image, param and indent belong to the whole row, so they are taken only when subitem 0
        // is addressed.
        if (item->iSubItem == 0) {
            if (item->mask & LVIF_IMAGE) r.image = item->iImage;
            if (item->mask & LVIF_PARAM) r.param = item->lParam;
            if (item->mask & LVIF_INDENT) r.indent = item->iIndent;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        // State comes last because setRowState notifies the parent, which may insert or delete
        // rows and so leave the reference r dangling. A refused state answers FALSE although the
        // other fields have been stored.
        if ((item->mask & LVIF_STATE) && item->iSubItem == 0)
            return setRowState(hwnd, s, item->iItem, item->state, item->stateMask) ? TRUE : FALSE;
        return TRUE;
    }
    case LVM_GETITEMA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        if (!item || item->iItem < 0 || item->iItem >= rowCount || !validSubItem(*s, item->iSubItem)) return FALSE;
        const Row& r = s->rows[static_cast<size_t>(item->iItem)];
        if (item->mask & LVIF_TEXT) copyOut(cellText(r, item->iSubItem), item->pszText, item->cchTextMax);
        // Only the bits the caller named in stateMask are reported; the rest read as 0.
        if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
        if (item->mask & LVIF_IMAGE) item->iImage = r.image;
        if (item->mask & LVIF_PARAM) item->lParam = r.param;
        if (item->mask & LVIF_INDENT) item->iIndent = r.indent;
        return TRUE;
    }
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        int row = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!item || row < 0 || row >= rowCount || !validSubItem(*s, item->iSubItem)) return 0;
        // The answer is the number of characters copied, without the null, so a truncated text
        // gives the shortened length.
        return copyOut(cellText(s->rows[static_cast<size_t>(row)], item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMTEXTA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        int row = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!item || row < 0 || row >= rowCount || !validSubItem(*s, item->iSubItem)) return FALSE;
        cell(s->rows[static_cast<size_t>(row)], item->iSubItem) =
            (item->pszText && item->pszText != textCallback) ? item->pszText : "";
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        return TRUE;
    }
    case LVM_DELETEITEM: {
        int row = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (row < 0 || row >= rowCount) return FALSE;
        // The notice goes out before the row is erased, while the parent can still read it and its
        // param. As the parent may delete rows itself, the index is checked again afterwards.
        sendListNotify(hwnd, LVN_DELETEITEM, row, 0, 0, 0, 0, s->rows[static_cast<size_t>(row)].param);
        if (row >= static_cast<int>(s->rows.size())) return FALSE;
        s->rows.erase(s->rows.begin() + row);
        // With the mark at 5, deleting row 3 moves it to 4, deleting row 5 clears it to -1, and
        // deleting row 7 leaves it.
        if (s->selectionMark == row) s->selectionMark = -1;
        else if (s->selectionMark > row) --s->selectionMark;
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        // A TRUE answer to LVN_DELETEALLITEMS spares the per-row notices.
        if (!sendListNotify(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0)) {
            // The rows all stay in place during these notices, so each index matches the row it
            // names; they are cleared together afterwards.
            for (int row = 0; row < static_cast<int>(s->rows.size()); ++row)
                sendListNotify(hwnd, LVN_DELETEITEM, row, 0, 0, 0, 0, s->rows[static_cast<size_t>(row)].param);
        }
        s->rows.clear();
        s->selectionMark = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        return TRUE;
    }
    case LVM_GETNEXTITEM: {
        UINT flags = LOWORD(lParam);
        // A row must have all the wanted bits. With none wanted the test holds for each row, so
        // the call simply steps to the neighbouring one.
        UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
        int start = static_cast<int>(static_cast<INT_PTR>(wParam));
        bool upward = (flags & (LVNI_ABOVE | LVNI_TOLEFT)) != 0;
        if (upward) {
            // The start row itself is not examined: from 4 the search upward looks at 3 down to 0.
            // A start of -1 means the last row here, and row 0 in the downward search below.
            for (int i = (start < 0 ? rowCount : start) - 1; i >= 0; --i)
                if ((s->rows[static_cast<size_t>(i)].state & want) == want) return i;
            return -1;
        }
        for (int i = start < 0 ? 0 : start + 1; i < rowCount; ++i)
            if ((s->rows[static_cast<size_t>(i)].state & want) == want) return i;
        return -1;
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item) return FALSE;
        int row = static_cast<int>(static_cast<INT_PTR>(wParam));
        // Row -1 addresses the whole list. The answer is TRUE even if the parent refuses the
        // change for some rows.
        if (row == -1) {
            for (int i = 0; i < static_cast<int>(s->rows.size()); ++i) setRowState(hwnd, s, i, item->state, item->stateMask);
            return TRUE;
        }
        if (row < 0 || row >= rowCount) return FALSE;
        return setRowState(hwnd, s, row, item->state, item->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: {
        int row = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (row < 0 || row >= rowCount) return 0;
        // lParam is the mask of state bits the caller is interested in.
        return s->rows[static_cast<size_t>(row)].state & static_cast<UINT>(lParam);
    }
    case LVM_GETSELECTEDCOUNT: {
        LRESULT n = 0;
        for (auto& r : s->rows)
            if (r.state & LVIS_SELECTED) ++n;
        return n;
    }
    case LVM_GETSELECTIONMARK: return s->selectionMark;
    case LVM_SETSELECTIONMARK: {
        int old = s->selectionMark;
        s->selectionMark = static_cast<int>(lParam);
        return old;
    }
    case LVM_INSERTCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!col) return -1;
        int columns = static_cast<int>(s->columns.size());
        int at = std::clamp(static_cast<int>(static_cast<INT_PTR>(wParam)), 0, columns);
        Column c;
        if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : "";
        if (col->mask & LVCF_FMT) c.fmt = col->fmt;
        if (col->mask & LVCF_WIDTH) c.cx = col->cx;
        // Without LVCF_SUBITEM the column shows the cell numbered like its position, so columns
        // appended one by one show 0, 1, 2 and so on.
        c.subItem = (col->mask & LVCF_SUBITEM) ? col->iSubItem : at;
        if (col->mask & LVCF_IMAGE) c.image = col->iImage;
        c.order = (col->mask & LVCF_ORDER) ? col->iOrder : at;
        s->columns.insert(s->columns.begin() + at, c);
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        return at;
    }
    case LVM_DELETECOLUMN: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= static_cast<int>(s->columns.size())) return FALSE;
        // Cells and the other columns' subItem values stay as they are, so the remaining columns
        // go on showing the same cells: of subitems 0, 1 and 2, deleting the middle column leaves
        // 0 and 2.
        s->columns.erase(s->columns.begin() + at);
        InvalidateRect(hwnd, nullptr, FALSE);
        viewChanged(hwnd);
        return TRUE;
    }
    case LVM_GETCOLUMNA: {
        auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!col || at < 0 || at >= static_cast<int>(s->columns.size())) return FALSE;
        const Column& c = s->columns[static_cast<size_t>(at)];
        if (col->mask & LVCF_TEXT) copyOut(c.text, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_FMT) col->fmt = c.fmt;
        if (col->mask & LVCF_WIDTH) col->cx = c.cx;
        if (col->mask & LVCF_SUBITEM) col->iSubItem = c.subItem;
        if (col->mask & LVCF_IMAGE) col->iImage = c.image;
        if (col->mask & LVCF_ORDER) col->iOrder = c.order;
        return TRUE;
    }
    case LVM_SETCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!col || at < 0 || at >= static_cast<int>(s->columns.size())) return FALSE;
        Column& c = s->columns[static_cast<size_t>(at)];
        if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : "";
        if (col->mask & LVCF_FMT) c.fmt = col->fmt;
        if (col->mask & LVCF_WIDTH) c.cx = col->cx;
        if (col->mask & LVCF_SUBITEM) c.subItem = col->iSubItem;
        if (col->mask & LVCF_IMAGE) c.image = col->iImage;
        if (col->mask & LVCF_ORDER) c.order = col->iOrder;
        viewChanged(hwnd);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= static_cast<int>(s->columns.size())) return 0;
        return s->columns[static_cast<size_t>(at)].cx;
    }
    case LVM_SETCOLUMNWIDTH: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= static_cast<int>(s->columns.size())) return FALSE;
        // The width is the low word read as a signed number: 0x0064 gives 100 and 0xFFFF gives -1.
        s->columns[static_cast<size_t>(at)].cx = static_cast<int>(static_cast<short>(LOWORD(lParam)));
        viewChanged(hwnd);
        return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = s->exStyle;
        // A zero mask means all bits are replaced. Otherwise only masked bits change: old 0x21
        // with mask 0x20 and value 0 becomes 0x01.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        s->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        viewChanged(hwnd);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_SETBKCOLOR: s->background = static_cast<COLORREF>(lParam); return TRUE;
    // The two text colours are what customDraw offers the parent as a row's starting colours, so a
    // new value reaches the looks at the next paint.
    case LVM_SETTEXTCOLOR: s->textColour = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_SETTEXTBKCOLOR: s->textBackground = static_cast<COLORREF>(lParam); return TRUE;
    // No scroll position is kept, so this only tells whether the row exists, and LVM_GETTOPINDEX
    // answers 0.
    case LVM_ENSUREVISIBLE: return (static_cast<int>(wParam) >= 0 && static_cast<int>(wParam) < rowCount) ? TRUE : FALSE;
    case LVM_REDRAWITEMS: InvalidateRect(hwnd, nullptr, FALSE); return TRUE;
    case LVM_SETITEMCOUNT: return TRUE;
    case LVM_GETTOPINDEX: return 0;
    case LVM_GETCOUNTPERPAGE: {
        RECT r;
        GetClientRect(hwnd, &r);
        // A client height of 190 gives (190 - 20) / 17 = 10 rows. A very low window still answers
        // 1, so callers can count on at least one row.
        return std::max<LONG>((r.bottom - r.top - 20) / 17, 1);
    }
    case WM_PAINT: {
        // Custom draw first, so that its colours are what the view shows.
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint are needed although customDraw takes its own DC: they validate
        // the window, without which WM_PAINT would keep coming.
        BeginPaint(hwnd, &ps);
        customDraw(hwnd, s);
        EndPaint(hwnd, &ps);
        viewChanged(hwnd);
        return 0;
    }
    case WM_GETDLGCODE: {
        // A list with rows takes Enter, for its owner to open the row (as
        // a desktop's list does); an empty one leaves it to the dialog.
        const auto* asked = reinterpret_cast<const MSG*>(lParam);
        // lParam is null when the dialog asks in general and not about one message, hence the test
        // before reading it.
        const bool enter = asked && asked->message == WM_KEYDOWN && asked->wParam == VK_RETURN;
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (enter && rowCount > 0 ? DLGC_WANTMESSAGE : 0);
    }
    case WM_KEYDOWN: {
        // Every key is told to the owner first (LVN_KEYDOWN: Delete removes
        // a row there), Enter then as NM_RETURN. The arrows, Page Up and
        // Page Down (a page of rows), Home and End (with Ctrl too: the
        // first and the last row, where a log's newest record is) move the
        // focused row; the selection follows it alone, as a click on that
        // row leaves it.
        if (!IsWindowEnabled(hwnd)) return 0;
        NMLVKEYDOWN key{};
        key.wVKey = static_cast<WORD>(wParam);
        notifyParent(hwnd, &key.hdr, LVN_KEYDOWN);
        // The owner may have destroyed the list while handling the key. The shared pointer keeps
        // the state alive, but the window must not be used further.
        if (!IsWindow(hwnd)) return 0;
        if (wParam == VK_RETURN) {
            NMHDR header{};
            notifyParent(hwnd, &header, NM_RETURN);
            return 0;
        }
        // Counted again because the owner may have deleted or added rows on LVN_KEYDOWN.
        rowCount = static_cast<int>(s->rows.size());
        if (rowCount == 0) return 0;
        int focused = -1;
        for (int i = 0; i < rowCount && focused < 0; ++i)
            if (s->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) focused = i;
        // A page moves one row less than fits, so one row stays in common: 10 rows per page move
        // the focus by 9. The step is at least 1, or the page keys would stand still in a low
        // window.
        const int page = std::max(static_cast<int>(SendMessageA(hwnd, LVM_GETCOUNTPERPAGE, 0, 0)) - 1, 1);
        int target;
        switch (wParam) {
        case VK_UP: target = focused < 0 ? 0 : std::max(focused - 1, 0); break;
        // With no focused row, -1 + 1 gives row 0 without a special case. Near the end the step is
        // cut short: in 25 rows, Page Down by 9 from row 20 stops at 24.
        case VK_DOWN: target = std::min(focused + 1, rowCount - 1); break;
        case VK_PRIOR: target = focused < 0 ? 0 : std::max(focused - page, 0); break;
        case VK_NEXT: target = std::min(std::max(focused, 0) + page, rowCount - 1); break;
        case VK_HOME: target = 0; break;
        case VK_END: target = rowCount - 1; break;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        // Deselects the others here because setRowState does so only under LVS_SINGLESEL. The
        // focus needs no such step, as gaining it clears the old one; setRowState also checks
        // target again should these notices have removed rows.
        clearOthers(hwnd, s, target, LVIS_SELECTED);
        setRowState(hwnd, s, target, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return 0;
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Carries out a user's click: selection changes first, then the click notices, so the parent finds
// the new selection when it handles them. A disabled list ignores the click.
void userClickListItem(HWND list, int row, int column, UINT code) {
    auto s = state<ListState>(list);
    if (!s || !IsWindowEnabled(list)) return;
    // A row past the end counts as a click on empty space, like -1: the loop below then deselects
    // each row and the notices carry no row.
    if (row >= static_cast<int>(s->rows.size())) row = -1;
    for (int i = 0; i < static_cast<int>(s->rows.size()); ++i)
        if (i != row && (s->rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) setRowState(list, s, i, 0, LVIS_SELECTED);
    if (row >= 0) setRowState(list, s, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    auto activate = [&](UINT nm) {
        NMITEMACTIVATE a{};
        a.iItem = row;
        a.iSubItem = column;
        // The row is looked up at each call, as earlier notices may have removed it; lParam then
        // stays 0.
        if (row >= 0 && row < static_cast<int>(s->rows.size())) a.lParam = s->rows[static_cast<size_t>(row)].param;
        notifyParent(list, &a.hdr, nm);
    };
    // A double click is reported as NM_CLICK followed by NM_DBLCLK. The parent may close the list
    // on the first, so the window is tested before the second.
    if (code == NM_DBLCLK) activate(NM_CLICK);
    if (IsWindow(list)) activate(code);
}

void userClickListColumn(HWND list, int column) {
    auto s = state<ListState>(list);
    if (!s || column < 0 || column >= static_cast<int>(s->columns.size())) return;
    // column is a position in the column list, but the notice carries that column's subItem, which
    // may differ; the item is -1 since no row is involved.
    sendListNotify(list, LVN_COLUMNCLICK, -1, s->columns[static_cast<size_t>(column)].subItem, 0, 0, 0, 0);
}

// Gives the colours recorded at the last paint. column is matched against the subitem in the key,
// not the column's position. When false is answered, for another kind of control or a cell without
// a look, the three outputs are left untouched.
bool listCellLook(HWND list, int row, int column, COLORREF& text, COLORREF& background, bool& customised) {
    auto s = std::dynamic_pointer_cast<ListState>(controlStateOf(list));
    if (!s) return false;
    auto it = s->looks.find({row, column});
    if (it == s->looks.end()) return false;
    text = it->second.text;
    background = it->second.background;
    customised = it->second.customised;
    return true;
}

}  // namespace win32::user
