// SHBrowseForFolderA as a Win32 desktop shows it, in Japanese whatever the
// process's locale: "フォルダの参照" with the program's text above a tree
// of folders that opens on the drive C:, the status text (BIF_STATUSTEXT),
// the chosen folder's name in an edit box (BIF_EDITBOX), "新しいフォルダの
// 作成" (BIF_NEWDIALOGSTYLE), OK and Cancel. It is small enough for a
// 1024 x 768 screen. Each folder the person moves to goes to the program's
// callback, which may change the status text and refuse OK.
//
// Folders are read when their branch opens; hidden folders (".name") and
// folders whose names have no Shift_JIS form (which the program could not
// name) are left out, as directory scans leave them out.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>
#include <win32/path.h>
#include <win32/shell.h>

#include <glib/gstdio.h>

#include "Modal.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

enum Column { NAME, PATH, LOADED, COLUMNS };

const char* const newFolderName = "新しいフォルダ";

// The Linux folder's Win32 path ("C:\..."), empty when it has none.
std::string winPathOf(const std::string& linux) {
    std::string win;
    return win32::fromLinuxPath(linux, win) ? win : std::string();
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool isFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folders in a folder, sorted as a file manager sorts them.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;  // sort key, name
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.') continue;
            std::string path = childPath(folder, name);
            if (!isFolder(path) || winPathOf(path).empty()) continue;
            gchar* key = g_utf8_collate_key_for_filename(name.c_str(), -1);
            found.emplace_back(key ? key : name, name);
            g_free(key);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.second);
    return names;
}

struct Browser {
    ModalRun run;
    FolderChoice* choice = nullptr;
    GtkWidget* window = nullptr;
    GtkTreeStore* store = nullptr;
    GtkWidget* tree = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* edit = nullptr;
    GtkWidget* ok = nullptr;
    GtkCellRenderer* nameCell = nullptr;
    std::string selected;  // Linux path of the selected folder
    std::string shownName;  // what the edit box was given
    std::string answer;     // Win32 path (Shift_JIS)

    void finish(const std::string& chosen) {
        if (run.done) return;
        answer = chosen;
        GtkView::instance().endModal(run.done);
    }
};

// Adds a folder's row; a row for a folder not read yet holds one empty
// child, so that it shows it can be opened.
void addRow(GtkTreeStore* store, GtkTreeIter* parent, GtkTreeIter* row, const std::string& name,
            const std::string& path) {
    gtk_tree_store_append(store, row, parent);
    gtk_tree_store_set(store, row, NAME, name.c_str(), PATH, path.c_str(), LOADED, FALSE, -1);
    GtkTreeIter placeholder;
    gtk_tree_store_append(store, &placeholder, row);
    gtk_tree_store_set(store, &placeholder, NAME, "", PATH, "", LOADED, TRUE, -1);
}

std::string pathAt(GtkTreeModel* model, GtkTreeIter* row) {
    gchar* path = nullptr;
    gtk_tree_model_get(model, row, PATH, &path, -1);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// Reads the folder of the row into its children (again when reload).
void load(GtkTreeStore* store, GtkTreeIter* row, bool reload = false) {
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    gboolean loaded = FALSE;
    gtk_tree_model_get(model, row, LOADED, &loaded, -1);
    if (loaded && !reload) return;
    GtkTreeIter child;
    while (gtk_tree_model_iter_children(model, &child, row)) gtk_tree_store_remove(store, &child);
    std::string folder = pathAt(model, row);
    for (const std::string& name : subfolders(folder)) addRow(store, row, &child, name, childPath(folder, name));
    gtk_tree_store_set(store, row, LOADED, TRUE, -1);
}

gboolean rowOpening(GtkTreeView* tree, GtkTreeIter* row, GtkTreePath*, gpointer) {
    load(GTK_TREE_STORE(gtk_tree_view_get_model(tree)), row);
    return FALSE;
}

// The row of a child folder by name, read first.
bool childNamed(GtkTreeStore* store, GtkTreeIter* parent, const std::string& name, GtkTreeIter* found) {
    load(store, parent);
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    bool valid = gtk_tree_model_iter_children(model, found, parent);
    for (; valid; valid = gtk_tree_model_iter_next(model, found)) {
        gchar* shown = nullptr;
        gtk_tree_model_get(model, found, NAME, &shown, -1);
        bool same = shown && name == shown;
        g_free(shown);
        if (same) return true;
    }
    return false;
}

void selectRow(Browser& b, GtkTreeIter* row) {
    GtkTreeModel* model = GTK_TREE_MODEL(b.store);
    GtkTreePath* path = gtk_tree_model_get_path(model, row);
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(b.tree), path);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(b.tree), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(b.tree), path, nullptr, TRUE, 0.3f, 0);
    gtk_tree_path_free(path);
}

// Opens the tree down to the folder (a Linux path) as far as it exists.
void openAt(Browser& b, const std::string& linux) {
    GtkTreeIter row;
    if (!gtk_tree_model_get_iter_first(GTK_TREE_MODEL(b.store), &row)) return;
    gchar** parts = g_strsplit(linux.c_str(), "/", -1);
    for (gchar** p = parts; *p; ++p) {
        if (!**p) continue;
        GtkTreeIter child;
        if (!childNamed(b.store, &row, *p, &child)) break;
        row = child;
    }
    g_strfreev(parts);
    selectRow(b, &row);
}

void selectionChanged(GtkTreeSelection* selection, gpointer data) {
    auto* b = static_cast<Browser*>(data);
    GtkTreeModel* model;
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(selection, &model, &row)) return;
    std::string linux = pathAt(model, &row);
    if (linux.empty() || linux == b->selected) return;
    b->selected = linux;
    std::string folder = winPathOf(linux);
    if (b->edit) {
        gchar* name = nullptr;
        gtk_tree_model_get(model, &row, NAME, &name, -1);
        b->shownName = linux == "/" ? std::string("/") : std::string(name ? name : "");
        g_free(name);
        gtk_entry_set_text(GTK_ENTRY(b->edit), b->shownName.c_str());
    }
    std::string status;
    bool ok = !folder.empty();
    if (ok && b->choice->selected) b->choice->selected(folder, status, ok);
    if (b->status) gtk_label_set_text(GTK_LABEL(b->status), displayText(status).c_str());
    gtk_widget_set_sensitive(b->ok, ok ? TRUE : FALSE);
}

// OK: the folder typed into the edit box (a name is taken inside the
// selected folder, a path as it stands), else the selected one.
void okClicked(GtkButton*, gpointer data) {
    auto* b = static_cast<Browser*>(data);
    std::string target = b->selected;
    if (b->edit) {
        std::string typed = gtk_entry_get_text(GTK_ENTRY(b->edit));
        if (typed != b->shownName && !typed.empty()) {
            std::string linux;
            bool absolute = typed[0] == '\\' || typed[0] == '/' || (typed.size() > 1 && typed[1] == ':');
            if (absolute) target = win32::toLinuxPath(toSjis(typed), linux) ? linux : std::string();
            else target = childPath(b->selected, typed);
        }
    }
    if (target.empty() || !isFolder(target) || winPathOf(target).empty()) {
        // Not a folder: the browser stays, as Win32's does for BIF_VALIDATE.
        gtk_widget_error_bell(b->window);
        return;
    }
    b->finish(winPathOf(target));
}

void cancelClicked(GtkButton*, gpointer data) { static_cast<Browser*>(data)->finish(std::string()); }

gboolean browserDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Browser*>(data)->finish(std::string());
    return TRUE;
}

gboolean browserKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* b = static_cast<Browser*>(data);
    if (e->keyval == GDK_KEY_Escape) {
        b->finish(std::string());
        return TRUE;
    }
    return FALSE;
}

// A new folder in the selected one, named "新しいフォルダ" (numbered when
// that is taken), selected and its name open for editing.
void newFolderClicked(GtkButton*, gpointer data) {
    auto* b = static_cast<Browser*>(data);
    GtkTreeModel* model;
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(b->tree)), &model, &row)) return;
    std::string folder = pathAt(model, &row);
    const std::string base = toUtf8(newFolderName);
    std::string name = base;
    for (int n = 2; ::access(childPath(folder, name).c_str(), F_OK) == 0 && n < 1000; ++n)
        name = base + " (" + std::to_string(n) + ")";
    if (g_mkdir(childPath(folder, name).c_str(), 0777) != 0) {
        gtk_widget_error_bell(b->window);
        return;
    }
    load(b->store, &row, true);
    GtkTreeIter made;
    if (!childNamed(b->store, &row, name, &made)) return;
    selectRow(*b, &made);
    GtkTreePath* path = gtk_tree_model_get_path(model, &made);
    g_object_set(b->nameCell, "editable", TRUE, nullptr);
    // The editor covers the name only: the row's expander and icon stay in sight.
    gtk_tree_view_set_cursor_on_cell(GTK_TREE_VIEW(b->tree), path, gtk_tree_view_get_column(GTK_TREE_VIEW(b->tree), 0),
                                     b->nameCell, TRUE);
    gtk_tree_path_free(path);
}

void nameEdited(GtkCellRendererText* cell, gchar* rowPath, gchar* text, gpointer data) {
    auto* b = static_cast<Browser*>(data);
    g_object_set(cell, "editable", FALSE, nullptr);
    GtkTreeIter row, parent;
    GtkTreeModel* model = GTK_TREE_MODEL(b->store);
    if (!gtk_tree_model_get_iter_from_string(model, &row, rowPath) || !gtk_tree_model_iter_parent(model, &parent, &row))
        return;
    std::string name = text ? text : "";
    std::string from = pathAt(model, &row);
    std::string to = childPath(pathAt(model, &parent), name);
    bool usable = !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
                  !winPathOf(to).empty() && ::access(to.c_str(), F_OK) != 0;
    if (to == from || !usable || g_rename(from.c_str(), to.c_str()) != 0) {
        if (to != from) gtk_widget_error_bell(b->window);
        return;
    }
    load(b->store, &parent, true);
    GtkTreeIter renamed;
    if (childNamed(b->store, &parent, name, &renamed)) selectRow(*b, &renamed);
}

}  // namespace

std::string GtkView::browseFolder(HWND owner, FolderChoice& choice) {
    if (!started && !ensureStarted()) return headlessView().browseFolder(owner, choice);
    if (failed) return headlessView().browseFolder(owner, choice);
    if (!runsEventsHere())
        return askGtkThread<std::string>(*this, [&, this] { return browseFolder(owner, choice); });

    Browser b;
    b.choice = &choice;
    GtkWindow* parent = owner ? gtkWindowOf(owner) : nullptr;
    b.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(b.window);
    gtk_widget_set_name(b.window, "orva-folder-browser");
    frameWhereNoWindowManager(window);
    gtk_window_set_title(window, displayText("フォルダの参照").c_str());
    nameWhenRealized(window);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_modal(window, TRUE);
    if (parent) gtk_window_set_transient_for(window, parent);
    // Whole on a 1024 x 768 screen with its title bar, its buttons and
    // entry as high as the desktop's.
    gtk_window_set_default_size(window, 360, 420);
    paintDialogFace(b.window);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(column), 10);
    gtk_container_add(GTK_CONTAINER(b.window), column);
    if (!choice.title.empty()) {
        GtkWidget* title = gtk_label_new(displayText(choice.title).c_str());
        gtk_label_set_xalign(GTK_LABEL(title), 0);
        gtk_label_set_line_wrap(GTK_LABEL(title), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(title), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(title), 30);
        gtk_box_pack_start(GTK_BOX(column), title, FALSE, FALSE, 0);
    }
    if (choice.flags & BIF_STATUSTEXT) {
        b.status = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(b.status), 0);
        gtk_label_set_ellipsize(GTK_LABEL(b.status), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_width_chars(GTK_LABEL(b.status), 1);
        gtk_box_pack_start(GTK_BOX(column), b.status, FALSE, FALSE, 0);
    }

    b.store = gtk_tree_store_new(COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN);
    GtkTreeIter root;
    addRow(b.store, nullptr, &root, "/", "/");
    b.tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(b.store));
    gtk_widget_set_name(b.tree, "orva-folder-tree");
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(b.tree), FALSE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(b.tree), FALSE);
    b.nameCell = gtk_cell_renderer_text_new();
    GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
    g_object_set(icon, "icon-name", "folder", nullptr);
    GtkTreeViewColumn* names = gtk_tree_view_column_new();
    gtk_tree_view_column_pack_start(names, icon, FALSE);
    gtk_tree_view_column_pack_start(names, b.nameCell, TRUE);
    gtk_tree_view_column_add_attribute(names, b.nameCell, "text", NAME);
    gtk_tree_view_append_column(GTK_TREE_VIEW(b.tree), names);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), b.tree);
    gtk_box_pack_start(GTK_BOX(column), scroller, TRUE, TRUE, 0);

    if (choice.flags & BIF_EDITBOX) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* caption = gtk_label_new_with_mnemonic(mnemonicText("フォルダ(&F):").c_str());
        b.edit = gtk_entry_new();
        gtk_label_set_mnemonic_widget(GTK_LABEL(caption), b.edit);
        gtk_entry_set_activates_default(GTK_ENTRY(b.edit), TRUE);
        // As high as the desktop's entries.
        gtk_widget_set_size_request(b.edit, -1, 34);
        gtk_box_pack_start(GTK_BOX(row), caption, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), b.edit, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    }

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_top(buttons, 4);
    gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);
    GtkWidget* newFolder = nullptr;
    if ((choice.flags & BIF_NEWDIALOGSTYLE) && !(choice.flags & BIF_NONEWFOLDERBUTTON)) {
        newFolder = dialogButton("新しいフォルダの作成(&M)");
        g_signal_connect(newFolder, "clicked", G_CALLBACK(newFolderClicked), &b);
        gtk_box_pack_start(GTK_BOX(buttons), newFolder, FALSE, FALSE, 0);
    }
    GtkWidget* cancel = dialogButton("キャンセル");
    b.ok = dialogButton("OK");
    gtk_style_context_add_class(gtk_widget_get_style_context(b.ok), "orva-default");
    gtk_widget_set_can_default(b.ok, TRUE);
    gtk_window_set_default(window, b.ok);
    // GNOME's order: キャンセル, then OK at the right.
    gtk_box_pack_end(GTK_BOX(buttons), b.ok, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(buttons), cancel, FALSE, FALSE, 0);
    g_signal_connect(b.ok, "clicked", G_CALLBACK(okClicked), &b);
    g_signal_connect(cancel, "clicked", G_CALLBACK(cancelClicked), &b);
    g_signal_connect(b.window, "delete-event", G_CALLBACK(browserDelete), &b);
    g_signal_connect(b.window, "key-press-event", G_CALLBACK(browserKey), &b);
    g_signal_connect(b.tree, "test-expand-row", G_CALLBACK(rowOpening), &b);
    g_signal_connect(b.nameCell, "edited", G_CALLBACK(nameEdited), &b);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(b.tree));
    g_signal_connect(selection, "changed", G_CALLBACK(selectionChanged), &b);

    gtk_widget_show_all(column);
    std::string initial;
    // A folder that does not exist yet (one the program is about to make)
    // opens the browser at the nearest folder above it that does.
    if (choice.initial.empty() || !win32::toLinuxPath(choice.initial, initial)) initial = "/";
    while (initial != "/" && !isFolder(initial)) {
        size_t cut = initial.find_last_of('/');
        initial = cut == 0 || cut == std::string::npos ? "/" : initial.substr(0, cut);
    }
    openAt(b, initial);
    gtk_widget_grab_focus(b.tree);
    placeCentred(window, parent);
    gtk_widget_show(b.window);
    runModal(b.run.done);

    // Nothing of the browser may call back while it goes.
    g_signal_handlers_disconnect_by_data(selection, &b);
    g_signal_handlers_disconnect_by_data(b.tree, &b);
    g_signal_handlers_disconnect_by_data(b.nameCell, &b);
    g_signal_handlers_disconnect_by_data(b.window, &b);
    g_signal_handlers_disconnect_by_data(b.ok, &b);
    g_signal_handlers_disconnect_by_data(cancel, &b);
    if (newFolder) g_signal_handlers_disconnect_by_data(newFolder, &b);
    gtk_widget_destroy(b.window);
    g_object_unref(b.store);
    return b.answer;
}

}  // namespace win32::gtkview
