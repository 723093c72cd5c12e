"""The settings window of the real OrvaFtpServer, its guards and keys, with
real X input: a visit of the TLS page marks nothing (適用(A) stays grey), and
its certificate and key fields show their Linux paths by their ends; a port
refused at Apply keeps the page unapplied: the focus is on the port field,
開始 asks before it applies (and starts nothing on the refused value),
キャンセル and OK ask as for any change not applied, and OK refused stays;
Alt+A presses 適用(A); switches locked while the server runs are drawn grey
as the fields are; the log list takes a click and the list keys (Up, Down,
Page Up and Down, Home, End, Ctrl+End to the newest record)."""

import os
import re
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness

PASSWORD = "alice-pass"
ENABLE = "TLSを有効にする（AUTH TLS）"
APPLY_FIRST = "変更中の設定が適応されていません。適応してもよろしいですか？"
PORT_REFUSED = "ポートには1から65535までの数値を指定して下さい。"
# Deep enough that neither path fits its field: each shows its end.
KEPT = "certificates-kept-for-this-server-by-its-administrator"


def answer(server, app, text_re, button):
    """The question box whose text matches is answered by a click (another
    box may follow it at once)."""
    question = app.wait_entry(kind="text", owner="messagebox", text_re=text_re)
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text=button))
    app.wait_gone(kind="text", owner="messagebox", text=question["text"])


def darkest(screen, entry):
    """The darkest pixel's brightness (0-765) in the entry's area."""
    area = screen.crop(entry["x"], entry["y"], entry["w"], entry["h"])
    return min(sum(p) for p in area.colours())


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="d")

    # The TLS page, only looked at: nothing to apply. Its two paths show as
    # Linux shows them, each field scrolled to its end, where they differ.
    enable = sd.show_tab(server, app, "TLS", dict(kind="window", cls="BUTTON", text=ENABLE))
    for path in (tree.certificate_path, tree.key_path):
        app.wait_entry(kind="window", cls="EDIT", text=path, flags="e")
    sd.check_page(app, sheet, "guards-tls-visited", out, enable)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")

    # The Settings page shows the root folder's Linux path; a port out of
    # range is refused and the focus goes to the port's field.
    port_box = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    app.wait_entry(kind="window", cls="EDIT", text_re="^" + re.escape(tree.root))
    desktop.retype(server, app, port_box, "0")
    server.click_at(apply)
    sd.refusal_closed(server, app, out, PORT_REFUSED, "guards-port-refused", "port refusal")
    app.wait_entry(kind="window", hwnd=port_box["hwnd"], text="0", flags="f")
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="-")

    # 開始 asks first: No starts nothing; Yes applies, which refuses again.
    start = sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="開始"))
    server.click_at(start)
    answer(server, app, APPLY_FIRST, "いいえ(_N)")
    server.click_at(start)
    answer(server, app, APPLY_FIRST, "はい(_Y)")
    sd.refusal_closed(server, app, out, PORT_REFUSED, "guards-start-refused", "start refusal")
    # The refusing page is shown again, its field with the focus.
    app.wait_entry(kind="window", hwnd=port_box["hwnd"], flags="f")
    assert tree.refuses(), "the server started on the refused settings"

    # キャンセル and OK ask as for any change not applied; OK's apply is
    # refused and the window stays.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", inside=sheet))
    answer(server, app, "変更内容を適応せずに、プログラムを終了してもよろしいですか？", "いいえ(_N)")
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK", inside=sheet))
    answer(server, app, "変更内容を適応し、プログラムを終了してもよろしいですか？", "はい(_Y)")
    sd.refusal_closed(server, app, out, PORT_REFUSED, "guards-ok-refused", "OK refusal")
    assert app.process.poll() is None, "a refused OK ended the program"

    # Alt+A presses 適用(A): a good port is applied, and 開始 starts at once.
    new_port = harness.free_port()
    desktop.retype(server, app, port_box, str(new_port))
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="-")
    server.key("alt+a")
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    sd.show_tab(server, app, "制御", dict(kind="window", hwnd=start["hwnd"]))
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="停止　")
    server.click_at(start)
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")
    assert not any(e["kind"] == "dialog" for e in app.layout()), app.layout()

    # Locked while it runs: the switches are grey, drawn as the fields are,
    # beside the page's header in the text colour.
    sd.show_tab(server, app, "TLS", dict(kind="window", hwnd=enable["hwnd"], flags="d"))
    certificate = app.wait_entry(kind="window", cls="EDIT", text=tree.certificate_path, flags="de")
    caption = app.wait_entry(kind="window", cls="STATIC", text="証明書ファイル：")
    switches = [app.wait_entry(kind="window", cls="BUTTON", text=text, flags_re="d")
                for text in (ENABLE, "データ接続にセッション再利用を必須とする", "P-256")]

    def drawn_grey(image):
        # Every switch, checked or not, as light as the locked field's text
        # and far lighter than a caption drawn in the text colour.
        ink = darkest(image, caption)
        return all(darkest(image, e) > ink + 150 and abs(darkest(image, e) - darkest(image, certificate)) < 120
                   for e in map(app.current, switches))
    sd.check_page(app, sheet, "guards-tls-locked", out, caption, also=drawn_grey)

    # A log of a few pages: its list takes a click and the list keys.
    for _ in range(25):
        harness.login(new_port, "alice", PASSWORD).quit()
    log = sd.show_tab(server, app, "ログ", dict(kind="window", cls="SysListView32"))
    app.wait_entry(kind="row", hwnd=log["hwnd"], index="0")
    in_sight = len([e for e in app.layout() if e["kind"] == "row" and e["hwnd"] == log["hwnd"]])
    server.click_at(app.wait_entry(kind="row", hwnd=log["hwnd"], index="2"))
    app.wait_entry(kind="row", hwnd=log["hwnd"], index="2", flags="s")

    def selected():
        rows = [e for e in app.layout() if e["kind"] == "row" and e["hwnd"] == log["hwnd"] and e["flags"] == "s"]
        return int(rows[0]["index"]) if len(rows) == 1 else None

    def after(keys, check, what):
        server.key(*keys)
        deadline = time.time() + desktop.WAIT
        while not check(selected()):
            assert time.time() < deadline, "%s: the selected row is %r" % (what, selected())
            time.sleep(0.1)
        return selected()

    after(["Down"], lambda row: row == 3, "Down")
    after(["Up", "Up"], lambda row: row == 1, "Up")
    paged = after(["Next"], lambda row: row is not None and row > in_sight // 2, "Page Down")
    after(["Prior"], lambda row: row is not None and row < paged, "Page Up")
    last = after(["End"], lambda row: row is not None and row >= in_sight, "End")
    after(["Home"], lambda row: row == 0, "Home")
    app.wait_entry(kind="row", hwnd=log["hwnd"], index="0", flags="s")
    # The newest record, scrolled into sight.
    after(["ctrl+End"], lambda row: row is not None and row >= last, "Ctrl+End")
    screen, _ = app.painted(app.wait_entry(kind="window", hwnd=log["hwnd"]))
    desktop.check_screen(screen, "guards-log-newest", out, sheet)

    # OK ends it: nothing is left unapplied now.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK", inside=sheet))
    app.wait_entry(kind="text", owner="messagebox", text="プログラムを終了してもよろしいですか？")
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="はい(_Y)"))
    app.expect_exit(1)
    assert harness.config_values(tree.config_path)["port"] == str(new_port)


def prepare(tree):
    os.makedirs(os.path.join(tree.root, "alice"))
    harness.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")
    tree.certificate_path = os.path.join(tree.data, "cnf", KEPT, "OrvaFtpServer.crt")
    tree.key_path = os.path.join(tree.data, "cnf", KEPT, "OrvaFtpServer.key")
    tree.write_tls({"enabled": "FALSE"})


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", PASSWORD, "/alice")],
                     {"initStart": "FALSE", "initTaskIn": "FALSE", "confirmClose": "TRUE"}, prepare)
