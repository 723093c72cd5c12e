/*
 * Shows the server's sessions as list rows made from snapshots and ends the one the user selects.
 * refreshList refills sessionList and builds one row from each entry; forceDisconnect goes the
 * other way, from the selected row's snapshot back to the live session with the same id.
 * processCommand leads to these two, and showing the page refreshes as well.
 */
#include "PageSession.h"

#include <vector>

#include "../records/CommandId.h"
#include "../server/OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "../services/SessionSnapshots.h"
#include "GothicFont.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

using namespace CommandId;

namespace {
constexpr int MESSAGE_DISCONNECTED = 2000023;
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
}  // namespace

PageSession::PageSession() {}

PageSession::~PageSession() {}

int PageSession::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(buttonFont, GothicFont::NORMAL);
    const SIZE client = clientSize();
    const int width = client.cx;
    const int height = client.cy;

    header.create(window, ID_HEADER, "FTPサーバのセッション情報です。", 10, 10, 300, 25);
    header.setFont(headerFont, true);
    // The list ends 5 pixels above the button: in a client area 400 high it covers 35 to 355 and
    // the button starts at 360.
    sessionView.create(window, ID_SESSION_LIST, "", 15, 35, width - 15, height - 80, LIST_STYLE, 0);
    sessionView.setExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    sessionView.createColumns();
    sessionView.setSessionList(&sessionList);
    refreshButton.create(window, ID_REFRESH, "更新", width / 2 - 40, height - 40, 80, 23, BS_PUSHBUTTON,
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    refreshButton.setFont(buttonFont, true);

    refreshList(ftpServer);
    return 1;
}

// The old rows go before sessionList is refilled, so rows and snapshots come from the same take.
// The user's selection is lost with the rows.
void PageSession::refreshList(OrvaFtpServer* server)
{
    sessionView.deleteAllItems();
    SessionSnapshots::take(server, sessionList);
    for (const DataSession& snapshot : sessionList.getList()) sessionView.addSession(snapshot);
}

void PageSession::forceDisconnect()
{
    // The search starts before the first row and gives the first selected one, or -1 when none is
    // selected.
    const int row = sessionView.getNextItem(-1, LVNI_SELECTED);
    if (row < 0 || ftpServer == nullptr) return;
    const DataSession snapshot = sessionView.getSession(row);
    {
        OrvaFtpServer::SessionsView sessions = ftpServer->getSessions();
        for (orva3::session::Session* session : sessions) {
            // The session may have ended since the snapshot was taken. Then no id matches, nothing
            // is logged and the row stays until the next refresh.
            if (session->getSessionId() != snapshot.getThreadId()) continue;
            if (orva3::log::Logger::isEnabled(MESSAGE_DISCONNECTED)) {
                orva3::type::PairList values;
                values.add("USER", session->getUser());
                values.add("PID", std::to_string(snapshot.getThreadId()));
                values.add("IPADDRESS", session->getIpAddress());
                values.addInt("PORT", session->getPort());
                orva3::log::Logger::output(MESSAGE_DISCONNECTED, values, "PageSession", "PageSession::processCommand",
                                           178);
            }
            // The record above reads the user, address and port from the session, so it is written
            // before the connection is cut.
            session->disconnect();
            sessionView.deleteSession(row);
            break;
        }
    }
    // Outside the view: pruning deletes ended sessions.
    ftpServer->pruneSessions();
}

int PageSession::processCommand(WORD id, WORD, HWND)
{
    if (id == ID_REFRESH) {
        refreshList(ftpServer);
    } else if (id == ID_FORCE_DISCONNECT) {
        forceDisconnect();
    }
    return 1;
}

int PageSession::processNotify(NMHDR* header)
{
    if (header->hwndFrom == sessionView.getHwnd()) return sessionView.reflectNotify(header);
    return orva3::windows::PropertyPage::processNotify(header);
}

int PageSession::notifyApply(NMHDR*)
{
    // The page has nothing to store, and 0 lets the sheet's Apply go on.
    return 0;
}

int PageSession::notifySetActive(NMHDR*)
{
    refreshButton.enable(serverStateText == SERVER_STATE_RUNNING);
    refreshList(ftpServer);
    return 0;
}
