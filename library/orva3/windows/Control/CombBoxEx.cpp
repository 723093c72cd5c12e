/*
 * Appends text items to an extended combo box, which takes them as structures with an explicit
 * position.
 */
#include "orva3/windows/Control/CombBoxEx.h"

#include <win32/comctl.h>

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "COMBOBOXEX32";
    return name;
}
}  // namespace

CombBoxEx::CombBoxEx() : itemCount(0) {}
CombBoxEx::~CombBoxEx() = default;

int CombBoxEx::addItem(const std::string& text) {
    // pszText is not const, so the control gets a writable copy that lives until the message
    // returns.
    std::string copy = text;
    COMBOBOXEXITEMA item{};
    item.mask = CBEIF_TEXT;
    item.iItem = itemCount;
    item.pszText = copy.data();
    item.cchTextMax = static_cast<int>(copy.size());
    // Without a window there is nobody to refuse: nothing is counted.
    if (!window) return -1;
    const int answer = static_cast<int>(SendMessageA(window, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // After a refusal at position 2 the next call tries 2 again.
    if (answer != -1) ++itemCount;
    return answer;
}

std::string CombBoxEx::getClassName() { return windowClass(); }

}  // namespace orva3::windows
