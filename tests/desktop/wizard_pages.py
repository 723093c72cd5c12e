"""The real setup and removal wizards from a copy of the distribution
medium, walked page by page with real X input: the licence agreed by a
click, the default settings taken, the installation run, Finish by Enter
(the wizard of one size on every page); then the
installed removal wizard, whose question is answered by a click, removes
what was installed and names the user's file it left in the program
folder; its confirmation says that the uploads of the FTP root inside the
data folder go too. Every page is photographed and looked at: the banner
drawn across its top, its title in a Japanese font, its controls inside
the window, the setup wizard's caption the page's own title."""

import argparse
import os
import re
import shutil
import sys

import desktop

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "uninstall"))

import uninstallharness  # noqa: E402

NEXT = "次へ(N) >"
SETUP = "ORVA FTPサーバのインストール　－"  # the setup wizard's pages' own titles begin so


def main(server):
    parser = argparse.ArgumentParser()
    parser.add_argument("--medium", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    wizard = os.path.join(options.medium, "data", "appProg", "bin", "ZebInstaller")
    if not os.path.exists(wizard):
        desktop.skip("the medium has no setup wizard (build the target medium)")
    installation = uninstallharness.Installation(options, "desktop")
    try:
        medium = os.path.join(installation.temp, "medium")
        shutil.copytree(options.medium, medium, symlinks=True)
        bin_folder = os.path.join(medium, "data", "appProg", "bin")
        environment = {k: v for k, v in installation.environment.items() if k != "ORVA_HEADLESS"}
        # The desktop's own data (the MIME database GTK finds its images
        # by) stays reachable behind the installation's folder.
        environment["XDG_DATA_DIRS"] += ":/usr/local/share:/usr/share"
        setup = desktop.Program(server, [os.path.join(bin_folder, "ZebInstaller")], cwd=bin_folder, env=environment)
        try:
            install(server, setup, options.out, installation)
        finally:
            setup.stop()
        for installed in ("bin/OrvaFtpServer", "bin/ZebUnInstaller", "cnf/initial.xml"):
            assert os.path.isfile(os.path.join(installation.program, installed)), installed
        # A file of the user's in the program folder stays, named on the
        # finish page.
        notes = os.path.join(installation.program, "notes.txt")
        with open(notes, "wb") as f:
            f.write("メモ".encode("utf-8"))
        command, folder = installation.uninstaller_entry()
        removal = desktop.Program(server, command, cwd=folder or None, env=environment)
        try:
            remove(server, removal, options.out, notes)
        finally:
            removal.stop()
        assert sorted(os.listdir(installation.program)) == ["notes.txt"], os.listdir(installation.program)
        assert not os.path.exists(installation.menu), "the menu entries are still there"
    finally:
        installation.close()


def look_at(server, app, sheet, title, name, out, caption=None):
    """The page with this title on the screen: a picture of the wizard,
    the banner across the page's top, the title in Japanese glyphs, the
    wizard's caption the page's own where it has one; every control of the
    page inside the window, clear of its edges."""
    label = app.wait_entry(kind="window", cls="STATIC", text=title)
    sheet = app.current(sheet) or sheet
    if caption:
        app.wait_entry(kind="window", hwnd=sheet["hwnd"], text=caption)
    # The page: the dialog inside the frame.
    page = app.wait_entry(kind="window", cls="#32770", hwnd_re="^(?!%s$)" % sheet["hwnd"], inside=sheet)
    assert page["x"] > sheet["x"] and page["x"] + page["w"] < sheet["x"] + sheet["w"], (page, sheet)

    def banner(screen):
        # Its blend: dark on the left, lighter to the right.
        left = screen.pixel(page["x"] + 10, page["y"] + 20)
        right = screen.pixel(page["x"] + min(page["w"], 610) - 20, page["y"] + 20)
        return sum(left) < 300 and sum(right) > sum(left) + 200, (left, right)

    screen, label = app.painted(label, also=lambda image: banner(image)[0])
    desktop.check_screen(screen, name, out, sheet)
    painted, seen = banner(screen)
    assert painted, "%s: no banner across the page's top: left and right %r" % (name, seen)
    desktop.check_japanese(screen, label, name)
    # Controls lie within the window, clear of its edges (a text's own
    # rectangle may reach past the page, which cuts it where no text is).
    for e in app.layout():
        if e["kind"] != "window" or e["cls"] == "#32770" or not desktop.within(e, sheet) or e["h"] <= 2:
            continue
        assert e["x"] > sheet["x"], ("%s: at the window's left edge" % name, e, sheet)
        if e["cls"] != "STATIC":
            assert e["x"] + e["w"] < sheet["x"] + sheet["w"], ("%s: past the window's right edge" % name, e, sheet)
    return screen


def press(server, app, text, sheet):
    sheet = app.current(sheet) or sheet  # as large as it is now
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text=text, flags_re="^[^d]*$", inside=sheet))


def win32_path(path):
    return "C:" + path.replace("/", "\\")


def same_size(app, sheet, page):
    """The wizard keeps the size it opened with, whichever page it shows
    (a window that grew would do so a moment after the page is shown)."""
    now = app.current(sheet)
    try:
        app.wait_entry(kind="window", hwnd=sheet["hwnd"], w=sheet["w"], h=sheet["h"], timeout=5)
    except AssertionError:
        raise AssertionError("the wizard is %dx%d on its %s page, %dx%d at first"
                             % (now["w"], now["h"], page, sheet["w"], sheet["h"]))


def install(server, app, out, installation):
    sheet = app.wait_entry(kind="window", cls="#32770", text_re="^" + SETUP)
    look_at(server, app, sheet, "はじめに", "setup-1-first", out, SETUP + "はじめに－")
    sheet = app.current(sheet)
    press(server, app, NEXT, sheet)

    # The licence: Next waits for the agreement, given by a click.
    look_at(server, app, sheet, "使用許諾：", "setup-2-license", out, SETUP + "使用許諾－")
    app.wait_entry(kind="window", cls="BUTTON", text=NEXT, flags="d")
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="私は上記に同意します"))
    press(server, app, NEXT, sheet)

    # The three folders typed into their boxes (top to bottom), below the
    # test's own folder; the confirmation shows them before anything is written.
    look_at(server, app, sheet, "インストール設定", "setup-3-settings", out, SETUP + "設定－")
    same_size(app, sheet, "settings")
    boxes = sorted((e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT" and desktop.within(e, sheet)),
                   key=lambda e: e["y"])
    # Typed as Linux writes them, and shown so.
    folders = [installation.program, installation.data, installation.root_dir]
    for box, folder in zip(boxes, folders):
        desktop.retype(server, app, box, folder)
    press(server, app, NEXT, sheet)
    look_at(server, app, sheet, "インストール確認", "setup-4-confirm", out, SETUP + "確認－")
    for folder in folders:
        app.wait_entry(kind="window", cls="STATIC", text=folder, inside=sheet)
    press(server, app, NEXT, sheet)

    # The installation runs on its own and ends on the last page, where
    # nothing is left to cancel; without an account and anonymous login it
    # says where the first account is added.
    look_at(server, app, sheet, "インストール完了", "setup-5-finish", out, SETUP + "完了－")
    same_size(app, sheet, "finish")
    app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", flags="d", inside=sheet)
    app.wait_entry(kind="window", cls="STATIC", text_re="「ユーザ」ページでアカウントを追加", inside=sheet)
    # Enter presses 完了, the button that stands there.
    server.key("Return")
    app.expect_exit(0, timeout=120)


def remove(server, app, out, notes):
    sheet = app.wait_entry(kind="window", cls="#32770", text_re="アンインストーラ")
    look_at(server, app, sheet, "はじめに", "removal-1-first", out)
    press(server, app, NEXT, sheet)
    look_at(server, app, sheet, "アンインストール確認", "removal-2-confirm", out)
    # The FTP root lies in the data folder: its uploads go with it.
    app.wait_entry(kind="window", cls="STATIC", text_re="^※ FTPルート .*アップロードされたファイルも削除されます", inside=sheet)
    press(server, app, NEXT, sheet)

    # The question lists what goes; Yes, by a click, removes it.
    question = app.wait_entry(kind="text", owner="messagebox", text_re="^以下のファイルが全て削除されます。")
    screen, question = app.painted(question)
    desktop.check_screen(screen, "removal-question", out, app.wait_entry(kind="dialog", owner="messagebox"))
    desktop.check_japanese(screen, dict(question, missing=0), "removal question")
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="はい(_Y)"))
    # The removal has deleted the program folder, the banner's bitmap with
    # it: the last page still draws it, as read before.
    look_at(server, app, sheet, "アンインストール完了", "removal-3-finish", out)
    app.wait_entry(kind="window", cls="STATIC", inside=sheet,
                   text_re="インストールしたものではないため削除しませんでした: " + re.escape(notes))
    app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", flags="d", inside=sheet)
    press(server, app, "完了", sheet)
    app.expect_exit(0, timeout=120)


if __name__ == "__main__":
    desktop.run_test(main)
