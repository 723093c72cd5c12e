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
# The defender page's nine rows, grown to the theme's height, need more than
# the 274 units the other pages have: the window grows when it is shown.
DEFENDER_SHEET_SIZE = (575, 586)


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
TAB_ORDER = ["制御", "構成", "ユーザ", "セッション", "障害条件", "ログ", "ヘルプ", "TLS", "ネットワーク", "防御"]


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


def check_page(app, sheet, name, out, label, also=None, size=SHEET_SIZE):
    """A screenshot of the whole settings window on this page: the window's
    size, something drawn, every text of the window with its glyphs, and
    one Japanese label inspected glyph by glyph (also(image): what else
    must be drawn first)."""
    # The window grows to its rows' height a moment after it is shown.
    try:
        sheet = app.wait_entry(kind="window", hwnd=sheet["hwnd"], w=size[0], h=size[1])
    except AssertionError:
        now = app.current(sheet) or sheet
        raise AssertionError("%s: the window is %dx%d" % (name, now["w"], now["h"]))
    screen, shown = app.painted(label, clip=sheet, also=also)
    desktop.check_screen(screen, name, out, sheet)
    inside = [e for e in app.layout() if e["kind"] == "window" and e["text"] and desktop.within(e, sheet)]
    missing = [(e["cls"], e["text"]) for e in inside if e["missing"]]
    assert not missing, "%s: texts without glyphs: %r" % (name, missing)
    desktop.check_japanese(screen, shown, name)
    return screen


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
