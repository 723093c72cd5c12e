#pragma once
// The settings window: a modal property sheet of eleven pages, the program's
// only top-level window. Its modal loop is the program's main loop (shown
// through Property::doModal); closing it ends the program.
//
// The pages are members, built in the order below; the tabs show them in
// another order (Control, Settings, Users, Sessions, Failure rules, Log,
// Help, then TLS, Network, the defender and SFTP after the original seven), the
// first tab being the start page.
#include "PageAccount.h"
#include "PageConfig.h"
#include "PageControl.h"
#include "PageFailure.h"
#include "PageHelp.h"
#include "PageLog.h"
#include "PageNetwork.h"
#include "PageDefender.h"
#include "PageSession.h"
#include "PageSftp.h"
#include "PageTls.h"
#include "orva3/windows/Property/Property.h"

class PropertyZeb : public orva3::windows::Property {
public:
    // Registers the window's dialog templates for the module, binds every
    // page to its template and adds the pages in tab order.
    explicit PropertyZeb(HINSTANCE instance);
    ~PropertyZeb() override;

private:
    PageControl pageControl;
    PageConfig pageConfig;
    PageAccount pageAccount;
    PageSession pageSession;
    PageLog pageLog;
    PageFailure pageFailure;
    PageHelp pageHelp;
    PageTls pageTls;
    PageNetwork pageNetwork;
    PageDefender pageDefender;
    PageSftp pageSftp;
};
