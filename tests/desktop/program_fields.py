"""Every editable field of the real OrvaFtpServer takes the keys a text
field takes, under real X input:

- the number fields of 構成: Ctrl+A selects the whole number, what is typed
  replaces it; Shift+Home selects back to the start; the port field takes
  no sixth digit and shows 65535 whole (five glyphs drawn in the box);
- the failure-rule dialog's editable drop-downs (ユーザ, コード): Ctrl+A and
  Shift+Home/End select, and typed text goes in at the caret (Home, then a
  digit, puts the digit first)."""

import desktop
import serverdesktop as sd
from serverdesktop import harness

RULE_DIALOG = "ORVA FTPサーバ　－障害情報－"


def typed(server, app, box, keys, text, wanted):
    """Presses the keys, types the text; the box must then show wanted."""
    if keys:
        server.key(*keys)
    if text:
        server.type_text(text)
    return app.wait_entry(kind="window", hwnd=box["hwnd"], text=wanted)


def glyphs_in(server, app, box):
    """The glyphs drawn inside the box (its frame left out)."""
    screen, now = app.painted(box)
    inner = screen.crop(now["x"] + 2, now["y"] + 2, now["w"] - 4, now["h"] - 4)
    return [c for c in desktop.glyph_cells(inner) if c[1] - c[0] >= 3], now


def number_fields(server, tree, app, out):
    port = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    desktop.click_into(server, app, port)
    typed(server, app, port, ["ctrl+a"], "99999", "99999")
    # No sixth digit: the 7 is refused, so the BackSpace after it takes a 9.
    server.key("End")
    server.type_text("7")
    typed(server, app, port, ["BackSpace"], "", "9999")
    typed(server, app, port, ["ctrl+a"], "65535", "65535")
    cells, shown = glyphs_in(server, app, port)
    screen = server.screenshot()
    desktop.check_screen(screen, "program-port-65535", out, dict(shown, x=shown["x"] - 10, y=shown["y"] - 10,
                                                                  w=shown["w"] + 40, h=shown["h"] + 20))
    assert len(cells) == 5, "65535 is not drawn whole in the port field: %r" % (cells,)

    timeout = app.wait_entry(kind="window", cls="EDIT", text=tree.written_config["controlTimeout"])
    desktop.click_into(server, app, timeout)
    typed(server, app, timeout, ["End", "shift+Home"], "42", "42")
    typed(server, app, timeout, ["ctrl+a"], "1234567890123", "1234567890")


def rule_combos(server, tree, app, out):
    sd.show_tab(server, app, "障害条件", dict(kind="window", cls="SysListView32"))
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="追加"))
    dialog = app.wait_entry(kind="window", cls="#32770", text=RULE_DIALOG)
    code = app.wait_entry(kind="window", cls="ComboBoxEx32", text="0", inside=dialog)
    # The field, left of the arrow.
    server.click(code["x"] + 10, code["y"] + code["h"] // 2)
    app.wait_entry(kind="window", hwnd=code["hwnd"], flags_re="f")
    typed(server, app, code, ["ctrl+a"], "421", "421")
    typed(server, app, code, ["Home"], "5", "5421")
    typed(server, app, code, ["shift+End"], "3", "53")
    typed(server, app, code, ["End", "shift+Home"], "550", "550")
    screen, shown = app.painted(app.wait_entry(kind="window", hwnd=code["hwnd"]))
    desktop.check_screen(screen, "failure-code-typed", out, dialog)

    users = [e for e in app.layout() if e["kind"] == "window" and e["cls"] in ("COMBOBOX", "ComboBoxEx32")
             and desktop.within(e, dialog) and e["hwnd"] != code["hwnd"]]
    assert users, app.layout()
    user = min(users, key=lambda e: e["y"])
    server.click(user["x"] + 10, user["y"] + user["h"] // 2)
    app.wait_entry(kind="window", hwnd=user["hwnd"], flags_re="f")
    typed(server, app, user, ["ctrl+a"], "bob", "bob")
    typed(server, app, user, ["Home"], "x", "xbob")
    typed(server, app, user, ["ctrl+a"], "alice", "alice")
    server.key("Escape")
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])


def main(server, tree, app, out):
    app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    number_fields(server, tree, app, out)
    rule_combos(server, tree, app, out)


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"},
                     lambda tree: harness.os.makedirs(harness.os.path.join(tree.root, "alice")))
