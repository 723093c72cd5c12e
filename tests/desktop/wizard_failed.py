"""A failed install from a copy of the medium, with real X input: the
program folder cannot be made (a file stands where it should be). The
finish page is titled 「インストール失敗」, lists the failed steps, each with
its reason, in a box
inside the window that wraps and scrolls (looked at in its picture),
offers Finish with Cancel greyed,
and the install has taken back what it made: no data folder, no menu
entry, the file untouched."""

import argparse
import os
import shutil
import time

import desktop
import wizard_pages as wp


def main(server):
    parser = argparse.ArgumentParser()
    parser.add_argument("--medium", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    if not os.path.exists(os.path.join(options.medium, "data", "appProg", "bin", "ZebInstaller")):
        desktop.skip("the medium has no setup wizard (build the target medium)")
    installation = wp.uninstallharness.Installation(options, "failed")
    try:
        medium = os.path.join(installation.temp, "medium")
        shutil.copytree(options.medium, medium, symlinks=True)
        bin_folder = os.path.join(medium, "data", "appProg", "bin")
        os.makedirs(os.path.dirname(installation.program))
        with open(installation.program, "wb") as f:
            f.write(b"a file where the program folder should be")
        environment = {k: v for k, v in installation.environment.items() if k != "ORVA_HEADLESS"}
        environment["XDG_DATA_DIRS"] += ":/usr/local/share:/usr/share"
        setup = desktop.Program(server, [os.path.join(bin_folder, "ZebInstaller")], cwd=bin_folder, env=environment)
        try:
            walk(server, setup, options.out, installation)
        finally:
            setup.stop()
        assert not os.path.exists(installation.data), "the data folder the install made is left"
        menu = sorted(os.listdir(installation.menu)) if os.path.isdir(installation.menu) else []
        assert menu == [], "menu entries are left: %r" % menu
        with open(installation.program, "rb") as f:
            assert f.read() == b"a file where the program folder should be"
    finally:
        installation.close()


def walk(server, app, out, installation):
    sheet = app.wait_entry(kind="window", cls="#32770", text_re="^" + wp.SETUP)
    wp.press(server, app, wp.NEXT, sheet)
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="私は上記に同意します"))
    wp.press(server, app, wp.NEXT, sheet)
    app.wait_entry(kind="window", cls="STATIC", text="インストール設定")
    boxes = sorted((e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT"
                    and desktop.within(e, sheet)), key=lambda e: e["y"])
    folders = [installation.program, installation.data, installation.root_dir]
    for box, folder in zip(boxes, folders):
        desktop.retype(server, app, box, folder)
    wp.press(server, app, wp.NEXT, sheet)
    wp.look_at(server, app, sheet, "インストール確認", "setup-failed-confirm", out)
    wp.press(server, app, wp.NEXT, sheet)
    # A question about the folder that is there (as a file) is answered Yes.
    deadline = time.time() + desktop.WAIT
    while not any(e["kind"] == "window" and e["text"] == "インストール失敗" for e in app.layout()):
        yes = [e for e in app.layout() if e["kind"] == "button" and e["owner"] == "messagebox"
               and e["text"].startswith("はい")]
        if yes:
            server.click_at(yes[0])
            app.wait_gone(kind="dialog", owner="messagebox")
        assert time.time() < deadline, "the install did not end on its finish page: %r" % app.layout()
        time.sleep(0.2)

    wp.look_at(server, app, sheet, "インストール失敗", "setup-failed-finish", out)
    listed = app.wait_entry(kind="window", cls="EDIT", text_re="^ORVA FTPサーバのインストール中に、次の処理が失敗しました。",
                            inside=sheet)
    assert listed["x"] + listed["w"] < sheet["x"] + sheet["w"], ("the list reaches past the window", listed, sheet)
    assert "作成したファイルとフォルダは削除しました。" in listed["text"], listed
    # Each failed step with its reason: a file stands where the folder goes.
    assert "フォルダを作成できませんでした: %s（同じ名前のファイルが既にあります）" % installation.program \
        in listed["text"], listed
    app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", flags="d", inside=sheet)
    screen, listed = app.painted(listed)
    desktop.check_screen(screen, "setup-failed-list", out, listed)
    wp.press(server, app, "完了", sheet)
    app.expect_exit(0, timeout=120)


if __name__ == "__main__":
    desktop.run_test(main)
