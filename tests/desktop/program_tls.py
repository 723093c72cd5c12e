"""The TLS page of the real OrvaFtpServer, driven with real X input: TLS
turned on and required for logins by clicks and applied; the server started
by a click makes its certificate, and the page, shown again, gives its
subject, expiry and fingerprint (looked at in a screenshot) while its
editing controls are locked; an FTPS client logs in and a clear-text login
is refused; a certificate file name the page cannot use is refused in a
message box; tls.xml keeps what was applied (in its stored form)."""

import hashlib
import os
import ssl

import desktop
import serverdesktop as sd
from serverdesktop import harness

PASSWORD = "alice-pass"
HEADER = "FTPSの暗号化通信(TLS)を設定して下さい。"
ENABLE = "TLSを有効にする（AUTH TLS）"
REQUIRE_LOGIN = "ログインにTLSを必須とする"


def fingerprint_of(path):
    with open(path, encoding="ascii") as f:
        digest = hashlib.sha256(ssl.PEM_cert_to_DER_cert(f.read())).hexdigest().upper()
    return ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")

    # The eighth tab, after the seven: TLS off, no certificate yet.
    tabs = [e for e in app.layout() if e["kind"] == "tab"]
    assert [t["text"] for t in sorted(tabs, key=lambda t: int(t["index"]))][7] == "TLS", tabs
    enable = sd.show_tab(server, app, "TLS", dict(kind="window", cls="BUTTON", text=ENABLE))
    app.wait_entry(kind="window", cls="STATIC", text_re="^（証明書はまだありません。")
    sd.check_page(app, sheet, "page-8-tls-off", out, app.wait_entry(kind="window", cls="STATIC", text=HEADER))

    # A certificate file name that is not an absolute path is refused at
    # Apply. The field shows the path as Linux writes it.
    certificate_box = app.wait_entry(kind="window", cls="EDIT", text=tree.certificate_path)
    server.click_at(enable)
    app.wait_entry(kind="window", hwnd=enable["hwnd"], flags_re="c")
    require = app.wait_entry(kind="window", cls="BUTTON", text=REQUIRE_LOGIN)
    server.click_at(require)
    app.wait_entry(kind="window", hwnd=require["hwnd"], flags_re="c")
    desktop.retype(server, app, certificate_box, "server.crt")
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-")
    server.click_at(apply)
    refusal = app.wait_entry(kind="text", owner="messagebox", text="証明書ファイルには/から始まる絶対パスを指定して下さい。")
    screen, refusal = app.painted(refusal)
    desktop.check_japanese(screen, dict(refusal, missing=0), "certificate refusal")
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="OK"))
    app.wait_gone(kind="dialog", owner="messagebox")

    # The default name again, applied: Apply turns grey.
    desktop.retype(server, app, certificate_box, tree.certificate_path)
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    assert not any(e["kind"] == "dialog" for e in app.layout()), app.layout()

    # The start makes the certificate; clients must use TLS.
    start = sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="開始"))
    server.click_at(start)
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")
    ftp = harness.login_tls(tree.port, "alice", PASSWORD)
    names = ftp.nlst()
    ftp.quit()
    assert "hello.txt" in names, names
    try:
        harness.login(tree.port, "alice", PASSWORD).quit()
        raise AssertionError("a clear-text login was served")
    except harness.ftplib.error_perm as error:
        assert str(error).startswith("530"), error

    # The page shows the certificate made, and is locked while it runs.
    fingerprint = fingerprint_of(tree.certificate_path)
    sd.show_tab(server, app, "TLS", dict(kind="window", hwnd=enable["hwnd"], flags="cd"))
    subject = app.wait_entry(kind="window", cls="STATIC", text_re="^CN=")
    shown = app.wait_entry(kind="window", cls="STATIC", text_re="^" + fingerprint[:47])
    assert fingerprint[48:] in shown["text"], (shown, fingerprint)
    app.wait_entry(kind="window", cls="STATIC", text_re=r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(UTC\)$")
    app.wait_entry(kind="window", hwnd=certificate_box["hwnd"], flags="d")
    sd.check_page(app, sheet, "page-8-tls-running", out, subject)

    # Cancel ends the program (confirmClose is off); tls.xml keeps it all.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.expect_exit(1)
    settings = harness.parse_xml(tree.tls_path).find("tls")
    kept = {name: settings.findtext(name) for name in ("enabled", "requireLogin", "requireData", "certificateFile")}
    assert kept == {"enabled": "TRUE", "requireLogin": "TRUE", "requireData": "FALSE",
                    "certificateFile": harness.win32_path(tree.certificate_path)}, kept
    codes = [r.code for r in tree.log_records()]
    assert 2000030 in codes and 2000031 in codes and 3000013 in codes, codes


def prepare(tree):
    os.makedirs(os.path.join(tree.root, "alice"))
    harness.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")
    tree.write_tls({"enabled": "FALSE"})


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", PASSWORD, "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
