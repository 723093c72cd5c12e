"""The settings window and the system tray, on a desktop with a window
manager (openbox) and a tray (trayer), driven with real X input:

- into the tray and back by a double click on the icon: the tabs still
  switch pages by clicks and by Ctrl+PageDown, and visiting 構成 changes
  nothing (適用(A) stays grey);
- minimized by its button, restored as a taskbar restores it, then into the
  tray and back through the icon's menu: the window manager shows it again;
- a second start while the window is in the tray says so and brings the
  running window out of it, to the front.

Without a tray (program_no_tray): 「タスクトレイに入れる」 says that there is
none, and the window stays on the screen."""

import os

import desktop
import serverdesktop as sd
from serverdesktop import harness

NO_TRAY = "デスクトップにタスクトレイがないため、タスクトレイに入れることができません。"


def shown_normally(around, app, sheet, step, out):
    """Waits until the window manager shows the window (mapped, normal
    state) and the view reports it; the window's X id. A failure keeps
    what the window manager and the view said last, and the screen."""
    seen = []

    def normal():
        seen[:] = [around.window_state(sd.SHEET_CAPTION)]
        return seen[0][1:] == ("IsViewable", "Normal")

    # Each look asks the X server through three programs: on a machine
    # loaded far past its processors a minute holds few of them.
    try:
        around.wait_for(normal, "the window shown by the window manager (%s)" % step, limit=3 * desktop.WAIT)
    except AssertionError as error:
        os.makedirs(out, exist_ok=True)
        around.server.screenshot().save_png(os.path.join(out, "program-tray-failed.png"))
        view = [e for e in app.layout() if e["kind"] == "tray" or e.get("hwnd") == sheet["hwnd"]]
        raise AssertionError("%s; last (window, map state, WM_STATE) %r; the view: %r" %
                             (error, seen[0] if seen else None, view)) from None
    app.wait_entry(kind="window", hwnd=sheet["hwnd"])
    return around.window_state(sd.SHEET_CAPTION)[0]


def into_tray(server, app, sheet):
    """Into the tray by the button; the icon, which the view reports once
    the tray shows it (a click before would meet the tray's own window)."""
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="タスクトレイに入れる"))
    icon = app.wait_entry(kind="tray")
    app.wait_gone(kind="window", hwnd=sheet["hwnd"])
    return icon


def tabs_work(server, app, sheet, out, name):
    """The tabs switch pages after the window came back: a click on 構成
    shows its page without marking a change, Ctrl+PageDown the next."""
    port_box = sd.show_tab(server, app, "構成", dict(kind="window", cls="STATIC", text="ポート："))
    sd.check_page(app, sheet, name, out, port_box)
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)")
    assert "d" in apply["flags"], "visiting 構成 turned 適用(A) on: %r" % apply
    app.wait_gone(kind="window", cls="BUTTON", text="タスクトレイに入れる")
    server.key("ctrl+Next")
    app.wait_entry(kind="window", cls="BUTTON", text="追加")
    sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="タスクトレイに入れる"))


def with_tray(server, tree, app, out, around):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    shown_normally(around, app, sheet, "at start", out)

    # Into the tray and back by a double click on the icon.
    icon = into_tray(server, app, sheet)
    # The tray with the icon, for a person to look at.
    os.makedirs(out, exist_ok=True)
    x, y = max(icon["x"] - 60, 0), max(icon["y"] - 20, 0)
    server.screenshot().crop(x, y, min(icon["w"] + 80, server.width - x), min(icon["h"] + 30, server.height - y)) \
        .save_png(os.path.join(out, "program-tray-icon.png"))
    server.click_at(icon, repeat=2)
    shown_normally(around, app, sheet, "back by a double click on the icon", out)
    tabs_work(server, app, sheet, out, "program-tray-back-config")

    # Minimized, restored as a taskbar does, into the tray, out by its menu.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="ウィンドウの最小化"))
    around.wait_for(lambda: around.window_state(sd.SHEET_CAPTION)[2] == "Iconic", "the window iconified")
    window = around.window_state(sd.SHEET_CAPTION)[0]
    server.tool("xdotool", "windowactivate", "--sync", window)
    shown_normally(around, app, sheet, "restored as a taskbar does", out)
    icon = into_tray(server, app, sheet)
    server.click_at(icon, button=3)
    server.click_at(app.wait_entry(kind="menuitem", text_re="^タスクトレイから出す"))
    shown_normally(around, app, sheet, "out by the icon's menu", out)
    tabs_work(server, app, sheet, out, "program-tray-menu-config")

    # A second start says it runs already and brings the first out of the tray.
    into_tray(server, app, sheet)
    second = sd.launch(server, tree)
    try:
        second.expect_exit(1)
    finally:
        second.stop()
    window = shown_normally(around, app, sheet, "brought out by a second start", out)
    around.wait_for(lambda: around.active_window() == window, "the running window at the front")
    assert not any(e["kind"] == "tray" for e in app.layout()), "the icon stayed in the tray"
    screen, _ = app.painted(app.wait_entry(kind="window", cls="BUTTON", text="開始"), clip=sheet)
    desktop.check_screen(screen, "program-tray-second-start", out, sheet)


def without_tray(server, tree, app, out, around):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    shown_normally(around, app, sheet, "at start", out)
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="タスクトレイに入れる"))
    box = app.wait_entry(kind="dialog", owner="messagebox")
    text = app.wait_entry(kind="text", owner="messagebox", text_re="^" + NO_TRAY)

    def box_drawn(image):
        # The window manager places the box after it is mapped: look where
        # it stands now, and wait for its frame and icon, not only the text.
        now = app.current(box) or box
        return len(image.crop(now["x"], now["y"], now["w"], now["h"]).colours()) > 8

    screen, text = app.painted(text, also=box_drawn)
    desktop.check_screen(screen, "program-no-tray", out, app.current(box) or box)
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="OK"))
    app.wait_gone(kind="dialog", owner="messagebox")
    shown_normally(around, app, sheet, "after the box saying there is no tray", out)
    assert not any(e["kind"] == "tray" for e in app.layout())


def prepare(tree):
    os.makedirs(os.path.join(tree.root, "alice"))


if __name__ == "__main__":
    sd.run_with_tree(with_tray, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initTaskIn": "FALSE", "initStart": "FALSE", "confirmClose": "FALSE"}, prepare,
                     desktop_kind="tray")
