#pragma once
// The defender page (tenth tab, after the network): how client addresses
// are scored and banned (the window, the threshold, the points of each
// offence, the ban times and how long a ban counts as a repeat, the IPv6
// prefix scored as one address), the allow list, the sessions one address
// may hold at once and the protection of accounts, each bound to its row of
// defender.xml's table; Apply checks them by the table, stores them in
// dataDefender and hands them to the defender at once. Below them the
// addresses banned now, with an address box and the buttons that ban an
// address or prefix ("遮断", for the defender's first ban time) and lift
// the selected ban ("解除"): these act at once, on the running server and
// its ban list, as the Sessions page's disconnect does, and the list is read
// again each time the page shows. Enter in the address box is 遮断, and
// Delete on a ban in the list 解除.
//
// Threads: user-interface thread only; dataDefender is changed under its
// lock, the defender under its own.
#include <memory>
#include <vector>

#include "RecordPage.h"
#include "SettingsControls.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/ListView/ListView.h"

class PageDefender : public RecordPage {
public:
    PageDefender();
    ~PageDefender() override;

    int processInitDialog() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    int processNotify(NMHDR* header) override;
    int notifyApply(NMHDR* header) override;
    // The records shown again when others changed them (SettingsControls.h).
    int processTimer(WPARAM timerId, LPARAM callback) override;
    int notifySetActive(NMHDR* header) override;

    // The bans in force now into the list.
    void showBans();

private:
    void edited();
    // The address box's address or prefix banned; false (with a box) when
    // it is none.
    bool banTyped();
    void liftSelected();

    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font bodyFont;    // 12 pixels
    orva3::windows::Label header;
    orva3::windows::CheckBox enableBox;
    std::vector<std::unique_ptr<orva3::windows::Label>> labels;
    std::vector<std::unique_ptr<orva3::windows::EditBox>> boxes;
    orva3::windows::Label banLabel;
    orva3::windows::ListView banList;
    orva3::windows::EditBox addressBox;
    orva3::windows::Button banButton;
    orva3::windows::Button liftButton;
    SettingsControls controls;
    bool updating = false;
};
