"""The real OrvaFtpServer driven as its administrator drives it, with real
X input: the window stays reachable when it cannot go into the tray, a
port typed on the Settings page and applied is the port the started
server listens on and the port config.xml keeps, a port out of range is
refused in a message box that a click closes, and the exit question is
answered by clicks (No keeps the program, Yes ends it and writes the
data files back)."""

import desktop
import serverdesktop as sd
from serverdesktop import harness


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
    refusal = app.wait_entry(kind="text", owner="messagebox", text="ポートには1から65535までの数値を指定して下さい。")
    screen, refusal = app.painted(refusal)
    desktop.check_screen(screen, "program-port-refused", out, app.wait_entry(kind="dialog", owner="messagebox"))
    desktop.check_japanese(screen, dict(refusal, missing=0), "port refusal")
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="OK"))
    app.wait_gone(kind="dialog", owner="messagebox")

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

    # OK asks before the program ends: No keeps it, Yes ends it.
    ok = app.wait_entry(kind="window", cls="BUTTON", text="OK")
    server.click_at(ok)
    app.wait_entry(kind="text", owner="messagebox", text="プログラムを終了してもよろしいですか？")
    desktop.check_screen(server.screenshot(), "program-exit-question", out,
                         app.wait_entry(kind="dialog", owner="messagebox"))
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="いいえ(_N)"))
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_entry(kind="window", hwnd=sheet["hwnd"])
    assert app.process.poll() is None, "No ended the program"
    server.click_at(ok)
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="はい(_Y)"))
    app.expect_exit(1)
    assert sd.files_rewritten(tree) == [True, True, True], sd.files_rewritten(tree)
    written = harness.config_values(tree.config_path)
    assert written["port"] == str(new_port), written
    codes = [r.code for r in tree.log_records()]
    assert 2000018 in codes and 2000002 in codes, codes


def prepare(tree):
    harness.os.makedirs(harness.os.path.join(tree.root, "alice"))
    harness.write_file(harness.os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initTaskIn": "TRUE", "initStart": "FALSE", "confirmClose": "TRUE"}, prepare)
