// The view's look: Win32 windows are laid out in exact pixels, so the
// theme's generous padding and minimum sizes would push controls out of
// their rectangles. These rules keep GTK's widgets within them.
#include "Fonts.h"
#include "GtkView.h"

namespace win32::gtkview {

void installStyle() {
    std::string family = familyForFace("ＭＳ Ｐゴシック");
    std::string css =
        "* { font-family: \"" + family + "\"; font-size: 12px; }\n"
        "button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
        "button.orva-default { border-color: #3a6fb0; box-shadow: inset 0 0 0 1px #3a6fb0; }\n"
        ".orva-updown button { padding: 0; min-width: 0; min-height: 0; border-radius: 0; }\n"
        ".orva-updown button image { -gtk-icon-transform: scale(0.7); }\n"
        "entry { min-height: 0; padding: 0 3px; }\n"
        "combobox button.combo { padding: 0 4px; min-height: 0; }\n"
        "combobox entry { min-height: 0; }\n"
        "checkbutton, radiobutton { padding: 0; min-height: 0; }\n"
        "checkbutton check, radiobutton radio { margin: 0 4px 0 0; min-width: 13px; min-height: 13px; }\n"
        "notebook tab { padding: 2px 8px; min-height: 0; }\n"
        "notebook > header { padding: 0; }\n"
        "progressbar trough, progressbar progress { min-height: 14px; }\n"
        "treeview.view header button { padding: 0 4px; min-height: 0; }\n"
        "frame > label { margin: 0 4px; }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
    g_object_unref(provider);
}

}  // namespace win32::gtkview
