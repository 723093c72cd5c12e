// What needs a person: message boxes, popup menus and the folder browser.
// Each shows its GTK window and runs the core's modal loop until the person
// answers, so the program's timers, paint and posted messages go on meanwhile,
// as they do under a Win32 message box. Asked from another thread, the
// question is handed to the GTK thread and the asking thread waits, still
// running what is sent to it.
#include <algorithm>
#include <future>
#include <thread>
#include <win32/path.h>
#include <win32/shell.h>

#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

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

struct BoxButton {
    int id;
    const char* label;
};

std::vector<BoxButton> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止(&A)"}, {IDRETRY, "再試行(&R)"}, {IDIGNORE, "無視(&I)"}};
    case MB_YESNOCANCEL: return {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}, {IDCANCEL, "キャンセル"}};
    case MB_YESNO: return {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "再試行(&R)"}, {IDCANCEL, "キャンセル"}};
    default: return {{IDOK, "OK"}};
    }
}

// The icon a Win32 message box shows for its type, from the icon theme.
const char* iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "dialog-error";
    case MB_ICONQUESTION: return "dialog-question";
    case MB_ICONEXCLAMATION: return "dialog-warning";
    case MB_ICONASTERISK: return "dialog-information";
    default: return nullptr;
    }
}

GtkMessageType messageTypeOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION: return GTK_MESSAGE_WARNING;
    case MB_ICONASTERISK: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
    }
}

// Centres a dialog over its parent (or the screen) by moving it there.
// GTK's own centring on a parent waits for a window manager's answer and
// leaves the dialog unpainted where the desktop has none.
void placeCentred(GtkWindow* dialog, GtkWindow* over) {
    GtkRequisition size;
    gtk_widget_get_preferred_size(GTK_WIDGET(dialog), nullptr, &size);
    int x = 0, y = 0, w = 0, h = 0;
    if (over && gtk_widget_get_mapped(GTK_WIDGET(over))) {
        gtk_window_get_position(over, &x, &y);
        gtk_window_get_size(over, &w, &h);
    } else {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
        x = area.x;
        y = area.y;
        w = area.width;
        h = area.height;
    }
    gtk_window_set_position(dialog, GTK_WIN_POS_NONE);
    gtk_window_move(dialog, std::max(0, x + (w - size.width) / 2), std::max(0, y + (h - size.height) / 2));
}

// What an open message box answers when the session ends.
int sessionEndAnswer(const std::vector<BoxButton>& buttons) {
    for (int wanted : {IDCANCEL, IDNO})
        for (const BoxButton& b : buttons)
            if (b.id == wanted) return wanted;
    return buttons.front().id;
}

struct ModalRun {
    bool done = false;
    int answer = 0;
};

}  // namespace

int GtkView::messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (!started && !ensureStarted()) return headlessView().messageBox(owner, text, caption, type);
    if (failed) return headlessView().messageBox(owner, text, caption, type);
    if (!runsEventsHere())
        return askGtkThread<int>(*this, [=, this] { return messageBox(owner, text, caption, type); });

    auto buttons = buttonsOf(type);
    GtkWindow* parent = owner ? gtkWindowOf(owner) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, messageTypeOf(type), GTK_BUTTONS_NONE, "%s",
                                            displayText(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), displayText(caption).c_str());
    if (const char* icon = iconOf(type)) {
        // Beside the text, as a Win32 message box shows it.
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
        GtkWidget* row = gtk_widget_get_parent(area);
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_widget_set_name(image, "orva-message-icon");
        if (row && GTK_IS_BOX(row)) {
            gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
            gtk_box_reorder_child(GTK_BOX(row), image, 0);
        }
    }
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    bool closable = false;
    for (auto& b : buttons) {
        gtk_dialog_add_button(GTK_DIALOG(box), mnemonicText(b.label).c_str(), b.id);
        closable = closable || b.id == IDCANCEL;
    }
    // The close box answers Cancel, or OK when that is the only button; a
    // box without either cannot be closed that way, as in Win32.
    closable = closable || buttons.size() == 1;
    gtk_window_set_deletable(GTK_WINDOW(box), closable ? TRUE : FALSE);
    UINT which = (type & MB_DEFMASK) >> 8;
    int defaultId = buttons[which < buttons.size() ? which : 0].id;
    gtk_dialog_set_default_response(GTK_DIALOG(box), defaultId);
    if (GtkWidget* d = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), defaultId)) gtk_widget_grab_focus(d);
    gtk_widget_set_name(box, "orva-message-box");

    ModalRun run;
    int closeAnswer = closable ? (buttons.size() == 1 ? buttons[0].id : IDCANCEL) : 0;
    g_object_set_data(G_OBJECT(box), "orva-close-answer", GINT_TO_POINTER(closeAnswer));
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         auto* r = static_cast<ModalRun*>(data);
                         int close = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "orva-close-answer"));
                         if (response == GTK_RESPONSE_DELETE_EVENT) {
                             if (!close) return;
                             response = close;
                         }
                         if (response <= 0) return;
                         r->answer = response;
                         GtkView::instance().endModal(r->done);
                     }),
                     &run);
    gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(box)));
    placeCentred(GTK_WINDOW(box), parent);
    gtk_widget_show_all(box);
    if (!runModal(run.done, true)) {
        // The session ended: the box goes with the program and answers as a
        // person who wants nothing done would (Cancel, else No).
        g_signal_handlers_disconnect_by_data(box, &run);
        run.answer = sessionEndAnswer(buttons);
    }
    gtk_widget_destroy(box);
    return run.answer ? run.answer : defaultId;
}

UINT GtkView::trackMenu(HWND owner, const std::vector<MenuChoiceItem>& items, int x, int y) {
    if (!started && !ensureStarted()) return headlessView().trackMenu(owner, items, x, y);
    if (failed) return headlessView().trackMenu(owner, items, x, y);
    if (!runsEventsHere())
        return askGtkThread<UINT>(*this, [=, this] { return trackMenu(owner, items, x, y); });

    GtkWidget* menu = gtk_menu_new();
    gtk_widget_set_name(menu, "orva-popup-menu");
    ModalRun run;
    for (auto& item : items) {
        GtkWidget* entry;
        if (item.separator) {
            entry = gtk_separator_menu_item_new();
        } else {
            entry = (item.state & MF_CHECKED) ? gtk_check_menu_item_new_with_mnemonic(mnemonicText(item.text).c_str())
                                              : gtk_menu_item_new_with_mnemonic(mnemonicText(item.text).c_str());
            if (item.state & MF_CHECKED) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), TRUE);
            if (item.state & (MF_GRAYED | MF_DISABLED)) gtk_widget_set_sensitive(entry, FALSE);
            g_object_set_data(G_OBJECT(entry), "orva-id", GUINT_TO_POINTER(item.id));
            g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer data) {
                                 static_cast<ModalRun*>(data)->answer =
                                     static_cast<int>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(i), "orva-id")));
                             }),
                             &run);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        gtk_widget_show(entry);
    }
    // GTK closes the menu before it activates the chosen item: the end is
    // taken once the activation had its turn.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                         g_idle_add(+[](gpointer d) -> gboolean {
                             GtkView::instance().endModal(static_cast<ModalRun*>(d)->done);
                             return G_SOURCE_REMOVE;
                         },
                                    data);
                     }),
                     &run);
    // The menu opens at the screen point, placed relative to the owner's
    // window when it has one on the screen.
    GdkWindow* relative = gdk_get_default_root_window();
    GdkRectangle at{x, y, 1, 1};
    GtkWindow* parent = owner ? gtkWindowOf(owner) : nullptr;
    if (parent && gtk_widget_get_mapped(GTK_WIDGET(parent))) {
        gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(parent), nullptr);
        relative = gtk_widget_get_window(GTK_WIDGET(parent));
        int ox = 0, oy = 0;
        gdk_window_get_origin(relative, &ox, &oy);
        at.x -= ox;
        at.y -= oy;
    }
    // The click that opened the menu was handled before (the program's loop
    // ran its notification); it is still the menu's trigger, so that its
    // button's release does not close the menu at once.
    GdkEvent* trigger = lastPress ? gdk_event_copy(lastPress) : gdk_event_new(GDK_BUTTON_PRESS);
    if (!lastPress) {
        trigger->button.window = GDK_WINDOW(g_object_ref(relative));
        trigger->button.time = GDK_CURRENT_TIME;
        trigger->button.button = 3;
        gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    }
    gtk_menu_popup_at_rect(GTK_MENU(menu), relative, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    runModal(run.done);
    gtk_widget_destroy(menu);
    return static_cast<UINT>(run.answer);
}

std::string GtkView::browseFolder(HWND owner, FolderChoice& choice) {
    if (!started && !ensureStarted()) return headlessView().browseFolder(owner, choice);
    if (failed) return headlessView().browseFolder(owner, choice);
    if (!runsEventsHere())
        return askGtkThread<std::string>(*this, [&, this] { return browseFolder(owner, choice); });

    std::string title = choice.title.empty() ? std::string("フォルダの参照") : choice.title;
    GtkWindow* parent = owner ? gtkWindowOf(owner) : nullptr;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(displayText(title).c_str(), parent,
                                                     GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                     mnemonicText("キャンセル").c_str(), GTK_RESPONSE_CANCEL,
                                                     "OK", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_widget_set_name(chooser, "orva-folder-chooser");
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    GtkWidget* status = nullptr;
    if (choice.flags & BIF_STATUSTEXT) {
        status = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(status), 0);
        gtk_label_set_ellipsize(GTK_LABEL(status), PANGO_ELLIPSIZE_MIDDLE);
        gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), status);
    }
    std::string initial;
    if (!choice.initial.empty() && win32::toLinuxPath(choice.initial, initial))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), initial.c_str());

    struct Browse {
        ModalRun run;
        FolderChoice* choice;
        GtkWidget* status;
        std::string last;
    } browse{{}, &choice, status, {}};
    auto folderOf = [](GtkFileChooser* c) {
        gchar* name = gtk_file_chooser_get_filename(c);
        if (!name) name = gtk_file_chooser_get_current_folder(c);
        std::string linux = name ? name : "";
        g_free(name);
        std::string win;
        return (!linux.empty() && win32::fromLinuxPath(linux, win)) ? win : std::string();
    };
    auto moved = [](GtkFileChooser* c, gpointer data) {
        auto* b = static_cast<Browse*>(data);
        gchar* name = gtk_file_chooser_get_filename(c);
        if (!name) name = gtk_file_chooser_get_current_folder(c);
        std::string linux = name ? name : "";
        g_free(name);
        std::string folder;
        if (linux.empty() || !win32::fromLinuxPath(linux, folder) || folder == b->last || !b->choice->selected) return;
        b->last = folder;
        std::string text;
        bool ok = true;
        b->choice->selected(folder, text, ok);
        if (b->status) gtk_label_set_text(GTK_LABEL(b->status), displayText(text).c_str());
        gtk_dialog_set_response_sensitive(GTK_DIALOG(gtk_widget_get_toplevel(GTK_WIDGET(c))), GTK_RESPONSE_ACCEPT,
                                          ok ? TRUE : FALSE);
    };
    g_signal_connect(chooser, "selection-changed", G_CALLBACK(+moved), &browse);
    g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(+moved), &browse);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                         auto* b = static_cast<Browse*>(data);
                         b->run.answer = response;
                         GtkView::instance().endModal(b->run.done);
                     }),
                     &browse);
    gtk_window_set_default_size(GTK_WINDOW(chooser), 640, 440);
    gtk_widget_set_size_request(chooser, 640, 440);
    placeCentred(GTK_WINDOW(chooser), parent);
    gtk_widget_show_all(chooser);
    runModal(browse.run.done);
    std::string chosen = browse.run.answer == GTK_RESPONSE_ACCEPT ? folderOf(GTK_FILE_CHOOSER(chooser)) : std::string();
    gtk_widget_destroy(chooser);
    return chosen;
}

}  // namespace win32::gtkview
