/*
 * Connects the messages of a dialog page to its PropertyPage object. At WM_INITDIALOG the dialog
 * procedure takes the object from the page record and keeps it in the window's user data, where
 * later messages find it before they go to the inherited dispatch. processNotify sorts sheet
 * notifications by code to virtual handlers, which answer 0 unless overridden. setChanged, apply
 * and setMessageResult need the window stored at that binding and do nothing before it.
 */
#include "orva3/windows/Property/PropertyPage.h"

#include "orva3/windows/DestructorTrace.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

namespace orva3::windows {

PropertyPage::PropertyPage() : window(nullptr), instance(nullptr) {}

PropertyPage::~PropertyPage() {
    traceDestructor(TRACE_DESTRUCTOR_BEGIN, "Windows/Property/PropertyPage", "PropertyPage::~PropertyPage", 35);
    // The template name is released with the members, after this body.
    traceDestructor(TRACE_DESTRUCTOR_END, "Windows/Property/PropertyPage", "PropertyPage::~PropertyPage", 37);
}

void PropertyPage::setTemplate(HINSTANCE module, const std::string& name) {
    setInstance(module);
    setTemplateName(name);
}

void PropertyPage::setInstance(HINSTANCE module) { instance = module; }

HINSTANCE PropertyPage::getInstance() const { return instance; }

void PropertyPage::setTemplateName(const std::string& name) { templateName = name; }

std::string PropertyPage::getTemplateName() const { return templateName; }

HWND PropertyPage::getWindow() const { return window; }

bool PropertyPage::setChanged() {
    if (!window) return false;
    // The sheet is the page window's parent, and wParam tells it which page changed. The message
    // is sent, so the sheet has reacted when this returns.
    return SendMessageA(GetParent(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0) != 0;
}

bool PropertyPage::apply() {
    if (!window) return false;
    // Sent, not posted: the pages' apply handlers run before this returns, so a call from inside a
    // handler is nested.
    return SendMessageA(GetParent(window), PSM_APPLY, 0, 0) != 0;
}

void PropertyPage::setMessageResult(LONG_PTR value) {
    if (window) SetWindowLongPtrA(window, DWLP_MSGRESULT, value);
}

BOOL PropertyPage::setWizardButtons(int flags) {
    return PostMessageA(GetParent(window), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

int PropertyPage::pressButton(HWND sheet, int button) {
    // The sheet is a parameter, so this does not depend on the page's own window.
    return PostMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0) ? 1 : 0;
}

int PropertyPage::processNotify(NMHDR* header) {
    if (!header) return 0;
    switch (header->code) {
    case PSN_APPLY: return notifyApply(header);
    case PSN_KILLACTIVE: return notifyKillActive(header);
    case PSN_SETACTIVE: return notifySetActive(header);
    case PSN_QUERYCANCEL: return notifyQueryCancel(header);
    case PSN_RESET: return notifyReset(header);
    case PSN_HELP: return notifyHelp(header);
    case PSN_WIZFINISH: return notifyWizFinish(header);
    case PSN_WIZBACK: return notifyWizBack(header);
    case PSN_WIZNEXT: return notifyWizNext(header);
    // The whole header is passed on, so an override can tell the remaining codes apart.
    default: return notifyOther(header);
    }
}

// From a dialog procedure 0 means "not handled", and the dialog manager then does its default
// work; DefWindowProc must not be called for a dialog here.
LRESULT PropertyPage::defaultProcedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

// These defaults leave the cleared message result alone, which lets the sheet go on: an apply is
// accepted, a page may be left and a cancel is allowed.
int PropertyPage::notifyApply(NMHDR*) { return 0; }
int PropertyPage::notifyKillActive(NMHDR*) { return 0; }
int PropertyPage::notifySetActive(NMHDR*) { return 0; }
int PropertyPage::notifyQueryCancel(NMHDR*) { return 0; }
int PropertyPage::notifyReset(NMHDR*) { return 0; }
int PropertyPage::notifyHelp(NMHDR*) { return 0; }
int PropertyPage::notifyWizFinish(NMHDR*) { return 0; }
int PropertyPage::notifyWizBack(NMHDR*) { return 0; }
int PropertyPage::notifyWizNext(NMHDR*) { return 0; }
int PropertyPage::notifyOther(NMHDR*) { return 0; }

INT_PTR CALLBACK PropertyPage::dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the sheet's copy of the page record; its lParam is the page.
        auto* record = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
        auto* page = record ? reinterpret_cast<PropertyPage*>(record->lParam) : nullptr;
        // Without an object nothing is stored in the window, so its later messages also end with
        // 0.
        if (!page) return 0;
        // Stored before dispatch so that the init handler can already use the window. A later
        // showing of the page replaces the old handle here.
        page->window = hwnd;
        UtilityWindow::setUserData(hwnd, reinterpret_cast<LONG_PTR>(page));
        return page->dispatch(hwnd, message, wParam, lParam);
    }
    auto* page = reinterpret_cast<PropertyPage*>(UtilityWindow::getUserData(hwnd));
    // A dialog gets some messages, such as WM_SETFONT, before WM_INITDIALOG, when no object is
    // bound yet.
    if (!page) return 0;
    return page->dispatch(hwnd, message, wParam, lParam);
}

DLGPROC PropertyPage::getDialogProcedure() { return &PropertyPage::dialogProcedure; }

}  // namespace orva3::windows
