#pragma once
// What the view's own windows share (message boxes, popup menus, the
// folder browser): each is shown and then the core's modal loop runs until
// the person answers, so the program's timers, paint and posted messages go
// on meanwhile, as under Win32. A question asked on another thread is handed
// to the GTK thread; the asking thread waits and still runs what is sent
// to it.
#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <memory>

#include "../../user/WindowManager.h"
#include "GtkView.h"

namespace win32::gtkview {

// Runs question on the GTK thread and answers its result.
template <class R>
R askGtkThread(GtkView& view, std::function<R()> question) {
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    view.postAction(nullptr, [promise, question] { promise->set_value(question()); });
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        MSG ignored;
        PeekMessageA(&ignored, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);  // runs sent messages
    }
    return answer.get();
}

struct ModalRun {
    bool done = false;
    int answer = 0;
};

// Centres a window over its owner (or the screen's work area) by moving it
// there. GTK's own centring on a parent waits for a window manager's answer
// and leaves the window unpainted where the desktop has none.
void placeCentred(GtkWindow* window, GtkWindow* over);

// The desktop's dialog face colour (the sheet's and the pages' background).
void paintDialogFace(GtkWidget* window);

// A push button of the desktop's size (85 pixels wide at least, as the
// sheets' own buttons, and as high as the theme has it), with a Win32
// label ("&" marks the mnemonic).
GtkWidget* dialogButton(const std::string& sjisLabel);

}  // namespace win32::gtkview
