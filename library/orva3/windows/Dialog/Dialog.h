#pragma once
// A modal dialog run from a template of the program's resources. The system
// creates the window; dialogProcedure binds it to the object at
// WM_INITDIALOG through the user-data word and hands every later message to
// the object's dispatch.
#include <string>
#include "orva3/windows/Procedure/Procedure.h"

namespace orva3::windows {

class Dialog : public Procedure {
public:
    Dialog();
    ~Dialog() override;

    void initialize();
    // Runs the dialog from instance and templateName. Answers what the
    // handlers passed to EndDialog, -1 when the dialog cannot be created.
    int doModal(HWND parent);
    int doModalTemplate(HINSTANCE instance, std::string templateName, HWND parent);
    // Unhandled messages go to the system's dialog manager.
    LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HWND window;  // set at WM_INITDIALOG; stale once doModal has returned
    HINSTANCE instance;
    std::string templateName;
    int result;
};

}  // namespace orva3::windows
