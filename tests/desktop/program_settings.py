"""The real OrvaFtpServer driven as its administrator drives it, with real
X input: the window stays reachable when it cannot go into the tray, a
port typed on the Settings page and applied is the port the started
server listens on and the port config.xml keeps, a port out of range is
refused in a message box that a click closes, and the exit question is
answered by clicks and keys (No and Escape keep the program, Y ends it
and writes the data files back, also while the Log page reads a busy
log); the start, as a person's with the accessibility bridge on, writes no
warning on standard error."""

import re
import threading
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness

# Lines GTK, GLib, dconf or D-Bus would write on a start that lacks what the
# desktop needs.
WARNING = re.compile(r"WARNING|CRITICAL|Gtk-|GLib|dconf|dbind|D-Bus")


def main(server, tree, app, out):
    # Asked to start in the tray, on a display without one: the window stays.
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")
    start = app.wait_entry(kind="window", cls="BUTTON", text="開始")
    sd.check_page(app, sheet, "program-control-stopped", out, state)
    assert tree.refuses(), "initStart is off, yet the server listens"

    # The Settings page: a port out of range is refused at Apply.
    port_box = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    sd.check_page(app, sheet, "program-config", out,
                  app.wait_entry(kind="window", cls="STATIC", text="ポート："))
    desktop.retype(server, app, port_box, "0")
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-")
    server.click_at(apply)
    app.wait_entry(kind="dialog", owner="messagebox", text="ORVA FTPサーバ　エラー")
    sd.refusal_closed(server, app, out, "ポートには1から65535までの数値を指定して下さい。", "program-port-refused",
                      "port refusal")

    # A port in range is stored: Apply turns grey again.
    new_port = harness.free_port()
    desktop.retype(server, app, port_box, str(new_port))
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    assert not any(e["kind"] == "dialog" for e in app.layout()), app.layout()

    # The Control page starts the server on the port applied.
    sd.show_tab(server, app, "制御", dict(kind="window", hwnd=start["hwnd"]))
    server.click_at(start)
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")
    app.wait_entry(kind="window", hwnd=start["hwnd"], flags="d")
    ftp = harness.login(new_port, "alice", "alice-pass")
    names = ftp.nlst()
    ftp.quit()
    assert "hello.txt" in names, names
    assert tree.refuses(), "the server still listens on the old port"
    screen = sd.check_page(app, sheet, "program-control-running", out, state)
    area = app.wait_entry(kind="window", hwnd=state["hwnd"])
    blue = [p for p in screen.crop(area["x"], area["y"], area["w"], area["h"]).colours() if p[2] > 200 and p[0] < 80]
    assert blue, "the running state is not drawn blue"

    # OK asks before the program ends: No (a click, or Escape) keeps it.
    ok = app.wait_entry(kind="window", cls="BUTTON", text="OK")
    server.click_at(ok)
    question = app.wait_entry(kind="text", owner="messagebox", text="プログラムを終了してもよろしいですか？")
    screen, _ = app.painted(question)
    desktop.check_screen(screen, "program-exit-question", out, app.wait_entry(kind="dialog", owner="messagebox"))
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="いいえ(_N)"))
    app.wait_gone(kind="dialog", owner="messagebox")
    server.click_at(ok)
    app.wait_entry(kind="text", owner="messagebox", text="プログラムを終了してもよろしいですか？")
    server.key("Escape")
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_entry(kind="window", hwnd=sheet["hwnd"])
    assert app.process.poll() is None, "No ended the program"

    # Yes (its letter) ends it, also while the Log page reads a busy log
    # every half second and posts its rows: the answer is not lost among
    # the timers and posted messages of the loop that waits for it.
    log = sd.show_tab(server, app, "ログ", dict(kind="window", cls="SysListView32"))
    app.wait_entry(kind="row", hwnd=log["hwnd"], index="0")
    traffic = Traffic(new_port)
    try:
        traffic.wait_for_records(tree)
        server.click_at(ok)
        app.wait_entry(kind="text", owner="messagebox", text="プログラムを終了してもよろしいですか？")
        traffic.wait_for_records(tree)
        server.key("y")
        app.expect_exit(1)
    finally:
        traffic.stop()
    warnings = [line for line in app.errors if WARNING.search(line)]
    assert not warnings, "warnings on standard error: %r" % warnings
    assert sd.files_rewritten(tree) == [True, True, True], sd.files_rewritten(tree)
    written = harness.config_values(tree.config_path)
    assert written["port"] == str(new_port), written
    codes = [r.code for r in tree.log_records()]
    assert 2000018 in codes and 2000002 in codes, codes


class Traffic:
    """A client logging in and out in a loop: a log that keeps growing."""

    def __init__(self, port):
        self.port = port
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        # A login every 50 ms at most: unpaced, a fast machine writes past
        # the log's 1 MB in the test's time and the log rolls over, taking
        # the records the test reads at the end into the backup file.
        while not self.stopped.wait(0.05):
            try:
                ftp = harness.login(self.port, "alice", "alice-pass")
                ftp.sendcmd("NOOP")
                ftp.quit()
            except (OSError, EOFError, harness.ftplib.Error):
                pass  # the server is going

    def wait_for_records(self, tree):
        """Waits until the log has new records (the Log page reads them
        every half second)."""
        records = len(tree.log_records())
        deadline = time.time() + desktop.WAIT
        while len(tree.log_records()) <= records:
            assert time.time() < deadline, "the log gets no new records"
            time.sleep(0.1)

    def stop(self):
        self.stopped.set()
        self.thread.join(desktop.WAIT)


def prepare(tree):
    harness.os.makedirs(harness.os.path.join(tree.root, "alice"))
    harness.write_file(harness.os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")


if __name__ == "__main__":
    # A start as a person's: the accessibility bridge on.
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initTaskIn": "TRUE", "initStart": "FALSE", "confirmClose": "TRUE"}, prepare,
                     env={"NO_AT_BRIDGE": None})
