// ComboBoxEx32: a combo box whose items carry images and indents; the texts
// and the selection behave as in COMBOBOX. Items are inserted at an index
// (-1: the end); an index past the end is refused.
#include <win32/comctl.h>

#include "../user/ComboState.h"
#include "../user/Controls.h"
#include "../user/WindowManager.h"

namespace win32::user {

namespace {

// Only the fields named in the inserted item's mask are copied in; the others keep these zeros,
// which CBEM_GETITEMA then reports.
struct ExItem {
    int image = 0;
    int selectedImage = 0;
    int overlay = 0;
    int indent = 0;
};

// extra runs index for index with the strings of the combo procedure, so an insertion, deletion or
// reset has to change both lists.
struct ComboExState : ComboState {
    std::vector<ExItem> extra;  // beside the texts kept by the combo procedure
};

}  // namespace

LRESULT CALLBACK comboBoxExProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<ComboExState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    // The texts live in a combo state of their own, reached through the
    // combo procedure with the same window.
    switch (message) {
    case CBEM_INSERTITEMA: {
        auto* item = reinterpret_cast<const COMBOBOXEXITEMA*>(lParam);
        if (!item) return -1;
        int count = static_cast<int>(s->extra.size());
        // With three items, -1 becomes 3 and appends, 3 does the same, and 4 or -2 is refused.
        int at = static_cast<int>(item->iItem);
        if (at == -1) at = count;
        if (at < 0 || at > count) return -1;
        const char* text = ((item->mask & CBEIF_TEXT) && item->pszText) ? item->pszText : "";
        // The text goes in before the extra entry: when the combo procedure refuses it, the early
        // return leaves extra as it was and the two lists still match.
        LRESULT r = comboBoxProc(hwnd, CB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        if (r < 0) return -1;
        ExItem e;
        if (item->mask & CBEIF_IMAGE) e.image = item->iImage;
        if (item->mask & CBEIF_SELECTEDIMAGE) e.selectedImage = item->iSelectedImage;
        if (item->mask & CBEIF_OVERLAY) e.overlay = item->iOverlay;
        if (item->mask & CBEIF_INDENT) e.indent = item->iIndent;
        s->extra.insert(s->extra.begin() + at, e);
        // The caller's lParam is not part of ExItem; it is the combo's own item data, which can be
        // set only once the string exists at this index.
        if (item->mask & CBEIF_LPARAM) comboBoxProc(hwnd, CB_SETITEMDATA, static_cast<WPARAM>(at), item->lParam);
        return at;
    }
    case CBEM_GETITEMA: {
        auto* item = reinterpret_cast<COMBOBOXEXITEMA*>(lParam);
        if (!item) return FALSE;
        int count = static_cast<int>(s->extra.size());
        // Index -1 asks for the selected item. A negative answer to CB_GETCURSEL fails the range
        // check below, as does an index past the end.
        int at = item->iItem == -1 ? static_cast<int>(comboBoxProc(hwnd, CB_GETCURSEL, 0, 0)) : static_cast<int>(item->iItem);
        if (at < 0 || at >= count) return FALSE;
        const ExItem& e = s->extra[static_cast<size_t>(at)];
        if ((item->mask & CBEIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            LRESULT len = comboBoxProc(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
            // The buffer has one byte more than the text because CB_GETLBTEXT also writes a
            // terminating null; the resize afterwards drops that byte, and copyText is given the
            // caller's cchTextMax as its limit.
            std::string text(static_cast<size_t>(len) + 1, '\0');
            comboBoxProc(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(len));
            copyText(text, static_cast<WPARAM>(item->cchTextMax), reinterpret_cast<LPARAM>(item->pszText));
        }
        if (item->mask & CBEIF_IMAGE) item->iImage = e.image;
        if (item->mask & CBEIF_SELECTEDIMAGE) item->iSelectedImage = e.selectedImage;
        if (item->mask & CBEIF_OVERLAY) item->iOverlay = e.overlay;
        if (item->mask & CBEIF_INDENT) item->iIndent = e.indent;
        if (item->mask & CBEIF_LPARAM) item->lParam = comboBoxProc(hwnd, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
        return TRUE;
    }
    case CB_DELETESTRING: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= static_cast<int>(s->extra.size())) return CB_ERR;
        // The range check above must come first, since erase with an index outside the vector is
        // undefined. The string itself is then removed by the combo procedure.
        s->extra.erase(s->extra.begin() + at);
        return comboBoxProc(hwnd, message, wParam, lParam);
    }
    case CB_RESETCONTENT:
        s->extra.clear();
        return comboBoxProc(hwnd, message, wParam, lParam);
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
        // Texts go in through CBEM_INSERTITEMA only.
        return CB_ERR;
    // The image list handle is not stored, and no inner combo or edit window is handed out, so the
    // answer to each of these reads as a null handle.
    case CBEM_SETIMAGELIST:
    case CBEM_GETIMAGELIST:
    case CBEM_GETCOMBOCONTROL:
    case CBEM_GETEDITCONTROL:
        return 0;
    default: return comboBoxProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace win32::user
