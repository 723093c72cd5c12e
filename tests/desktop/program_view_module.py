"""OrvaFtpServer as the Debian packages hold it, on the test's X server:
built without GTK, it loads its GTK view from the module in the lib folder
beside its bin folder (the desktop package's OrvaGtkView.so) when it shows
its window, and the window is the one the medium's program shows: its size,
its pages drawn with their Japanese glyphs, a tab that a real click
changes, the server it started serving, and a stop signal that writes the
data files back. Without the module (the server package alone) the same
program says once that the desktop view is not there, shows nothing on the
display and serves headless."""

import ftplib
import os
import shutil
import signal
import sys

import desktop
import serverdesktop as sd
from serverdesktop import harness, program


def module_argument():
    """--module PATH, taken out of the arguments serverdesktop reads."""
    index = sys.argv.index("--module")
    path = os.path.abspath(sys.argv[index + 1])
    del sys.argv[index:index + 2]
    return path


MODULE = module_argument()
ACCOUNTS = [harness.Account("alice", "alice-pass", "/alice")]


def listing(tree):
    ftp = harness.login(tree.port, "alice", "alice-pass")
    try:
        return ftp.nlst()
    finally:
        ftp.quit()


def new_tree(options):
    tree = program.ProgramTree(options, ACCOUNTS, config=dict(sd.PATIENT, initStart="TRUE"))
    os.makedirs(os.path.join(tree.root, "alice"))
    harness.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")
    return tree


def with_module(server, options):
    tree = new_tree(options)
    app = None
    try:
        os.makedirs(os.path.join(tree.program, "lib"))
        shutil.copy2(MODULE, os.path.join(tree.program, "lib", "OrvaGtkView.so"))
        app = sd.launch(server, tree)
        sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
        state = app.wait_entry(kind="window", cls="STATIC", text="起動中")
        sd.check_page(app, sheet, "module-view-control", options.out, state)
        sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
        sd.check_page(app, sheet, "module-view-config", options.out,
                      app.wait_entry(kind="window", cls="STATIC", text="ポート："))
        assert "hello.txt" in listing(tree)
        assert not said_about_view(app), app.errors
        app.process.send_signal(signal.SIGTERM)
        app.expect_exit(1)
        assert sd.files_rewritten(tree) == [True, True, True], sd.files_rewritten(tree)
    finally:
        if app:
            app.stop()
        tree.cleanup()


def without_module(server, options):
    tree = new_tree(options)
    app = None
    try:
        app = sd.launch(server, tree)
        module = os.path.join(tree.program, "lib", "OrvaGtkView.so")
        assert harness.wait_until(lambda: "hello.txt" in listing_or_none(tree), desktop.WAIT), app.errors
        assert harness.wait_until(lambda: said_about_view(app), desktop.WAIT), app.errors
        said = said_about_view(app)
        assert said == ["OrvaFtpServer: no desktop view at %s (not installed); no window is shown, "
                        "the program goes on without one" % module], app.errors
        assert app.layout() == [], app.layout()
        app.process.send_signal(signal.SIGTERM)
        app.expect_exit(1)
    finally:
        if app:
            app.stop()
        tree.cleanup()


def listing_or_none(tree):
    try:
        return listing(tree)
    except ftplib.all_errors:
        return []


def said_about_view(app):
    with app.cond:
        return [line for line in app.errors if "desktop view" in line]


def main():
    options = sd.parse_arguments()

    def body(server):
        with_module(server, options)
        without_module(server, options)

    desktop.run_test(body)


if __name__ == "__main__":
    main()
