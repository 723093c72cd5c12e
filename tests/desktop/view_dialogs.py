"""The view's own windows on a 1024 x 768 screen, with real X input: the
message box laid out as a desktop's (icon and text above, buttons of the
sheet's height side by side below, centred on its owner, its caption as
its title) and answered by its keys (Escape, the buttons' letters, Enter);
the folder browser whole on the screen, modal and in Japanese, closing
without a warning; and a popup menu that GTK cannot show because another program
holds the keyboard: the program goes on and still ends (a menu's wait that
never ended once kept every later window, the exit question included,
inside it)."""

import ctypes
import re

import desktop

WIDTH, HEIGHT = 1024, 768
WARNING = re.compile(r"WARNING|CRITICAL|Gtk-|GLib|dconf|dbind|D-Bus")


class KeyboardHeld:
    """Another X client holding the keyboard (as a screen locker or a
    program's own menu does for a moment)."""

    def __init__(self, server):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_ulong]
        self.x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(server.display.encode())
        assert self.display, "no second connection to the X server"
        # GrabModeAsync for both, CurrentTime.
        assert self.x.XGrabKeyboard(self.display, self.x.XDefaultRootWindow(self.display), 0, 1, 1, 0) == 0
        self.x.XSync(self.display, 0)

    def release(self):
        self.x.XUngrabKeyboard(self.display, 0)
        self.x.XSync(self.display, 0)
        self.x.XCloseDisplay(self.display)


def message_box(server, app, sheet, out, shot=None):
    """Opens the start question; checks it is laid out as a desktop's."""
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="開始"))
    box = app.wait_entry(kind="dialog", owner="messagebox", text="表示テスト　－確認－")
    text = app.wait_entry(kind="text", owner="messagebox", text="サーバを開始しますか？")
    buttons = [app.wait_entry(kind="button", owner="messagebox", text=t) for t in ("はい(_Y)", "いいえ(_N)")]
    ok = app.wait_entry(kind="window", cls="BUTTON", text="OK")
    for b in buttons:
        assert b["h"] >= ok["h"] and b["w"] >= ok["w"], ("buttons as large as the sheet's", b, ok)
        assert box["x"] <= b["x"] and b["x"] + b["w"] <= box["x"] + box["w"], ("button inside the box", b, box)
        assert box["y"] <= b["y"] and b["y"] + b["h"] <= box["y"] + box["h"], ("button inside the box", b, box)
        assert b["y"] >= text["y"] + text["h"], ("buttons below the text", b, text)
    yes, no = buttons
    # GNOME's order: いいえ, then はい at the right.
    assert yes["y"] == no["y"] and no["x"] + no["w"] <= yes["x"], ("side by side, いいえ first", yes, no)
    # The text beside the icon (at the left), the box as large as its
    # content, centred on the sheet.
    assert text["x"] >= box["x"] + 32, ("room for the icon", text, box)
    assert box["w"] < 400 and box["h"] < 200, ("sized to its content", box)
    centre = lambda e: (e["x"] + e["w"] // 2, e["y"] + e["h"] // 2)
    assert all(abs(a - b) <= 30 for a, b in zip(centre(box), centre(sheet))), ("centred on its owner", box, sheet)
    if shot:
        screen, _ = app.painted(text)
        desktop.check_screen(screen, shot, out, box)
        desktop.check_japanese(screen, dict(text, missing=0), shot)
    return box


def run(server, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text="表示テストのプロパティ")
    app.wait_line("active 0")

    # Escape answers No, the letter N does, Enter the default button (Yes).
    message_box(server, app, sheet, out, "dialogs-message-box")
    before = len(app.said())
    server.key("Escape")
    app.wait_line("answer 7", after=before)
    app.wait_gone(kind="dialog", owner="messagebox")
    message_box(server, app, sheet, out)
    before = len(app.said())
    server.key("n")
    app.wait_line("answer 7", after=before)
    app.wait_gone(kind="dialog", owner="messagebox")
    message_box(server, app, sheet, out)
    before = len(app.said())
    server.key("Return")
    app.wait_line("answer 6", after=before)
    app.wait_entry(kind="window", cls="STATIC", text="起動中")

    # The folder browser: whole on the screen, its texts Japanese (the
    # folders' own names aside), the folder it was given chosen.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="参照"))
    browser = app.wait_entry(kind="dialog", owner="folderchooser", text="フォルダの参照")
    app.wait_entry(kind="item", owner="folderchooser", text="tmp", flags="os")
    ok = app.wait_entry(kind="button", owner="folderchooser", text="OK")
    assert 0 <= browser["x"] and browser["x"] + browser["w"] <= WIDTH, browser
    assert 0 <= browser["y"] and browser["y"] + browser["h"] <= HEIGHT, browser
    inside = [e for e in app.layout() if e.get("owner") == "folderchooser" and e["kind"] in ("text", "button")]
    for e in inside:
        assert desktop.within(e, browser) and e["x"] + e["w"] <= browser["x"] + browser["w"], ("cut off", e)
    labels = {e["text"] for e in inside}
    for wanted in ("フォルダを選択してください。", "フォルダ(F):", "新しいフォルダの作成(_M)", "キャンセル", "OK"):
        assert wanted in labels, (wanted, labels)
    english = [t for t in labels if re.search(r"[A-Za-z]{2,}", t) and t != "OK" and not t.startswith("C:")]
    assert not english, "English in the folder browser: %r" % english
    screen, _ = app.painted(ok)
    desktop.check_screen(screen, "dialogs-folder-browser", out, browser)
    # It is modal: a click on the sheet beside it (its second tab) does
    # nothing meanwhile; had it reached the sheet, it would have been taken
    # before the browser's OK.
    tab = app.wait_entry(kind="tab", text="一覧")
    assert not desktop.within(tab, browser), (tab, browser)
    before = len(app.said())
    server.click_at(tab)
    server.click_at(ok)
    app.wait_line("folder C:\\tmp")
    assert "active 1" not in app.said()[before:], app.said()[before:]
    app.wait_gone(kind="dialog", owner="folderchooser")

    # A popup menu GTK cannot show (another program holds the keyboard)
    # chooses nothing at once; with the keyboard free it opens again.
    server.click_at(app.wait_entry(kind="tab", text="一覧"))
    listing = app.wait_entry(kind="window", cls="SysListView32")
    row = app.wait_entry(kind="row", hwnd=listing["hwnd"], index="0")
    held = KeyboardHeld(server)
    try:
        before = len(app.said())
        server.click_at(row, button=3)
        app.wait_line("list rclick 0", after=before)
        app.wait_line("command 0", after=before)
    finally:
        held.release()
    server.click_at(row, button=3)
    server.click_at(app.wait_entry(kind="menuitem", text="変更(_M)"))
    app.wait_line("command 301")

    # The program still ends by OK: nothing holds its loop.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK"))
    app.wait_line("exit 1")
    app.expect_exit(0)
    assert [line for line in app.said() if line.startswith("exit")] == ["exit 1"], app.said()
    warnings = [line for line in app.errors if WARNING.search(line)]
    assert not warnings, warnings


if __name__ == "__main__":
    desktop.run_test(desktop.run_sample(run, "--sheet"), WIDTH, HEIGHT)
