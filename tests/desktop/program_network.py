"""The network page of the real OrvaFtpServer, driven with real X input:
the ninth tab, after TLS, filled from network.xml; values typed into its
boxes and a check box clicked, applied (Apply turns grey); a passive
address that is no IPv4 address refused in a message box, the page kept
with the value to mend; the page locked while the server runs (looked at
in screenshots); network.xml keeps what was applied when the program
ends."""

import desktop
import serverdesktop as sd
from serverdesktop import harness

HEADER = "FTPサーバのネットワークを設定して下さい。"
UTF8 = "UTF-8 のファイル名を既定にする"
IMPLICIT = "暗黙の FTPS を有効にする"
REFUSED = "パッシブ応答のアドレスには空欄またはIPv4アドレス（例：203.0.113.7）を指定して下さい。"
START = {"utf8Names": "TRUE", "passivePortFirst": "50000", "passivePortLast": "50100",
         "passiveAddress": "192.0.2.1", "downloadLimit": "100", "uploadLimit": "200", "serverLimit": "300",
         "implicitTlsEnabled": "FALSE", "implicitTlsPort": "9990"}


def mark_drawn(box, checked):
    """Whether a check box's square shows its mark as the state says: inside
    the square's edge, the mark, dark, or grey where the box is locked (and
    a checked box's ground, where it is not)."""
    def holds(image):
        inside = image.crop(box["x"] + 3, box["y"] + 3, 9, 9)
        return (inside.ink(threshold=200) > 4) == checked
    return holds


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")

    # The ninth tab, after TLS, shows what network.xml holds.
    tabs = sorted((e for e in app.layout() if e["kind"] == "tab"), key=lambda t: int(t["index"]))
    assert [t["text"] for t in tabs][7:9] == ["TLS", "ネットワーク"], tabs
    utf8 = sd.show_tab(server, app, "ネットワーク", dict(kind="window", cls="BUTTON", text=UTF8, flags_re="c"))
    boxes = {name: app.wait_entry(kind="window", cls="EDIT", text=value) for name, value in START.items()
             if name not in ("utf8Names", "implicitTlsEnabled")}
    sd.check_page(app, sheet, "page-9-network-values", out,
                  app.wait_entry(kind="window", cls="STATIC", text=HEADER),
                  also=mark_drawn(utf8, True))

    # Typed and clicked, then applied.
    typed = {"passivePortFirst": "60000", "passivePortLast": "60010", "passiveAddress": "203.0.113.5",
             "downloadLimit": "512", "serverLimit": "0", "implicitTlsPort": "9921"}
    for name, value in typed.items():
        desktop.retype(server, app, boxes[name], value)
    server.click_at(utf8)
    app.wait_entry(kind="window", hwnd=utf8["hwnd"], flags_re="^[^c]*$")
    implicit = app.wait_entry(kind="window", cls="BUTTON", text=IMPLICIT)
    server.click_at(implicit)
    app.wait_entry(kind="window", hwnd=implicit["hwnd"], flags_re="c")
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-")
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    assert not any(e["kind"] == "dialog" for e in app.layout()), app.layout()

    # A host name is no passive address: refused, and the page stays with it.
    desktop.retype(server, app, boxes["passiveAddress"], "ftp.example.com")
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags_re="^[^d]*$")
    server.click_at(apply)
    sd.refusal_closed(server, app, out, REFUSED, "page-9-network-refused", "network refusal")
    app.wait_entry(kind="window", hwnd=boxes["passiveAddress"]["hwnd"], text="ftp.example.com")
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags_re="^[^d]*$")
    desktop.retype(server, app, boxes["passiveAddress"], "203.0.113.5")
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")

    # Started, the server locks the page, as the other settings pages.
    start = sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="開始"))
    server.click_at(start)
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")
    harness.login(tree.port, "alice", "alice-pass").quit()
    sd.show_tab(server, app, "ネットワーク", dict(kind="window", hwnd=utf8["hwnd"], flags="d"))
    for box in boxes.values():
        app.wait_entry(kind="window", hwnd=box["hwnd"], flags="d")
    sd.check_page(app, sheet, "page-9-network-running", out,
                  app.wait_entry(kind="window", cls="STATIC", text="パッシブポート範囲："),
                  also=lambda image: mark_drawn(utf8, False)(image) and mark_drawn(implicit, True)(image))

    # Cancel ends the program (confirmClose is off); network.xml keeps it all.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.expect_exit(1)
    kept = tree.network_values()
    # The rows the page does not show keep their defaults; the admin API's
    # TCP listener stays off.
    api = {"apiTcpEnabled": "FALSE", "apiTcpAddress": "", "apiTcpPort": "8321", "apiTokenHash": ""}
    assert kept == dict(START, utf8Names="FALSE", implicitTlsEnabled="TRUE", listenAddress="", proxyTrusted="",
                        proxyRequired="TRUE", drainSeconds="30", drainIdleSeconds="5", proxyHeaderSeconds="5",
                        nodeName="", consoleEnabled="FALSE", consoleAddress="", consolePort="8443", **typed, **api), kept


def prepare(tree):
    harness.os.makedirs(harness.os.path.join(tree.root, "alice"))
    tree.write_network(START)


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
