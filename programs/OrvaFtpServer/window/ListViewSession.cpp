/*
 * Shows sessions as rows of text and keeps none of the session data itself. A row is written once
 * from a snapshot; when the page needs the session behind it, the id is read back from the first
 * column and looked up in the bound list. The columns are addressed by fixed numbers, so
 * createColumns and addSession must keep the same order.
 */
#include "ListViewSession.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../server/UtilityServer.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/windows/Menu/PopUpMenu.h"

namespace {
// "YYYY/MM/DD hh:mm:ss" of the connect time's text form, milliseconds cut off.
constexpr std::size_t CONNECT_TIME_LENGTH = 19;

// The protocol a session speaks, by the listener it came through: FTP
// secured by TLS (implicitly or after AUTH TLS) is "ftps".
std::string protocolOf(const DataSession& session)
{
    // A plain "ftp" listener counts as "ftps" once the session is secured, so the same listener
    // can give either name. An unknown listener name is shown as it is.
    const std::string listener = session.getListener();
    if (listener == "sftp") return "sftp";
    if (listener == "ftps-implicit" || (listener == "ftp" && session.isTlsSecured())) return "ftps";
    return listener;
}
}  // namespace

ListViewSession::ListViewSession() : sessionList(nullptr) {}

ListViewSession::~ListViewSession() {}

void ListViewSession::createColumns()
{
    deleteAllColumns();
    // Every column within the page's list, the protocol last included.
    addColumn("ID", 30);
    addColumn("ユーザ名", 80);
    addColumn("IPアドレス", 80);
    addColumn("ポート", 50);
    addColumn("接続時間", 145);
    addColumn("継続時間", 80);
    addColumn("プロトコル", 70);
}

void ListViewSession::setSessionList(DataSessionList* list)
{
    sessionList = list;
}

void ListViewSession::addSession(const DataSession& session)
{
    const int flags = orva3::define::DefineString::NUMBER_NORMAL;
    const int row = getItemCount();
    orva3::type::DateTime connectTime = session.getConnectTime();
    addItem(0, orva3::UtilityNumber::intToString(session.getId(), flags));
    setItemText(row, 1, session.getUserName());
    setItemText(row, 2, session.getIpAddress());
    setItemText(row, 3, orva3::UtilityNumber::intToString(session.getPort(), flags));
    // "2024/01/05 09:03:07.250" has 23 characters; the first 19 end after the seconds.
    setItemText(row, 4, connectTime.toString("", "", "", "").substr(0, CONNECT_TIME_LENGTH));
    setItemText(row, 5, UtilityServer::getElapsedTimeText(connectTime));
    // Worked out when the row is added, so a session secured later keeps its "ftp" in this row.
    setItemText(row, 6, protocolOf(session));
}

void ListViewSession::deleteSession(int row)
{
    deleteItem(row);
}

DataSession ListViewSession::getSession(int row)
{
    // Without a bound list an empty session is returned, so the caller must check what it gets.
    if (sessionList == nullptr) return DataSession();
    return sessionList->findById(getItemNumber(row, 0));
}

int ListViewSession::notifyDoubleClick(NMHDR*)
{
    return 1;
}

int ListViewSession::notifyRightClick(NMHDR*)
{
    // Read at the moment of the click, so the menu follows a server that was stopped while the
    // page is open.
    if (serverStateText != SERVER_STATE_RUNNING) return 1;
    orva3::windows::PopUpMenu menu;
    menu.create();
    menu.addItem("強制切断(&F)", CommandId::ID_FORCE_DISCONNECT);
    menu.addSeparator();
    menu.addItem("キャンセル", CommandId::ID_MENU_CANCEL);
    menu.trackAtCursor(getParent(), 0, nullptr);
    return 1;
}
