"""Text fields of the sample's first page as a person uses them with real
X input: Ctrl+A selects all and typing replaces it, a double click takes a
word, a drag selects and the selection is drawn, Shift with the arrows and
Home extends it, and Ctrl+C and Ctrl+V go through the desktop's clipboard
(another program pastes what was copied here, and the reverse). The box
procedures see every change (EN_CHANGE with the text), so the window
layer's text and selection stay the one truth. A read-only box copies but
does not change; a password box shows dots and copies nothing."""

import subprocess
import sys

import desktop

# Another program on the desktop (Tk) that owns the clipboard with a text,
# or reads it, as a person's editor would.
CLIPBOARD_OWNER = r"""
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.update()
print("ready", flush=True)
root.after(60000, root.destroy)
root.mainloop()
"""
CLIPBOARD_READER = r"""
import tkinter
root = tkinter.Tk()
root.withdraw()
try:
    print(root.clipboard_get())
except tkinter.TclError:
    print("")
"""
HIGHLIGHT = (0, 120, 215)


def desktop_clipboard(server):
    out = subprocess.run([sys.executable, "-c", CLIPBOARD_READER], env=server.env(), timeout=desktop.WAIT,
                         stdout=subprocess.PIPE, check=True).stdout
    return out.decode("utf-8").rstrip("\n")


def until(check, what):
    """Waits for check() (a copy reaches the desktop's clipboard a moment
    after the key)."""
    deadline = desktop.time.time() + desktop.WAIT
    while not check():
        assert desktop.time.time() < deadline, "never: " + what
        desktop.time.sleep(0.1)


def words(app, box):
    """The column ranges (screen x) of the two words the box shows, split
    at the widest gap between glyphs (the space), once it shows them."""
    shown, _ = app.painted(box)
    shot = shown.crop(box["x"] + 3, box["y"] + 3, box["w"] - 6, box["h"] - 6)
    cells = desktop.glyph_cells(shot)
    assert len(cells) >= 2, cells
    gap = max(range(1, len(cells)), key=lambda i: cells[i][0] - cells[i - 1][1])
    x0 = box["x"] + 3
    return (x0 + cells[0][0], x0 + cells[gap - 1][1]), (x0 + cells[gap][0], x0 + cells[-1][1])


def drag(server, x0, x1, y):
    server.tool("xdotool", "mousemove", "--sync", str(x0), str(y), "mousedown", "1")
    server.tool("xdotool", "mousemove", "--sync", str((x0 + x1) // 2), str(y))
    server.tool("xdotool", "mousemove", "--sync", str(x1), str(y), "mouseup", "1")


def run(server, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text="表示テストのプロパティ")
    app.wait_line("active 0")
    name = app.wait_entry(kind="window", cls="EDIT", text="")
    memo = [e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT" and e["text"] == ""][-1]
    fixed = app.wait_entry(kind="window", cls="EDIT", text="変更できません")
    secret = app.wait_entry(kind="window", cls="EDIT", text="secret")

    # Ctrl+A selects what the box holds; typing replaces all of it.
    desktop.click_into(server, app, name)
    server.type_text("old text")
    app.wait_line("change 101 old text")
    before = len(app.said())
    server.key("ctrl+a")
    server.type_text("hello world")
    app.wait_line("change 101 hello world", after=before)
    assert not any(line.startswith("change 101 old") for line in app.said()[before:]), app.said()[before:]

    # A double click takes a word, which typing replaces.
    name = app.wait_entry(kind="window", hwnd=name["hwnd"], text="hello world")
    first, second = words(app, name)
    server.click((first[0] + first[1]) // 2, name["y"] + name["h"] // 2, repeat=2)
    before = len(app.said())
    server.type_text("bye")
    app.wait_line("change 101 bye world", after=before)

    # A drag selects the second word, drawn in the desktop's highlight; Ctrl+C
    # copies it, and Ctrl+V in the other box pastes it.
    name = app.wait_entry(kind="window", hwnd=name["hwnd"], text="bye world")
    first, second = words(app, name)
    drag(server, second[0] - 1, name["x"] + name["w"] - 4, name["y"] + name["h"] // 2)

    def highlighted(image):
        area = image.crop(name["x"], name["y"], name["w"], name["h"])
        return any(all(abs(a - b) < 30 for a, b in zip(p, HIGHLIGHT)) for p in area.colours())

    screen, _ = app.painted(name, also=highlighted)
    desktop.check_screen(screen, "fields-selection", out, sheet)
    assert highlighted(screen), "the selection is not drawn"
    server.key("ctrl+c")
    desktop.click_into(server, app, memo)
    before = len(app.said())
    server.key("ctrl+v")
    app.wait_line("change 113 world", after=before)
    until(lambda: desktop_clipboard(server) == "world", "the copy on the desktop's clipboard")

    # Shift with the arrows and with Home extends from the caret.
    server.key("shift+Left", "shift+Left")
    server.type_text("Z")
    app.wait_line("change 113 worZ")
    server.key("shift+Home")
    server.type_text("Q")
    app.wait_line("change 113 Q")

    # Another program's copy is what Ctrl+V pastes here.
    owner = subprocess.Popen([sys.executable, "-c", CLIPBOARD_OWNER, "外から貼り付け"], env=server.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        assert owner.stdout.readline().decode().strip() == "ready"
        before = len(app.said())
        server.key("ctrl+a", "ctrl+v")
        app.wait_line("change 113 外から貼り付け", after=before)
    finally:
        owner.kill()
        owner.wait()

    # A read-only box shows the dialog face, selects and copies, and keeps
    # its text; a password box shows dots and copies nothing.
    desktop.click_into(server, app, fixed)
    server.key("ctrl+a", "ctrl+c")
    until(lambda: desktop_clipboard(server) == "変更できません", "the read-only box's text on the clipboard")
    server.type_text("x")
    app.wait_entry(kind="window", hwnd=fixed["hwnd"], text="変更できません")
    def face(image):
        return image.pixel(fixed["x"] + fixed["w"] - 6, fixed["y"] + fixed["h"] // 2)

    until(lambda: all(abs(a - 240) < 12 for a in face(server.screenshot())),
          "the read-only box on the dialog face")
    desktop.click_into(server, app, secret)
    server.key("ctrl+a", "ctrl+c")
    desktop.click_into(server, app, memo)
    assert desktop_clipboard(server) == "変更できません"
    shown = screen.crop(secret["x"] + 3, secret["y"] + 3, secret["w"] - 6, secret["h"] - 6)
    assert len(desktop.glyph_cells(shown)) == len("secret"), "the password box does not show one dot a character"
    desktop.check_screen(screen, "fields-read-only-and-password", out, sheet)

    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.wait_line("exit 0")
    app.expect_exit(0)


if __name__ == "__main__":
    desktop.run_test(desktop.run_sample(run, "--sheet"))
