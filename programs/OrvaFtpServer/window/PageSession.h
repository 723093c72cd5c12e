#pragma once
// The Sessions page: one row per live control connection of the listening
// server, rebuilt whenever the page is shown or "更新" is pressed, and the
// forced disconnect of the selected session (popup menu, record 2000023).
//
// Threads: user-interface thread only. Sessions are reached only through a
// view of the server's session list (OrvaFtpServer::getSessions): while the
// page holds one no session is deleted, so the page reads and disconnects
// sessions under a view and keeps nothing but snapshots between actions.
#include "ListViewSession.h"
#include "RecordPage.h"
#include "../records/DataSessionList.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

class OrvaFtpServer;

class PageSession : public RecordPage {
public:
    PageSession();
    ~PageSession() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    int processNotify(NMHDR* header) override;
    int processInitDialog() override;
    int notifyApply(NMHDR* header) override;
    int notifySetActive(NMHDR* header) override;

    // Snapshots and rows of the server's live sessions, numbered from 1;
    // none when there is no server.
    void refreshList(OrvaFtpServer* server);

private:
    void forceDisconnect();

    DataSessionList sessionList;
    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font buttonFont;  // 12 pixels
    orva3::windows::Label header;
    ListViewSession sessionView;
    orva3::windows::Button refreshButton;
};
