#include "StatusColumnDraw.h"

int drawStatusColumn(orva3::windows::ListView& list, NMHDR* header, int column,
                     const std::string& enabledText)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    LONG_PTR answer;
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        answer = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT:
        answer = CDRF_NOTIFYSUBITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (draw->iSubItem == column) {
            const int row = static_cast<int>(draw->nmcd.dwItemSpec);
            draw->clrText = list.getItemText(row, column) == enabledText ? RGB(0, 0, 255) : RGB(255, 0, 0);
        } else {
            draw->clrText = RGB(0, 0, 0);
        }
        answer = CDRF_NEWFONT;
        break;
    default:
        return 0;
    }
    SetWindowLongPtrA(list.getParent(), DWLP_MSGRESULT, answer);
    return 1;
}
