"""Two installations of one user, one menu folder, with real X input where
the wizards are under test.

A second installation into other folders that fails (a file stands where
its FTP root should be) leaves the first installation's menu entries as
they were, byte for byte, and takes back its own; installed in the end, it
has entries of its own beside the first's ("ORVA_FTPサーバ (2).desktop"...),
which open its own files. The first installation's removal wizard removes
the first's entries only. While its last page is shown, the first
installation is installed again into the same folders: Finish then leaves
the new uninstaller alone (the old wizard deletes its own program file only
while it is still the one that runs)."""

import argparse
import os
import shutil
import types

import desktop
import wizard_pages as wp
import wizard_service as ws

ENTRIES = ("ORVA_FTPサーバ", "アンインストーラー", "ヘルプ")


def entries(installation):
    """The menu folder's entries, name to text."""
    found = {}
    if os.path.isdir(installation.menu):
        for name in sorted(os.listdir(installation.menu)):
            with open(os.path.join(installation.menu, name), encoding="utf-8") as f:
                found[name] = f.read()
    return found


def opens(text):
    """What an entry opens: its Exec's program, or its URL's file."""
    for line in text.splitlines():
        if line.startswith("Exec="):
            return line[len("Exec="):].split(" ")[0].strip('"')
        if line.startswith("URL=file://"):
            return line[len("URL=file://"):]
    return ""


def main(server):
    parser = argparse.ArgumentParser()
    for name in ("medium", "dist", "out", "driven", "remote", "driver", "stand-in", "driven-uninstaller"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    for name in ("medium", "driven", "remote", "driver", "stand_in", "driven_uninstaller"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    if not os.path.exists(os.path.join(options.medium, "data", "appProg", "bin", "ZebInstaller")):
        desktop.skip("the medium has no setup wizard (build the target medium)")
    first = wp.uninstallharness.Installation(options, "two")
    try:
        first.install()
        before = entries(first)
        assert sorted(before) == sorted(e + ".desktop" for e in ENTRIES), before

        # The second installation, by the real wizard, fails and is taken back.
        second = types.SimpleNamespace(
            options=options, temp=first.temp, environment=first.environment,
            program=os.path.join(first.home, ".local", "opt", "OrvaSecond", "OrvaFtpServer"),
            data=os.path.join(first.share, "OrvaSecond", "OrvaFtpServer"))
        blocked = os.path.join(first.temp, "blocked")
        with open(blocked, "w") as f:
            f.write("a file where a folder should be")
        second.root_dir = os.path.join(blocked, "ftproot")
        app = ws.start_wizard(server, second, os.path.join(first.temp, "no-tools"))
        try:
            sheet = ws.to_settings(server, app, second)
            wp.press(server, app, wp.NEXT, sheet)
            wp.look_at(server, app, sheet, "インストール確認", "installations-second-confirm", options.out)
            wp.press(server, app, wp.NEXT, sheet)
            wp.look_at(server, app, sheet, "インストール失敗", "installations-second-failed", options.out)
            wp.press(server, app, "完了", sheet)
            app.expect_exit(0, timeout=120)
        finally:
            app.stop()
        shutil.rmtree(os.path.join(first.temp, "medium"))
        assert entries(first) == before, "the failed install changed the first installation's entries"
        assert not os.path.exists(second.program) and not os.path.exists(second.data)

        # Installed in the end: entries of its own beside the first's.
        os.remove(blocked)
        second.root_dir = os.path.join(second.data, "ftproot")
        first.install(plan=["program=" + wp.win32_path(second.program), "data=" + wp.win32_path(second.data),
                            "root=" + wp.win32_path(second.root_dir)])
        both = entries(first)
        for entry in ENTRIES:
            assert both[entry + ".desktop"] == before[entry + ".desktop"], entry
            own = opens(both[entry + " (2).desktop"])
            assert own.startswith(second.program + "/") or own.startswith(second.data + "/"), (entry, own)
        assert len(both) == 6, sorted(both)

        # The first installation's removal wizard, by clicks: its own
        # entries go, the second's stay.
        command, folder = first.uninstaller_entry()
        environment = {k: v for k, v in first.environment.items() if k != "ORVA_HEADLESS"}
        environment["XDG_DATA_DIRS"] += ":/usr/local/share:/usr/share"
        removal = desktop.Program(server, command, cwd=folder or None, env=environment)
        try:
            sheet = removal.wait_entry(kind="window", cls="#32770", text_re="アンインストーラ")
            wp.press(server, removal, wp.NEXT, sheet)
            wp.look_at(server, removal, sheet, "アンインストール確認", "installations-removal-confirm", options.out)
            # Shown as Linux shows them.
            removal.wait_entry(kind="window", cls="STATIC", text=first.program, inside=sheet)
            removal.wait_entry(kind="window", cls="STATIC", text=first.data, inside=sheet)
            wp.press(server, removal, wp.NEXT, sheet)
            server.click_at(removal.wait_entry(kind="button", owner="messagebox", text="はい(_Y)"))
            wp.look_at(server, removal, sheet, "アンインストール完了", "installations-removal-finish", options.out)
            left = entries(first)
            assert sorted(left) == sorted(e + " (2).desktop" for e in ENTRIES), sorted(left)
            assert all(left[name] == both[name] for name in left)

            # A reinstall while the old wizard still shows its last page.
            first.install()
            uninstaller = os.path.join(first.program, "bin", "ZebUnInstaller")
            reinstalled = os.stat(uninstaller)
            wp.press(server, removal, "完了", sheet)
            removal.expect_exit(0, timeout=120)
        finally:
            removal.stop()
        now = os.stat(uninstaller)
        assert (now.st_dev, now.st_ino) == (reinstalled.st_dev, reinstalled.st_ino), \
            "Finish deleted the reinstalled uninstaller"
        assert len(entries(first)) == 6, sorted(entries(first))
    finally:
        first.close()


if __name__ == "__main__":
    desktop.run_test(main)
