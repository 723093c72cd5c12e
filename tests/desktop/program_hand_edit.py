"""The real OrvaFtpServer with its settings window, driven with real X
input: a port typed on the Settings page and applied, then config.xml
edited by hand while the window runs. At the window's close the hand edit
stays as it was written, the window's settings go beside it under a dated
name, and the log names both; the files nobody edited are written back as
always."""

import glob
import os
import re

import desktop
import serverdesktop as sd
from serverdesktop import harness


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    port_box = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    new_port = harness.free_port()
    desktop.retype(server, app, port_box, str(new_port))
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-")
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")

    # The administrator's editor: a new file renamed over the old one.
    with open(tree.config_path, "rb") as f:
        edited = re.sub(rb"<controlTimeout>\d+</controlTimeout>", b"<controlTimeout>77</controlTimeout>", f.read())
    assert b"<controlTimeout>77</controlTimeout>" in edited, edited
    with open(tree.config_path + ".swp", "wb") as f:
        f.write(edited)
    os.replace(tree.config_path + ".swp", tree.config_path)

    sd.check_page(app, sheet, "program-hand-edit-applied", out,
                  app.wait_entry(kind="window", cls="STATIC", text="ポート："))
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.expect_exit(1)

    with open(tree.config_path, "rb") as f:
        assert f.read() == edited, "the hand edit of config.xml was written over"
    beside = glob.glob(tree.config_path + ".20*")
    assert len(beside) == 1, beside
    assert re.fullmatch(r"config\.xml\.\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d", os.path.basename(beside[0])), beside
    written = harness.config_values(beside[0])
    assert written["port"] == str(new_port) and written["controlTimeout"] != "77", written
    records = [r.message for r in tree.log_records() if r.code == 3000102]
    assert len(records) == 1 and "config.xml]" in records[0] and os.path.basename(beside[0]) in records[0], records
    # account.xml and failure.xml nobody edited: written back in place.
    assert sd.files_rewritten(tree)[1:] == [True, True], sd.files_rewritten(tree)
    assert not glob.glob(os.path.join(os.path.dirname(tree.account_path), "*.xml.20*")), "a dated file of dat"


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"},
                     lambda tree: harness.os.makedirs(harness.os.path.join(tree.root, "alice")))
