/*
 * Runs a modal dialog and routes its messages to a C++ object. doModal passes the stored module
 * and template name to doModalTemplate, which sends the object's address along as the creation
 * parameter. dialogProcedure gets it back with WM_INITDIALOG, stores it with the window and looks
 * it up for later messages. The object must stay alive until the modal call returns.
 */
#include "orva3/windows/Dialog/Dialog.h"

#include "orva3/windows/Procedure/UtilityWindow.h"

namespace orva3::windows {

Dialog::Dialog() { initialize(); }

Dialog::~Dialog() = default;

void Dialog::initialize() {
    window = nullptr;
    instance = nullptr;
    result = 0;
    templateName.clear();
}

int Dialog::doModal(HWND parent) {
    // A copy: a handler may change templateName while the dialog runs.
    return doModalTemplate(instance, std::string(templateName), parent);
}

int Dialog::doModalTemplate(HINSTANCE module, std::string name, HWND parent) {
    return static_cast<int>(
        DialogBoxParamA(module, name.c_str(), parent, &Dialog::dialogProcedure, reinterpret_cast<LPARAM>(this)));
}

LRESULT Dialog::defaultProcedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

INT_PTR CALLBACK Dialog::dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* object = reinterpret_cast<Dialog*>(lParam);
        if (!object) return 0;
        // Set before the dispatch, so the WM_INITDIALOG handler can already use the window.
        object->window = hwnd;
        UtilityWindow::setUserData(hwnd, reinterpret_cast<LONG_PTR>(object));
        return object->dispatch(hwnd, message, wParam, lParam);
    }
    // Messages before WM_INITDIALOG (WM_SETFONT) find no object yet.
    auto* object = reinterpret_cast<Dialog*>(UtilityWindow::getUserData(hwnd));
    if (!object) return 0;
    return object->dispatch(hwnd, message, wParam, lParam);
}

}  // namespace orva3::windows
