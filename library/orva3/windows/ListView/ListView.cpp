/*
 * Drives a system list view control by sending it messages, and keeps row and column counts beside
 * it. The add calls place new entries at the counted end and raise the count when the control
 * accepts them, while the plain insert calls leave the counts alone. Cell writes go through one
 * routine that fills an item record from the given values. Notifications that come from this
 * control are routed by code to virtual handlers, which answer 0 unless a derived list overrides
 * them.
 */
#include "orva3/windows/ListView/ListView.h"

#include <new>
#include <vector>

#include "orva3/UtilityNumber.h"

namespace orva3::windows {

namespace {
// The static is built on first use, so static initialisation order across files does not matter.
const std::string& windowClass() {
    static const std::string name = "SysListView32";
    return name;
}
constexpr int plainNumber = 4;
constexpr int firstBufferSize = 512;
}  // namespace

ListView::ListView() : columnCount(0), rowCount(0) {}
ListView::~ListView() = default;

BOOL ListView::setExtendedStyle(DWORD style) {
    // A zero mask in wParam makes the given value replace the whole extended style, so bits left
    // out are switched off. The result is the previous style, not a success flag.
    return static_cast<BOOL>(SendMessageA(window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

bool ListView::insertColumn(int index, const std::string& text, int width, int subItem, int format, int image,
                            int order) {
    // LVCOLUMNA takes a writable char pointer, so the text is copied; the copy has to live until
    // the message returns.
    std::string copy = text;
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format == -1 ? LVCFMT_LEFT : format;
    column.cx = width;
    column.pszText = copy.data();
    // Without a subitem the column shows the one with its own index: inserting at 2 gives subitem
    // 2.
    column.iSubItem = subItem == -1 ? index : subItem;
    if (image != -1) {
        column.mask |= LVCF_IMAGE;
        column.iImage = image;
    }
    if (order != -1) {
        column.mask |= LVCF_ORDER;
        column.iOrder = order;
    }
    // A message to no window answers 0, which the test against -1 below would take for a column
    // inserted at index 0.
    if (!window) return false;
    return SendMessageA(window, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)) != -1;
}

bool ListView::addColumn(const std::string& text, int width, int subItem, int format, int image, int order) {
    // The count doubles as the next index: with two columns present, the new one goes in at 2.
    const bool done = insertColumn(columnCount, text, width, subItem, format, image, order);
    if (done) ++columnCount;
    return done;
}

bool ListView::deleteColumn(int index) {
    const bool done = SendMessageA(window, LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0) == 1;
    if (done) --columnCount;
    return done;
}

bool ListView::deleteAllColumns() {
    // Deletes at index 0 until the control refuses, so columns that were never counted go too.
    // Without a window the loop is skipped and just the count is reset.
    while (window && SendMessageA(window, LVM_DELETECOLUMN, 0, 0) == 1) {
    }
    columnCount = 0;
    return false;
}

// The state mask written with a given state is the state itself: no caller
// gives one, and the row's other states stay as they are.
void ListView::fillItem(LVITEMA& item, int row, int column, const std::string& text, int state, int image,
                        LPARAM parameter) {
    item = LVITEMA{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    // The item borrows the text's memory, so it must be sent while the string is still alive. The
    // const_cast is there because the field also serves reads.
    item.pszText = const_cast<char*>(text.c_str());
    if (state != -1) {
        item.mask |= LVIF_STATE;
        item.state = static_cast<UINT>(state);
        item.stateMask = static_cast<UINT>(state);
    }
    if (image != -1) {
        item.mask |= LVIF_IMAGE;
        item.iImage = image;
    }
    if (parameter != -1) {
        item.mask |= LVIF_PARAM;
        item.lParam = parameter;
    }
}

bool ListView::insertItem(int row, int column, const std::string& text, int state, int image, LPARAM parameter) {
    // As for columns, a 0 from a missing window would pass for row 0. The set and get calls need
    // no such check, because 0 already means failure there.
    if (!window) return false;
    LVITEMA item;
    fillItem(item, row, column, text, state, image, parameter);
    if (column <= 0)
        return SendMessageA(window, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) != -1;
    return sendSetItem(item);
}

bool ListView::addItem(int column, const std::string& text, int state, int image, LPARAM parameter) {
    // A refused row is not counted, so the next row still lands at the end.
    const bool done = window && insertItem(rowCount, column, text, state, image, parameter);
    // Setting a cell in another column makes no new row, so it must not move the count.
    if (done && column <= 0) ++rowCount;
    return done;
}

bool ListView::setItem(int row, int column, const std::string& text, int state, int image, LPARAM parameter) {
    LVITEMA item;
    fillItem(item, row, column, text, state, image, parameter);
    return sendSetItem(item);
}

bool ListView::sendSetItem(LVITEMA& item) {
    return SendMessageA(window, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool ListView::sendGetItem(LVITEMA& item) {
    return SendMessageA(window, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool ListView::setItemText(int row, int column, const std::string& text) {
    return setItem(row, column, text, -1, -1, -1);
}

bool ListView::setItemNumber(int row, int column, int number) {
    return setItemText(row, column, UtilityNumber::intToString(number, plainNumber));
}

bool ListView::getItem(int row, int column, std::string* text, UINT* state, int* image, LPARAM* parameter) {
    LVITEMA item{};
    if (text) item.mask |= LVIF_TEXT;
    if (state) {
        item.mask |= LVIF_STATE;
        // Asks for every state bit; callers pick out the ones they need.
        item.stateMask = ~0U;
    }
    if (image) item.mask |= LVIF_IMAGE;
    if (parameter) item.mask |= LVIF_PARAM;
    item.iItem = row;
    item.iSubItem = column;

    // Reads with a buffer that doubles from 512 bytes until the text leaves room to spare. A
    // 600-byte text fills 511 bytes on the first pass and is read whole on the second, at 1024.
    std::vector<char> buffer;
    size_t size = firstBufferSize;
    bool done = false;
    for (;;) {
        try {
            buffer.assign(size, '\0');
        } catch (const std::bad_alloc&) {
            // An earlier pass may have set this to true with a cut text, so running out of memory
            // has to turn the read into a failure.
            done = false;
            break;
        }
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(size);
        done = sendGetItem(item);
        if (!done) break;
        // Guarantees an end for the length check below even when the control filled the whole
        // buffer.
        buffer[size - 1] = '\0';
        // A text that fills the buffer may have been cut: ask again with more.
        if (!text || std::char_traits<char>::length(buffer.data()) < size - 1) break;
        size *= 2;
    }
    // A failed read empties the caller's text, so no old value survives.
    if (text) *text = done ? std::string(buffer.data()) : std::string();
    if (state) *state = item.state;
    if (image) *image = item.iImage;
    if (parameter) *parameter = item.lParam;
    return done;
}

std::string ListView::getItemText(int row, int column) {
    std::string text;
    getItem(row, column, &text);
    return text;
}

int ListView::getItemNumber(int row, int column) { return UtilityNumber::stringToInt(getItemText(row, column)); }

int ListView::getItemCount() { return rowCount; }

bool ListView::deleteItem(int row) {
    const bool done = SendMessageA(window, LVM_DELETEITEM, static_cast<WPARAM>(row), 0) == 1;
    if (done) --rowCount;
    return done;
}

bool ListView::deleteAllItems() {
    if (!window) return false;
    // If the control refuses, the count stays as it was.
    if (!SendMessageA(window, LVM_DELETEALLITEMS, 0, 0)) return false;
    rowCount = 0;
    return true;
}

int ListView::getNextItem(int start, int flags) {
    return static_cast<int>(
        SendMessageA(window, LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags & 0xFFFF)));
}

bool ListView::setItemState(int row, UINT state, UINT stateMask) {
    // No item mask is set, because LVM_SETITEMSTATE looks at state and stateMask alone. State 0
    // with a bit in the mask clears that bit, which fillItem cannot do since it uses the state as
    // its own mask.
    LVITEMA item{};
    item.state = state;
    item.stateMask = stateMask;
    return SendMessageA(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

std::string ListView::getClassName() { return windowClass(); }

int ListView::notifyReturn(NMHDR* header) { return notifyDoubleClick(header); }

int ListView::notifyOther(NMHDR* header) {
    // Notices from other controls are turned away before the header is cast to a list view record.
    if (!header || !window || header->hwndFrom != window) return 0;
    switch (header->code) {
    // NMHDR is the first member of the larger record, which makes the cast valid.
    case LVN_KEYDOWN: return notifyListKey(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
    case LVN_COLUMNCLICK: return notifyColumnClick(header);
    case LVN_BEGINLABELEDITA: return notifyBeginLabelEdit(header);
    case LVN_ENDLABELEDITA: return notifyEndLabelEdit(header);
    default: return 0;
    }
}

int ListView::notifyListKey(WORD) { return 0; }
int ListView::notifyColumnClick(NMHDR*) { return 0; }
int ListView::notifyBeginLabelEdit(NMHDR*) { return 0; }
int ListView::notifyEndLabelEdit(NMHDR*) { return 0; }

}  // namespace orva3::windows
