"""Enter and Delete in the real OrvaFtpServer's settings window, with real X
input, as a GTK user expects them:

- the tab strip shows all eleven tabs at once, none behind an arrow;
- Enter on a row of the Users or Failure-rules list opens the row's dialog
  (as a double click does), never the exit question; the account dialog
  opens with its first field holding the keyboard; Delete on a row asks
  the 削除 button's question and removes the row on はい only;
- Enter in the defender's address field is 遮断, Delete on a ban lifts it;
- Enter in a field without a button of its own is the window's OK: いいえ
  to the exit question leaves the window as it was, the page shown and the
  keyboard in that field;
- a keystroke a field refuses (a letter in the port, a sixth digit, a
  control key) leaves 適用(A) grey."""

import os
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness

EXIT_QUESTION = "プログラムを終了してもよろしいですか？"
DELETE_QUESTION = "本当に削除してもよろしいですか？"
ACCOUNT_DIALOG = "ORVA FTPサーバ　－ユーザ情報－"
RULE_DIALOG = "ORVA FTPサーバ　－障害情報－"
ACCOUNTS = [harness.Account("alice", "alice-pass", "/alice"), harness.Account("bob", "bob-pass", "/bob")]
RULES = [harness.Rule("一時的な障害", 1, code=421, message="只今混雑しています。", method="RETR", enabled=False),
         harness.Rule("二つ目", 2, code=550, message="だめです。", method="STOR", enabled=False)]


def rows_of(app, listing):
    return sorted(int(e["index"]) for e in app.layout() if e["kind"] == "row" and e["hwnd"] == listing["hwnd"])


def until(check, what):
    deadline = time.time() + desktop.WAIT
    while not check():
        assert time.time() < deadline, "never: " + what
        time.sleep(0.05)


def answer(server, app, text, button):
    app.wait_entry(kind="text", owner="messagebox", text=text)
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text=button))
    app.wait_gone(kind="dialog", owner="messagebox")


def select_row(server, app, listing, index, tries=4):
    """Clicks the row until it is selected and the list has the keyboard:
    on a loaded machine a click was seen to be lost, and a person clicks
    again."""
    for attempt in range(tries):
        server.click_at(app.wait_entry(kind="row", hwnd=listing["hwnd"], index=str(index)))
        try:
            app.wait_entry(kind="row", hwnd=listing["hwnd"], index=str(index), flags="s",
                           timeout=desktop.WAIT if attempt == tries - 1 else 5.0)
            return app.wait_entry(kind="window", hwnd=listing["hwnd"], flags_re="f",
                                  timeout=desktop.WAIT if attempt == tries - 1 else 5.0)
        except AssertionError:
            if attempt == tries - 1:
                raise


def no_box(app):
    assert not any(e["kind"] == "dialog" and e.get("owner") == "messagebox" for e in app.layout()), app.layout()


def tab_strip(app, sheet, out):
    """All eleven tabs side by side inside the window, in their order."""
    tabs = []
    until(lambda: len([e for e in app.layout() if e["kind"] == "tab"]) == len(sd.TAB_ORDER), "every tab in the layout")
    tabs = sorted((e for e in app.layout() if e["kind"] == "tab"), key=lambda e: e["x"])
    assert [t["text"] for t in tabs] == sd.TAB_ORDER, [t["text"] for t in tabs]
    for tab in tabs:
        assert tab["w"] > 10 and sheet["x"] <= tab["x"] and tab["x"] + tab["w"] <= sheet["x"] + sheet["w"], (sheet, tab)
    for left, right in zip(tabs, tabs[1:]):
        assert left["x"] + left["w"] <= right["x"] + 1, (left, right)
    screen, _ = app.painted(tabs[-1])
    desktop.check_screen(screen, "keys-tab-strip", out, dict(sheet, h=tabs[0]["y"] + tabs[0]["h"] - sheet["y"] + 8))
    for tab in tabs:
        assert desktop.shows_text(screen.crop(tab["x"], tab["y"], tab["w"], tab["h"])), "tab %s not drawn" % tab["text"]


def users(server, app, out):
    listing, _ = list_of_page(server, app, "ユーザ", "FTPサーバのユーザ情報を設定して下さい。")
    select_row(server, app, listing, 1)
    server.key("Return")
    dialog = app.wait_entry(kind="window", cls="#32770", text=ACCOUNT_DIALOG)
    no_box(app)
    # The first field holds the keyboard: typing goes there.
    name = app.wait_entry(kind="window", cls="EDIT", text="bob", inside=dialog, flags_re="f")
    screen, _ = app.painted(name)
    desktop.check_screen(screen, "keys-account-dialog-focus", out, dialog)
    server.key("Escape")
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    # Delete asks the question of the 削除 button; いいえ keeps the row.
    select_row(server, app, listing, 1)
    server.key("Delete")
    answer(server, app, DELETE_QUESTION, "いいえ(_N)")
    assert rows_of(app, listing) == [0, 1], rows_of(app, listing)
    select_row(server, app, listing, 1)
    server.key("Delete")
    answer(server, app, DELETE_QUESTION, "はい(_Y)")
    until(lambda: rows_of(app, listing) == [0], "bob's row removed")
    app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-")


def failure_rules(server, app):
    listing, _ = list_of_page(server, app, "障害条件", "障害の発生条件を設定して下さい。(上位の条件から評価されます。)")
    select_row(server, app, listing, 0)
    server.key("Return")
    dialog = app.wait_entry(kind="window", cls="#32770", text=RULE_DIALOG)
    no_box(app)
    server.key("Escape")
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    select_row(server, app, listing, 1)
    server.key("Delete")
    answer(server, app, DELETE_QUESTION, "はい(_Y)")
    until(lambda: rows_of(app, listing) == [0], "the second rule's row removed")


def list_of_page(server, app, tab, caption):
    """The page's list, below its caption once the tab is shown: the page
    shown before may still be in the layout a moment with a list of its own."""
    shown = sd.show_tab(server, app, tab, dict(kind="window", cls="STATIC", text=caption))
    lists = lambda: [e for e in app.layout() if e["kind"] == "window" and e["cls"] == "SysListView32"
                     and e["y"] > shown["y"] and desktop.within(e, dict(shown, x=shown["x"] - 20, w=600, h=600))]
    until(lambda: len(lists()) == 1, "the list of the page " + tab)
    return lists()[0], shown


def defender(server, app):
    bans, caption = list_of_page(server, app, "防御", "遮断中のアドレス：")
    address = next(e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT"
                   and e["x"] > caption["x"] and e["y"] <= caption["y"] < e["y"] + e["h"])
    desktop.click_into(server, app, address)
    desktop.type_into(server, app, address, "198.51.100.0/24")
    server.key("Return")
    row = app.wait_entry(kind="row", hwnd=bans["hwnd"], index="0")
    app.wait_entry(kind="window", hwnd=address["hwnd"], text="")
    no_box(app)
    select_row(server, app, bans, 0)
    server.key("Delete")
    until(lambda: rows_of(app, bans) == [], "the ban lifted")


def refused_keys_and_exit(server, tree, app, sheet, out):
    port = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    root = app.wait_entry(kind="window", cls="EDIT", text=tree.root)
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="d")
    # Keys the port field refuses or that change nothing: a sixth digit, a
    # letter, Delete at the end, BackSpace at the start, DEL and ESC typed
    # as characters, Insert twice. Once the keyboard has moved on (every
    # key before the click has been taken), nothing is there to apply.
    desktop.click_into(server, app, port)
    server.key("End")
    server.type_text("7x")
    server.key("Delete", "Home", "BackSpace", server.bind_character("\x7f"), server.bind_character("\x1b"),
               "Insert", "Insert")
    desktop.click_into(server, app, root)
    app.wait_entry(kind="window", hwnd=port["hwnd"], text=str(tree.port))
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text="ポート："))
    desktop.check_screen(screen, "keys-refused-keystrokes", out, sheet)

    # Enter in a field without a button of its own is the window's OK: the
    # exit question; いいえ leaves the page and the keyboard where they were.
    desktop.click_into(server, app, port)
    server.key("Return")
    answer(server, app, EXIT_QUESTION, "いいえ(_N)")
    app.wait_entry(kind="window", hwnd=port["hwnd"], flags_re="f")
    sd.check_page(app, sheet, "keys-exit-answered-no", out,
                  app.wait_entry(kind="window", cls="BUTTON", text="起動時にサーバを起動する"))
    server.key("End", "BackSpace")
    app.wait_entry(kind="window", hwnd=port["hwnd"], text=str(tree.port)[:-1])
    server.type_text(str(tree.port)[-1])
    app.wait_entry(kind="window", hwnd=port["hwnd"], text=str(tree.port))


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    app.wait_entry(kind="window", cls="STATIC", text="停止　")
    tab_strip(app, sheet, out)
    refused_keys_and_exit(server, tree, app, sheet, out)
    users(server, app, out)
    failure_rules(server, app)
    defender(server, app)


def prepare(tree):
    for account in ACCOUNTS:
        os.makedirs(os.path.join(tree.root, account.user_dir.strip("/")))


if __name__ == "__main__":
    sd.run_with_tree(main, ACCOUNTS, {"initStart": "FALSE", "confirmClose": "TRUE"}, prepare, RULES)
