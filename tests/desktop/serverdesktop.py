"""The real OrvaFtpServer on the test's X server.

The program runs from the bin folder of a tree that the whole-program
tests lay out (tests/program), on a desktop and in a runtime folder of the
tree's own, so that no other instance on the machine is taken for this
one. What a person sees of it is checked the same way on every page:
the settings window at its size, not blank, and its Japanese texts drawn
in a font that has their glyphs.
"""

import argparse
import os
import sys
import time

import desktop

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))

import programharness as program  # noqa: E402
from programharness import harness  # noqa: E402

SHEET_CAPTION = "ORVA FTPサーバのプロパティ"
SHEET_SIZE = (575, 490)  # pages of 320 x 274 dialog units, tabs and buttons 34 pixels high


def take_program_argument(option):
    """A program's path given after the option, taken off the command line
    before the harness reads the rest."""
    at = sys.argv.index(option)
    program = os.path.abspath(sys.argv[at + 1])
    del sys.argv[at:at + 2]
    return program


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="path of OrvaFtpServer")
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev (account helper)")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--out", required=True, help="where the screenshots go")
    options = harness.parse_arguments(parser)
    options.program = os.path.abspath(options.program)
    options.send = ""
    options.curl = ""
    return options


def launch(server, tree, env=None):
    """Starts the tree's program on the X server (env: more variables, None
    to unset one)."""
    keep = ("XDG_RUNTIME_DIR", "ORVA_DESKTOP")
    variables = {k: v for k, v in tree.environment.items() if k in keep}
    variables.update(env or {})
    return desktop.Program(server, [os.path.join(tree.bin, "OrvaFtpServer")], cwd=tree.bin, env=variables)


# The harness's short time-outs are for the tests of time-outs. Here a
# client's session stays open while the test clicks and looks, which takes
# long on a loaded machine.
PATIENT = {"controlTimeout": "600", "dataTimeout": "600"}


def run_with_tree(main, accounts, config, prepare=None, rules=(), env=None, desktop_kind=None):
    """Runs main(server, tree, app, out) on a fresh X server with the
    program started in a fresh tree (env as for launch); prepare(tree) runs
    before the start. desktop_kind "tray": a window manager and a system
    tray run on the X server first, "wm": the window manager alone; the
    test's main then takes the desktop.Desktop as a fifth argument."""
    options = parse_arguments()

    def body(server):
        tree = program.ProgramTree(options, accounts, config=dict(PATIENT, **config), rules=rules)
        app = None
        around = None
        try:
            if desktop_kind:
                around = desktop.Desktop(server, tray=desktop_kind == "tray")
            if prepare:
                prepare(tree)
            app = launch(server, tree, env)
            if around:
                main(server, tree, app, options.out, around)
            else:
                main(server, tree, app, options.out)
        finally:
            if app:
                app.stop()
            if around:
                around.stop()
            tree.cleanup()

    desktop.run_test(body)


# The settings window's tabs, in order.
TAB_ORDER = ["制御", "構成", "ユーザ", "セッション", "障害条件", "ログ", "ヘルプ", "TLS", "ネットワーク", "防御", "SFTP"]


def show_tab(server, app, title, control):
    """Clicks the tab and waits for a control of its page (layout fields).
    A tab that the strip has no room for is brought in with the strip's
    arrows, at its ends."""
    for _ in range(12):
        tabs = [e for e in app.layout() if e["kind"] == "tab"]
        if any(t["text"] == title for t in tabs) or not tabs:
            break
        sheet = app.wait_entry(kind="window", cls="#32770", text=SHEET_CAPTION)
        first = min(tabs, key=lambda t: t["x"])["text"]
        back = TAB_ORDER.index(title) < TAB_ORDER.index(first)
        x = sheet["x"] + 12 if back else sheet["x"] + sheet["w"] - 12
        server.click(x, tabs[0]["y"] + tabs[0]["h"] // 2)
        # The strip moves once the view has scrolled it.
        shown = [(t["text"], t["x"]) for t in tabs]
        deadline = time.monotonic() + desktop.WAIT
        while [(t["text"], t["x"]) for t in app.layout() if t["kind"] == "tab"] == shown \
                and time.monotonic() < deadline:
            time.sleep(0.05)
    server.click_at(app.wait_entry(kind="tab", text=title))
    return app.wait_entry(**control)


def check_page(app, sheet, name, out, label, also=None):
    """A screenshot of the whole settings window on this page: the window at
    its one size whichever page is shown, every control of the page wholly
    inside the page and none over another, something drawn, every text of
    the window with its glyphs, and one Japanese label inspected glyph by
    glyph (also(image): what else must be drawn first)."""
    # A window that grew would do so a moment after the page is shown.
    try:
        sheet = app.wait_entry(kind="window", hwnd=sheet["hwnd"], w=SHEET_SIZE[0], h=SHEET_SIZE[1])
    except AssertionError:
        now = app.current(sheet) or sheet
        raise AssertionError("%s: the window is %dx%d" % (name, now["w"], now["h"]))
    screen, shown = app.painted(label, clip=sheet, also=also)
    desktop.check_screen(screen, name, out, sheet)
    inside = [e for e in app.layout() if e["kind"] == "window" and e["text"] and desktop.within(e, sheet)]
    missing = [(e["cls"], e["text"]) for e in inside if e["missing"]]
    assert not missing, "%s: texts without glyphs: %r" % (name, missing)
    desktop.check_japanese(screen, shown, name)
    check_controls_placed(app, sheet, name)
    return screen


def check_controls_placed(app, sheet, name):
    """The page shown, as laid out with the desktop's taller fields, holds
    its controls whole and side by side, and ends above the window's
    buttons; the window has kept its size. A page whose rows need more room
    than the window gives is laid out taller than that room at once, before
    the window follows it."""
    layout = app.layout()
    now = next(e for e in layout if e["kind"] == "window" and e["hwnd"] == sheet["hwnd"])
    assert (now["w"], now["h"]) == SHEET_SIZE, "%s: the window became %dx%d" % (name, now["w"], now["h"])
    pages = [e for e in layout if e["kind"] == "window" and e["cls"] == "#32770" and e["hwnd"] != sheet["hwnd"]
             and desktop.within(e, sheet)]
    assert len(pages) == 1, "%s: pages shown: %r" % (name, pages)
    page = pages[0]
    ok = next(e for e in layout if e["kind"] == "window" and e["cls"] == "BUTTON" and e["text"] == "OK"
              and desktop.within(e, sheet))
    assert page["y"] + page["h"] <= ok["y"], "%s: the page %r reaches the buttons %r" % (name, page, ok)
    controls = [e for e in layout if e["kind"] == "window" and e is not page and desktop.within(e, page)]
    # A caption's rectangle may run on past its text, over the page's edge
    # or another control: only where its text begins tells.
    outside = [(e["cls"], e["text"], e["x"], e["y"], e["w"], e["h"]) for e in controls
               if not desktop.holds(page, e if e["cls"] != "STATIC" else dict(e, w=1))]
    assert not outside, "%s: controls cut by the page's edge %r: %r" % (name, page, outside)
    # Of the controls drawn to their edges, a group box holds its fields;
    # any other two share no pixel.
    drawn = [e for e in controls if e["cls"] != "STATIC"]
    over = [(a["text"], b["text"]) for i, a in enumerate(drawn) for b in drawn[i + 1:]
            if overlap(a, b) and not desktop.holds(a, b) and not desktop.holds(b, a)]
    assert not over, "%s: controls over each other: %r" % (name, over)


def overlap(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


def refusal_closed(server, app, out, text, name, label):
    """The error box that refuses input shows text, drawn (a box mapped and
    never painted would be one colour) and in Japanese; a click on its OK
    closes it."""
    refusal = app.wait_entry(kind="text", owner="messagebox", text=text)
    screen, refusal = app.painted(refusal)
    desktop.check_screen(screen, name, out, app.wait_entry(kind="dialog", owner="messagebox"))
    desktop.check_japanese(screen, dict(refusal, missing=0), label)
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="OK"))
    app.wait_gone(kind="dialog", owner="messagebox")


def files_rewritten(tree):
    """Which of config.xml, account.xml and failure.xml the program wrote anew."""
    return [before != after for before, after in zip(tree.identities_at_start, tree.data_file_identities())]
