"""Every editing key a person's desktop gives its text fields, typed with
real X input (xdotool) into one box of each kind on the sample's third
page (a line, a password, digits only, a spin field, an editable drop-down
and lines) and into the desktop's own GTK fields (NativeFieldsSample): the
text each box then holds must be the text the native field holds after the
same keys. Delete, Ctrl+Delete, Ctrl+BackSpace, Ctrl+Shift+Delete and
Ctrl+Shift+BackSpace, Shift+Delete, Insert (typing over), Ctrl+Insert and
Shift+Insert, Home and End with Shift, Ctrl with the arrows.

No control character gets into a box: a key whose keysym is DEL or ESC
types nothing, and a paste from another program's clipboard that holds a
tab is refused (a box of lines takes the line breaks of a paste)."""

import argparse
import subprocess
import sys

import desktop
from view_fields import CLIPBOARD_OWNER

# A case: its name, the text typed first ("\n": Return) and the keys then
# pressed (a tuple ("type", text) types text).
ENTRY_CASES = [
    ("Delete", "ABC", ["Home", "Delete"]),
    ("Delete at the end", "ABC", ["End", "Delete"]),
    ("Delete on a selection", "ABCDE", ["Home", "shift+Right", "shift+Right", "Delete"]),
    ("Ctrl+Delete", "hello world", ["Home", "ctrl+Delete"]),
    ("Ctrl+Delete inside a word", "hello world", ["Home", "Right", "Right", "ctrl+Delete"]),
    ("Ctrl+BackSpace", "hello world", ["End", "ctrl+BackSpace"]),
    ("Ctrl+BackSpace twice", "/inbox=upload", ["End", "ctrl+BackSpace", "ctrl+BackSpace"]),
    ("Ctrl+Shift+Delete", "hello world", ["Home", "Right", "Right", "Right", "ctrl+shift+Delete"]),
    ("Ctrl+Shift+BackSpace", "hello world", ["End", "Left", "Left", "ctrl+shift+BackSpace"]),
    ("Shift+Delete cuts, Shift+Insert pastes", "keep-cut",
     ["End"] + ["shift+Left"] * 4 + ["shift+Delete", "Home", "shift+Insert"]),
    ("Ctrl+Insert copies", "abc", ["Home", "shift+End", "ctrl+Insert", "End", "shift+Insert"]),
    ("Insert types over", "abcd", ["Home", "Right", "Insert", ("type", "XY"), "Insert", ("type", "Z")]),
    ("Shift with Home and End", "hello world", ["End", "Left", "shift+Home", ("type", "X"), "shift+End", ("type", "Y")]),
    ("Ctrl with the arrows", "hello big world", ["End", "ctrl+Left", "ctrl+Left", "ctrl+shift+Right", "Delete"]),
]
JAPANESE_CASE = ("Japanese words", "日本語テキスト", ["Home", "ctrl+Delete"])
PASSWORD_CASES = [
    ("Delete", "secret", ["Home", "Delete"]),
    ("Ctrl+BackSpace takes the whole word", "two words", ["End", "ctrl+BackSpace"]),
    ("Ctrl+Delete takes the whole word", "two words", ["Home", "Right", "ctrl+Delete"]),
    ("Shift+Delete cuts nothing", "secret", ["Home", "shift+End", "shift+Delete"]),
    ("Insert types over", "abcd", ["Home", "Insert", ("type", "XY"), "Insert"]),
]
DIGIT_CASES = [
    ("Delete", "12345", ["Home", "Delete"]),
    ("Ctrl+BackSpace", "12345", ["End", "ctrl+BackSpace"]),
    ("Insert types over", "12345", ["Home", "Right", "Insert", ("type", "9"), "Insert", ("type", "8")]),
    ("Shift+Home and Delete", "12345", ["End", "Left", "shift+Home", "Delete"]),
]
LINES_CASES = [c for c in ENTRY_CASES if c[0] not in ("Shift with Home and End",)] + [
    ("Ctrl+BackSpace at a line's start", "one\ntwo", ["Home", "ctrl+BackSpace"]),
    ("Shift+Home on the second line", "one\ntwo words", ["End", "shift+Home", "Delete"]),
]

# Our boxes (the sample's identifiers) and the native field each is held to.
KINDS = [
    ("line", 401, "line", ENTRY_CASES + [JAPANESE_CASE]),
    ("password", 402, "password", PASSWORD_CASES),
    ("digits", 403, "line", DIGIT_CASES),
    ("spin", 404, "line", DIGIT_CASES),
    ("drop-down", 406, "line", ENTRY_CASES[:7] + [ENTRY_CASES[11]]),
    ("lines", 407, "lines", LINES_CASES),
]

# The kinds each part of the run takes: the parts run side by side as tests
# of their own, each with its own X server, so that no one of them is long.
PARTS = {
    "line": ["line"],
    "boxes": ["password", "digits", "spin", "drop-down"],
    "lines": ["lines"],
}


def options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--part", choices=sorted(PARTS), required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    return parser.parse_args()


def enter(server, text):
    """Types the text, Return for each line break."""
    for i, part in enumerate(text.split("\n")):
        if i:
            server.key("Return")
        if part:
            server.type_text(part)


def press(server, keys):
    for key in keys:
        if isinstance(key, tuple):
            server.type_text(key[1])
        else:
            server.key(key)


def reported(app, prefix):
    """The text the program says after the prefix, once it says it (F5)."""
    before = len(app.said())
    app.server.key("F5")
    deadline = desktop.time.time() + desktop.WAIT
    while True:
        for line in app.said()[before:]:
            if line.startswith(prefix):
                return line[len(prefix):]
        if desktop.time.time() > deadline:
            raise AssertionError("nothing said after %r; it said %r" % (prefix, app.said()[before:]))
        desktop.time.sleep(0.05)


class Native:
    """The desktop's own fields, each typed into after a click into it."""

    def __init__(self, server, program):
        self.app = desktop.Program(server, [program])
        self.app.server = server
        self.places = {}
        deadline = desktop.time.time() + desktop.WAIT
        while len(self.places) < 3:
            for line in self.app.said():
                if line.startswith("place "):
                    kind, x, y, w, h = line.split()[1:]
                    self.places[kind] = dict(x=int(x), y=int(y), w=int(w), h=int(h))
            assert desktop.time.time() < deadline, "the native window did not say where its fields are"
            desktop.time.sleep(0.05)
        self.known = {}

    def text_after(self, kind, initial, keys):
        key = (kind, initial, repr(keys))
        if key not in self.known:
            server = self.app.server
            # Emptied first, as the field says: a click that lands in a
            # selection may be taken for the start of a drag.
            for _ in range(3):
                server.click_at(self.places[kind])
                server.key("End", "ctrl+a", "Delete")
                if reported(self.app, "text %s " % kind) == "":
                    break
            else:
                raise AssertionError("the native %s field does not empty" % kind)
            enter(server, initial)
            press(server, keys)
            self.known[key] = reported(self.app, "text %s " % kind)
        return self.known[key]

    def stop(self):
        self.app.stop()


def ours(server, app, box, number, initial, keys):
    desktop.click_into(server, app, box)
    server.key("ctrl+a", "Delete")
    enter(server, initial)
    press(server, keys)
    return reported(app, "text %d " % number)


def clipboard_owner(server, text):
    owner = subprocess.Popen([sys.executable, "-c", CLIPBOARD_OWNER, text], env=server.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert owner.stdout.readline().decode().strip() == "ready"
    return owner


def control_characters(server, app, boxes):
    """No control character gets in: a key whose keysym is DEL or ESC types
    nothing; a paste holding a tab is refused; lines take a paste's breaks."""
    line, lines = boxes[401], boxes[407]
    assert ours(server, app, line, 401, "AB", ["End", server.bind_character("\x7f"), server.bind_character("\x1b"),
                                               "Left", server.bind_character("\x7f")]) == "AB"
    for text, into, number, wanted in (("ab\tcd", line, 401, "xy"), ("ab\tcd", lines, 407, "xy"),
                                       ("first\nsecond", line, 401, "xyfirst"),
                                       ("first\nsecond", lines, 407, "xyfirst\\nsecond")):
        owner = clipboard_owner(server, text)
        try:
            got = ours(server, app, into, number, "xy", ["End", "ctrl+v"])
        finally:
            owner.kill()
            owner.wait()
        assert got == wanted, "pasting %r into box %d left %r, not %r" % (text, number, got, wanted)


def main(server):
    opts = options()
    app = desktop.Program(server, [opts.sample, "--sheet"])
    app.server = server
    native = None
    try:
        sheet = app.wait_entry(kind="window", cls="#32770", text="表示テストのプロパティ")
        app.wait_line("active 0")
        server.click_at(app.wait_entry(kind="tab", text="入力"))
        app.wait_line("active 2")
        handles = {}
        for line in app.said():
            if line.startswith("box "):
                number, handle = line.split()[1:]
                handles[int(number)] = handle
        boxes = {number: app.wait_entry(kind="window", hwnd=handle) for number, handle in handles.items()}
        if opts.part == "line":
            screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text="複数行："))
            desktop.check_screen(screen, "editing-keys-fields", opts.out, sheet)

        native = Native(server, opts.native)
        failures = []
        for kind, number, reference, cases in (k for k in KINDS if k[0] in PARTS[opts.part]):
            for name, initial, keys in cases:
                wanted = native.text_after(reference, initial, keys)
                got = ours(server, app, boxes[number], number, initial, keys)
                if got != wanted:
                    failures.append("%s, %s (%r then %r): %r where the desktop's field holds %r"
                                    % (kind, name, initial, keys, got, wanted))
        assert not failures, "\n".join(failures)
        if opts.part == "lines":
            control_characters(server, app, boxes)
            # Insert's overwrite shows as the desktop's block caret.
            desktop.click_into(server, app, boxes[401])
            server.key("ctrl+a", "Delete")
            server.type_text("overwrite")
            server.key("Home", "Insert")
            screen, _ = app.painted(boxes[401])
            desktop.check_screen(screen, "editing-keys-overwrite", opts.out, sheet)
            server.key("Insert")
        server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
        app.wait_line("exit 0")
        app.expect_exit(0)
    finally:
        if native:
            native.stop()
        app.stop()


if __name__ == "__main__":
    desktop.run_test(main)
