#include "PageLog.h"

#include "../core/CommandId.h"
#include "GothicFont.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {
constexpr UINT READ_PERIOD = 500;
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
}  // namespace

PageLog::PageLog() {}

PageLog::~PageLog()
{
    timer.stop();
    // Waits for a pass that still runs.
    reader.close();
}

int PageLog::processInitDialog()
{
    GothicFont::create(introFont, GothicFont::HEADING);
    GothicFont::create(buttonFont, GothicFont::NORMAL);
    RECT client{};
    orva3::UtilityWindow::getClientRect(window, &client);

    intro.create(window, ID_HEADER, "FTPサーバのログ情報です。", 10, 10, 300, 25, SS_NOTIFY, WS_CHILD | WS_VISIBLE);
    intro.setFont(introFont, true);
    table.create(window, ID_LOG_LIST, "", 15, 35, client.right - 15, client.bottom - 35, LIST_STYLE, 0);
    table.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    table.setupColumns();
    clearButton.create(window, ID_LOG_CLEAR, "クリア", 440, 4, 60, 23, BS_PUSHBUTTON,
                       WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    clearButton.setFont(buttonFont, true);

    timer.start(window, ID_LOG_TIMER, READ_PERIOD);
    // The first pass runs at once.
    reader.start(CREATE_SUSPENDED, 0, nullptr);
    reader.setListView(&table);
    reader.setNotifyWindow(window);
    reader.resume();
    return 1;
}

void PageLog::restartReader()
{
    if (!reader.isEnded()) return;
    reader.close();
    reader.start(CREATE_SUSPENDED, 0, nullptr);
    reader.resume();
}

int PageLog::processTimer(WPARAM timerId, LPARAM)
{
    if (timerId == static_cast<WPARAM>(ID_LOG_TIMER)) restartReader();
    return 0;
}

int PageLog::processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != ThreadLog::ROWS_READY)
        return orva3::windows::PropertyPage::processOtherMessage(message, wParam, lParam);
    reader.deliverRows();
    return 1;
}

int PageLog::processCommand(WORD id, WORD, HWND)
{
    if (id == ID_LOG_CLEAR) reader.clearList();
    return 1;
}

HBRUSH PageLog::processCtlColorStatic(HWND, HDC)
{
    return nullptr;
}

int PageLog::processNotify(NMHDR* header)
{
    if (header != nullptr && header->hwndFrom == table.getHwnd()) return table.reflectNotify(header);
    return orva3::windows::PropertyPage::processNotify(header);
}

int PageLog::notifyApply(NMHDR*)
{
    return 0;
}

int PageLog::notifyReset(NMHDR*)
{
    return 0;
}
