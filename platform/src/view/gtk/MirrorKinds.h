#pragma once
// The kinds of mirror, each made and updated by its own file.
#include "Mirror.h"

namespace win32::gtkview {

void createContainer(Mirror& m, const Snapshot& s);
void updateContainer(Mirror& m, const Snapshot& s);
void createButton(Mirror& m, const Snapshot& s);
void updateButton(Mirror& m, const Snapshot& s);
void createStatic(Mirror& m, const Snapshot& s);
void updateStatic(Mirror& m, const Snapshot& s);
void createEdit(Mirror& m, const Snapshot& s);
void updateEdit(Mirror& m, const Snapshot& s);
// A one-line entry showing the core's selection and caret (an edit box's,
// or a combo box's edit field), and a selection the person makes with the
// mouse sent to the core (EM_SETSEL, CB_SETEDITSEL for a combo).
void trackEntrySelection(GtkWidget* entry, HWND hwnd, bool combo);
void showEntrySelection(GtkEntry* entry, HWND hwnd, const std::string& text);
// Its overwrite mode (Insert) as the block caret.
void showEntryOverwrite(GtkEntry* entry, HWND hwnd);
void createCombo(Mirror& m, const Snapshot& s);
void updateCombo(Mirror& m, const Snapshot& s);
// A combo box's rectangle includes its dropped list; the box itself is
// as high as one line of its font.
int comboHeight(const Snapshot& s);
void createList(Mirror& m, const Snapshot& s);
void updateList(Mirror& m, const Snapshot& s);
void createUpDown(Mirror& m, const Snapshot& s);
void updateUpDown(Mirror& m, const Snapshot& s);
void createProgress(Mirror& m, const Snapshot& s);
void updateProgress(Mirror& m, const Snapshot& s);
void createTab(Mirror& m, const Snapshot& s);
void updateTab(Mirror& m, const Snapshot& s);

// Mouse buttons of a control as the Win32 messages: press, release and
// double click of the left and right buttons, in the control's client
// coordinates. Answers whether GTK should still see the event.
gboolean forwardButton(GtkWidget* widget, GdkEventButton* event, gpointer hwnd);
// Keyboard focus taken by a control's widget: the core's follows.
gboolean forwardFocus(GtkWidget* widget, GdkEventFocus* event, gpointer hwnd);
// Connects both.
void forwardInput(GtkWidget* widget, HWND hwnd);

}  // namespace win32::gtkview
