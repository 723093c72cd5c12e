#pragma once
// The built-in window classes and their default procedures.
#include <string>
#include <vector>
#include <win32/user.h>

namespace win32::user {

struct BuiltInClass {
    const char* name;
    WNDPROC proc;
};
const std::vector<BuiltInClass>& builtInClasses();

LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK upDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK progressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboBoxExProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tabControlProc(HWND, UINT, WPARAM, LPARAM);

// User actions on controls, as a view turns them into messages; tests use
// them through win32/testing.h.
void userSelectComboItem(HWND combo, int index);
void userClickListItem(HWND list, int row, int column, UINT code);
void userClickListColumn(HWND list, int column);
void userClickUpDown(HWND updown, int delta);
void userSelectTab(HWND tab, int index);
// The desktop iconified or restored a top-level window itself.
void noteMinimized(HWND window, bool minimized);

// State a view mirrors and tests read.
bool listCellLook(HWND list, int row, int column, COLORREF& text, COLORREF& background, bool& customised);
DWORD sheetWizardButtons(HWND sheet);
// The title a wizard shows in its caption: its current page's own
// (PSP_USETITLE); false for a page without one and for other windows.
bool wizardPageTitle(HWND sheet, std::string& title);
// The up-down control that stands beside an edit box as its buddy (aligned
// to it: the two are one spin field to a person); null when none does.
HWND spinArrowsOf(HWND edit);
// An edit box's selection as anchor and caret (byte offsets; the caret is
// where the arrows move from); false for another window.
bool editSelection(HWND edit, size_t& anchor, size_t& caret);
// Whether an edit box (or a combo box's field) types over what follows the
// caret (Insert turned it on); false for another window.
bool editOverwrites(HWND edit);

}  // namespace win32::user
