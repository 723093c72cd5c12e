"""Every page of the real OrvaFtpServer's settings window, reached by
clicking its tab and looked at in a screenshot, the window of one size
on every page and each page's controls whole; on the Users page an
account row is selected and opened by a double click; the Sessions page
lists a real client; the Log page's level is clicked and applied; a
failure rule's dialog shows its reply code, whose list drops down below
its box; the defender page bans a typed address; Cancel closes the
program without a question when confirmClose is off, and the data files
are written back."""

import os

import desktop
import serverdesktop as sd
from serverdesktop import harness

ACCOUNTS = [harness.Account("alice", "alice-pass", "/alice"), harness.Account("bob", "bob-pass", "/bob")]
RULES = [harness.Rule("一時的な障害", 1, code=421, message="只今混雑しています。", method="RETR", enabled=False)]


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")
    sd.check_page(app, sheet, "page-1-control", out, state)

    port = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    sd.check_page(app, sheet, "page-2-config", out,
                  app.wait_entry(kind="window", cls="BUTTON", text="起動時にサーバを起動する"))

    # Tab goes on to the root folder's box, Shift+Tab comes back.
    desktop.click_into(server, app, port)
    server.key("Tab")
    app.wait_entry(kind="window", cls="EDIT", text_re="^/", flags_re="f")
    server.key("shift+Tab")
    app.wait_entry(kind="window", hwnd=port["hwnd"], flags="f")

    # Users: the second account's row, selected by a click and opened by a
    # double click, fills the account dialog with that account.
    accounts = sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    rows = [app.wait_entry(kind="row", hwnd=accounts["hwnd"], index=str(i)) for i in range(2)]
    sd.check_page(app, sheet, "page-3-users", out,
                  app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのユーザ情報を設定して下さい。"))
    server.click_at(rows[0])
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="0", flags="s")
    # The arrow keys move the selection; the second row is opened.
    server.key("Down")
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="1", flags="s")
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="0", flags="-")
    server.click_at(rows[1], repeat=2)
    dialog = app.wait_entry(kind="window", cls="#32770", text_re="ユーザ情報")
    app.wait_entry(kind="window", cls="EDIT", text="bob", inside=dialog)
    caption = app.wait_entry(kind="window", cls="STATIC", text="ユーザ名：", inside=dialog)
    screen, caption = app.painted(caption)
    desktop.check_screen(screen, "dialog-account", out, dialog)
    desktop.check_japanese(screen, caption, "account dialog")
    # Each tab's buttons lie wholly inside the dialog, which holds its
    # tallest tab: OK and キャンセル stand in one place on both tabs.
    shown = desktop.check_buttons_inside(server, app, dialog, "account dialog")
    answers = {e["text"]: e for e in shown if e["text"] in ("OK", "キャンセル")}
    assert sorted(answers) == ["OK", "キャンセル"], shown
    # The second tab, 「制限」, drawn as the sheet draws its tabs: what the
    # account may do, its folder rules, speeds, sessions, addresses, quota,
    # expiry and TLS; the first tab's fields go behind it and come back.
    server.click_at(app.wait_entry(kind="tab", text="制限"))
    quota = app.wait_entry(kind="window", cls="STATIC", text="容量制限(MB)：", inside=dialog)
    app.wait_entry(kind="window", cls="BUTTON", text="TLS 接続を必須にする", inside=dialog)
    screen, quota = app.painted(quota)
    desktop.check_screen(screen, "dialog-account-limits", out, dialog)
    desktop.check_japanese(screen, quota, "account dialog's limits")
    shown = desktop.check_buttons_inside(server, app, dialog, "account dialog's limits")
    assert len([e for e in shown if e["text"] == "TLS 接続を必須にする"]) == 1, shown
    for text, before in answers.items():
        now = app.current(before)
        assert (now["x"], now["y"]) == (before["x"], before["y"]), (text, before, now)
    server.click_at(app.wait_entry(kind="tab", text="ユーザ情報"))
    app.painted(app.wait_entry(kind="window", cls="STATIC", text="ユーザ名：", inside=dialog))
    # OK with no user name: the error box over the dialog is drawn, not
    # left a blank rectangle, and closing it leaves the dialog open.
    desktop.retype(server, app, app.wait_entry(kind="window", cls="EDIT", text="bob", inside=dialog), "")
    server.key("Return")
    sd.refusal_closed(server, app, out, "ユーザ名は必須です。", "dialog-account-refused", "account refusal")
    app.wait_entry(kind="window", hwnd=dialog["hwnd"])
    # The dialog covers the sheet's own キャンセル (disabled meanwhile): its
    # own is the enabled one made last.
    app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", flags_re="^[^d]*$", inside=dialog)
    cancels = [e for e in app.layout() if e["kind"] == "window" and e["cls"] == "BUTTON"
               and e["text"] == "キャンセル" and "d" not in e.get("flags", "") and desktop.within(e, dialog)]
    server.click_at(max(cancels, key=lambda e: int(e["hwnd"], 16)))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])

    # Sessions: a client logged in on the started server has its row.
    start = sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="開始"))
    server.click_at(start)
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")
    ftp = harness.login(tree.port, "alice", "alice-pass")
    try:
        sessions = sd.show_tab(server, app, "セッション", dict(kind="window", cls="SysListView32"))
        refresh = app.wait_entry(kind="window", cls="BUTTON", text="更新")
        server.click_at(refresh)
        app.wait_entry(kind="row", hwnd=sessions["hwnd"], index="0")
        sd.check_page(app, sheet, "page-4-sessions", out,
                      app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのセッション情報です。"))
    finally:
        ftp.quit()

    # The rules are edited with the server stopped.
    server.click_at(sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="停止")))
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="停止　")
    failures = sd.show_tab(server, app, "障害条件", dict(kind="window", cls="SysListView32"))
    rule = app.wait_entry(kind="row", hwnd=failures["hwnd"], index="0")
    sd.check_page(app, sheet, "page-5-failures", out,
                  app.wait_entry(kind="window", cls="STATIC", text_re="^障害の発生条件を設定して下さい。"))
    failure_dialog(server, app, rule, out)

    log = sd.show_tab(server, app, "ログ", dict(kind="window", cls="SysListView32"))
    app.wait_entry(kind="row", hwnd=log["hwnd"], index="0")
    sd.check_page(app, sheet, "page-6-log", out,
                  app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのログ情報です。"))
    # The level: the older level file's INFO is checked; WARN clicked and
    # applied is what log.xml keeps at exit.
    app.wait_entry(kind="window", cls="BUTTON", text="INFO", flags_re="c")
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="WARN"))
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="適用(A)"))
    sd.check_page(app, sheet, "page-6-log-level-warn", out,
                  app.wait_entry(kind="window", cls="BUTTON", text="WARN", flags_re="c"))

    sd.show_tab(server, app, "ヘルプ", dict(kind="window", cls="BUTTON", text="ヘルプ"))
    sd.check_page(app, sheet, "page-7-help", out,
                  app.wait_entry(kind="window", cls="STATIC", text="アプリケーション名："))

    # The eighth page, after the seven: TLS.
    sd.show_tab(server, app, "TLS", dict(kind="window", cls="BUTTON", text="TLSを有効にする（AUTH TLS）"))
    sd.check_page(app, sheet, "page-8-tls", out,
                  app.wait_entry(kind="window", cls="STATIC", text="FTPSの暗号化通信(TLS)を設定して下さい。"))

    # The ninth page, after TLS: the network settings.
    sd.show_tab(server, app, "ネットワーク", dict(kind="window", cls="BUTTON", text="UTF-8 のファイル名を既定にする"))
    sd.check_page(app, sheet, "page-9-network", out,
                  app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのネットワークを設定して下さい。"))

    # The tenth page, after the network: the defender, its fifteen fields
    # and the list of bans in the room every other page has. An address
    # banned from the page is a row of the list, whole in its height.
    bans = sd.show_tab(server, app, "防御", dict(kind="window", cls="SysListView32"))
    caption = app.wait_entry(kind="window", cls="STATIC", text="遮断中のアドレス：")
    address = next(e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT"
                   and e["x"] > caption["x"] and e["y"] <= caption["y"] < e["y"] + e["h"])
    desktop.click_into(server, app, address)
    desktop.type_into(server, app, address, "192.0.2.0/24")
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="遮断"))
    row = app.wait_entry(kind="row", hwnd=bans["hwnd"], index="0")
    app.wait_entry(kind="window", hwnd=address["hwnd"], text="")
    bans = app.current(bans)
    assert bans["y"] <= row["y"] and row["y"] + row["h"] <= bans["y"] + bans["h"], (bans, row)
    sd.check_page(app, sheet, "page-10-defender", out,
                  app.wait_entry(kind="window", cls="STATIC", text="許可リスト："))

    # Every page made, an earlier one shown again has the window's one size.
    sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    sd.check_page(app, sheet, "page-2-config-last", out,
                  app.wait_entry(kind="window", cls="BUTTON", text="起動時にサーバを起動する"))

    # Cancel ends the program at once when confirmClose is off.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.expect_exit(1)
    assert not any("よろしいですか" in line for line in app.errors), app.errors
    assert sd.files_rewritten(tree) == [True, True, True], sd.files_rewritten(tree)
    level = harness.parse_xml(os.path.join(tree.data, "cnf", "log.xml")).findtext("log/level")
    assert level == "WARN", level
    _, kept = harness.records_of(tree.account_path, "account")
    assert [a["name"] for a in kept] == ["alice", "bob"], kept


def failure_dialog(server, app, rule, out):
    """The rule's dialog: its reply code shown in the code box, whose list
    drops down right below it with that code marked."""
    server.click_at(rule, repeat=2)
    dialog = app.wait_entry(kind="window", cls="#32770", text="ORVA FTPサーバ　－障害情報－")
    code = app.wait_entry(kind="window", cls="ComboBoxEx32", text="421")
    caption = app.wait_entry(kind="window", cls="STATIC", text="コード：")
    screen, caption = app.painted(caption)
    desktop.check_screen(screen, "dialog-failure", out, dialog)
    desktop.check_japanese(screen, caption, "failure dialog")
    desktop.check_buttons_inside(server, app, dialog, "failure dialog")
    server.click(code["x"] + code["w"] - 8, code["y"] + code["h"] // 2)  # its arrow
    dropped = app.wait_entry(kind="dialog", owner="dropdown")
    chosen = app.wait_entry(kind="item", owner="dropdown", text="421", flags="s")
    assert abs(dropped["x"] - code["x"]) <= 2 and abs(dropped["y"] - (code["y"] + code["h"])) <= 2, (code, dropped)
    assert dropped["y"] <= chosen["y"] and chosen["y"] + chosen["h"] <= dropped["y"] + dropped["h"], (dropped, chosen)
    screen, _ = app.painted(dropped)  # the list's items, drawn (the chosen one is white on blue)
    desktop.check_screen(screen, "dialog-failure-codes", out,
                         dict(dialog, h=max(dialog["h"], dropped["y"] + dropped["h"] - dialog["y"])))
    server.key("Escape")
    app.wait_gone(kind="dialog", owner="dropdown")
    # Its own Cancel (the sheet's, under it, is disabled meanwhile).
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", flags_re="^[^d]*$", inside=dialog))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])


def prepare(tree):
    for account in ACCOUNTS:
        harness.os.makedirs(harness.os.path.join(tree.root, account.user_dir.strip("/")))


if __name__ == "__main__":
    sd.run_with_tree(main, ACCOUNTS, {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare, RULES)
