#pragma once
// One page of a property sheet: a dialog template bound to this object by
// dialogProcedure at WM_INITDIALOG, with one handler per sheet notification.
//
// Answering the sheet: a handler that wants the sheet to read an answer
// (PSNRET_INVALID to an apply, -1 to stay on a wizard page, TRUE to refuse a
// cancel) stores it with setMessageResult (DWLP_MSGRESULT) and answers 1.
// The sheet clears the result before each notification.
#include <string>
#include "orva3/windows/Procedure/Procedure.h"

namespace orva3::windows {

class PropertyPage : public Procedure {
public:
    PropertyPage();
    ~PropertyPage() override;

    void setTemplate(HINSTANCE instance, const std::string& templateName);
    void setInstance(HINSTANCE instance);
    HINSTANCE getInstance() const;
    void setTemplateName(const std::string& templateName);
    std::string getTemplateName() const;
    // The page's dialog window (null before the sheet first showed it).
    HWND getWindow() const;

    // PSM_CHANGED to the sheet: enables its Apply button.
    bool setChanged();
    // PSM_APPLY to the sheet, as if Apply were pressed.
    bool apply();
    // Stores the answer the sheet reads after this notification.
    void setMessageResult(LONG_PTR value);

    // Wizard sheets. Both post, so the sheet acts after the calling handler
    // has returned. setWizardButtons: PSWIZB_BACK, PSWIZB_NEXT and
    // PSWIZB_FINISH joined (0 leaves only Cancel); non-zero when posted.
    BOOL setWizardButtons(int flags);
    // Presses a button of the given sheet (PSBTN_NEXT moves on exactly as a
    // click on Next does, its PSN_WIZNEXT included, enabled or not); 1 when
    // posted, else 0.
    int pressButton(HWND sheet, int button);

    int processNotify(NMHDR* header) override;
    // Unhandled messages are left to the dialog manager.
    LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual int notifyApply(NMHDR* header);
    virtual int notifyKillActive(NMHDR* header);
    virtual int notifySetActive(NMHDR* header);
    virtual int notifyQueryCancel(NMHDR* header);
    virtual int notifyReset(NMHDR* header);
    virtual int notifyHelp(NMHDR* header);
    virtual int notifyWizFinish(NMHDR* header);
    virtual int notifyWizBack(NMHDR* header);
    virtual int notifyWizNext(NMHDR* header);
    virtual int notifyOther(NMHDR* header);

    static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DLGPROC getDialogProcedure();

protected:
    HWND window;
    HINSTANCE instance;
    std::string templateName;
};

}  // namespace orva3::windows
