"""The setup wizard's 「サービスとして登録」 from a copy of the medium, with
real X input.

Where no service manager answers (a stand-in systemctl that says what one
says in a container), the settings page shows the box grey with the reason
beside it, before anything is installed.

Where one answers but the service fails once enabled (a stand-in systemctl
that enables the unit and then fails to start it), the install as root is
taken back whole: the programs, the data folder with its password key, the
menu entries, the unit /etc/systemd/system/orva-ftpd.service and the link
that enabled it, the user orva-ftpd that the install made (the real
useradd and userdel) and the ownership it gave to an FTP root that was
there before; its finish page says why, with what systemctl said. The root
install runs in a mount namespace of its own over a copy of /etc, so that
the machine's own users and units are never touched."""

import argparse
import os
import shutil
import stat
import subprocess
import time

import desktop
import wizard_pages as wp

SYSTEMCTL = """#!/bin/sh
echo "systemctl $*" >> "%(log)s"
case "$2" in
  show)
    if [ "%(mode)s" = none ]; then
      echo "System has not been booted with systemd as init system (PID 1). Can't operate." >&2
      echo "Failed to connect to bus: Host is down" >&2
      exit 1
    fi
    echo "Version=252" ;;
  enable)
    mkdir -p /etc/systemd/system/multi-user.target.wants
    ln -sf /etc/systemd/system/orva-ftpd.service /etc/systemd/system/multi-user.target.wants/orva-ftpd.service
    echo "Created symlink /etc/systemd/system/multi-user.target.wants/orva-ftpd.service." >&2
    echo "Job for orva-ftpd.service failed because the control process exited with error code." >&2
    exit 1 ;;
  disable)
    rm -f /etc/systemd/system/multi-user.target.wants/orva-ftpd.service ;;
esac
exit 0
"""


def stand_in(folder, mode):
    """A folder for PATH with the stand-in systemctl; its log."""
    tools = os.path.join(folder, "tools-" + mode)
    os.makedirs(tools)
    log = os.path.join(folder, "systemctl-%s.log" % mode)
    with open(os.path.join(tools, "systemctl"), "w") as f:
        f.write(SYSTEMCTL % {"log": log, "mode": mode})
    os.chmod(os.path.join(tools, "systemctl"), 0o755)
    return tools, log


def start_wizard(server, installation, tools, wrapper=()):
    medium = os.path.join(installation.temp, "medium")
    if not os.path.isdir(medium):
        shutil.copytree(installation.options.medium, medium, symlinks=True)
    bin_folder = os.path.join(medium, "data", "appProg", "bin")
    environment = {k: v for k, v in installation.environment.items() if k != "ORVA_HEADLESS"}
    environment["XDG_DATA_DIRS"] += ":/usr/local/share:/usr/share"
    environment["PATH"] = tools + ":" + os.environ["PATH"]
    return desktop.Program(server, list(wrapper) + [os.path.join(bin_folder, "ZebInstaller")], cwd=bin_folder,
                           env=environment)


def to_settings(server, app, installation):
    """Welcome and licence by clicks, the three folders typed as Linux
    writes them; answers the settings page's sheet."""
    sheet = app.wait_entry(kind="window", cls="#32770", text_re="^" + wp.SETUP)
    wp.press(server, app, wp.NEXT, sheet)
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="私は上記に同意します"))
    wp.press(server, app, wp.NEXT, sheet)
    app.wait_entry(kind="window", cls="STATIC", text="インストール設定")
    boxes = sorted((e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT"
                    and desktop.within(e, sheet)), key=lambda e: e["y"])
    for box, folder in zip(boxes, (installation.program, installation.data, installation.root_dir)):
        desktop.retype(server, app, box, folder)
    return sheet


def grey_without_a_manager(server, options, out):
    installation = wp.uninstallharness.Installation(options, "service-none")
    try:
        tools, log = stand_in(installation.temp, "none")
        app = start_wizard(server, installation, tools)
        try:
            sheet = to_settings(server, app, installation)
            box = app.wait_entry(kind="window", cls="BUTTON", text="サービスとして登録", flags="d")
            reason = app.wait_entry(kind="window", cls="STATIC", text_re="systemdに接続できないため", inside=sheet)
            assert "System has not been booted with systemd" in reason["text"], reason
            assert reason["x"] > box["x"] + box["w"] - 4 and abs(reason["y"] - box["y"]) < box["h"], (box, reason)
            wp.look_at(server, app, sheet, "インストール設定", "setup-service-grey", out)
            # A click on the grey box ticks nothing.
            server.click_at(box)
            app.wait_entry(kind="window", hwnd=box["hwnd"], flags="d")
            server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", inside=sheet))
            deadline = time.time() + desktop.WAIT
            while app.process.poll() is None:
                yes = [e for e in app.layout() if e["kind"] == "button" and e["owner"] == "messagebox"
                       and e["text"].startswith("はい")]
                if yes:
                    server.click_at(yes[0])
                    app.wait_gone(kind="dialog", owner="messagebox")
                assert time.time() < deadline, "the wizard did not end on キャンセル"
                time.sleep(0.2)
        finally:
            app.stop()
        assert not os.path.exists(installation.program) and not os.path.exists(installation.data)
        with open(log) as f:
            assert "show --property=Version" in f.read()
    finally:
        installation.close()


def taken_back_as_root(server, options, out):
    if os.geteuid() != 0:
        print("skipped part: the system unit and its user need root", flush=True)
        return
    if not shutil.which("unshare") or not shutil.which("useradd"):
        print("skipped part: unshare or useradd is missing", flush=True)
        return
    installation = wp.uninstallharness.Installation(options, "service-failed")
    try:
        # The machine's /etc stays as it is: the wizard sees a copy, without
        # the product's own user and unit should this machine have them.
        etc = os.path.join(installation.temp, "etc")
        wp.uninstallharness.copy_etc(etc)
        # An FTP root that is there before, with a file somebody owns.
        installation.root_dir = os.path.join(installation.temp, "ftp")
        os.makedirs(installation.root_dir)
        upload = os.path.join(installation.root_dir, "upload.txt")
        with open(upload, "w") as f:
            f.write("kept")
        os.chown(upload, 12345, 12345)
        tools, log = stand_in(installation.temp, "fails")
        wrapper = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /etc && exec "$@"', etc]
        app = start_wizard(server, installation, tools, wrapper)
        try:
            sheet = to_settings(server, app, installation)
            box = app.wait_entry(kind="window", cls="BUTTON", text="サービスとして登録", flags="-")
            server.click_at(box)
            app.wait_entry(kind="window", hwnd=box["hwnd"], flags_re="c")
            wp.press(server, app, wp.NEXT, sheet)
            # The confirmation lists the choice with the rest.
            app.wait_entry(kind="window", cls="STATIC", text="サービスとして登録：", inside=sheet)
            app.wait_entry(kind="window", cls="STATIC", text_re="^あり（システムのサービス、ユーザ orva-ftpd）",
                           inside=sheet)
            app.wait_entry(kind="window", cls="STATIC", text=installation.program, inside=sheet)
            wp.look_at(server, app, sheet, "インストール確認", "setup-service-confirm", out)
            wp.press(server, app, wp.NEXT, sheet)
            wp.look_at(server, app, sheet, "インストール失敗", "setup-service-failed", out)
            listed = app.wait_entry(kind="window", cls="EDIT", inside=sheet,
                                    text_re="^ORVA FTPサーバのインストール中に、次の処理が失敗しました。")
            for said in ("サービスを有効にできませんでした: orva-ftpd.service（",
                         "Job for orva-ftpd.service failed because the control process exited",
                         "このインストールで作成したファイルとフォルダは削除しました。",
                         "サービスの登録（ユニットファイルとユーザ）も取り消しました。"):
                assert said in listed["text"], (said, listed["text"])
            screen, listed = app.painted(listed)
            desktop.check_screen(screen, "setup-service-reason", out, listed)
            wp.press(server, app, "完了", sheet)
            app.expect_exit(0, timeout=120)
        finally:
            app.stop()
        with open(log) as f:
            calls = f.read()
        for call in ("daemon-reload", "enable --now orva-ftpd.service", "disable --now orva-ftpd.service"):
            assert call in calls, (call, calls)
        assert not os.path.exists(installation.program), "the programs are left"
        assert not os.path.exists(installation.data), "the data folder and its key are left"
        menu = sorted(os.listdir(installation.menu)) if os.path.isdir(installation.menu) else []
        assert menu == [], "menu entries are left: %r" % menu
        units = os.path.join(etc, "systemd", "system")
        assert not os.path.lexists(os.path.join(units, "orva-ftpd.service")), "the unit is left"
        assert not os.path.lexists(os.path.join(units, "multi-user.target.wants", "orva-ftpd.service")), \
            "the link that enabled it is left"
        for database in ("passwd", "group", "shadow"):
            with open(os.path.join(etc, database)) as f:
                assert not any(line.startswith("orva-ftpd:") for line in f), "orva-ftpd is left in " + database
        owners = {path: (os.lstat(path).st_uid, os.lstat(path).st_gid) for path in (installation.root_dir, upload)}
        assert owners == {installation.root_dir: (0, 0), upload: (12345, 12345)}, owners
        assert stat.S_ISREG(os.lstat(upload).st_mode)
    finally:
        installation.close()


def main(server):
    parser = argparse.ArgumentParser()
    parser.add_argument("--medium", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    if not os.path.exists(os.path.join(options.medium, "data", "appProg", "bin", "ZebInstaller")):
        desktop.skip("the medium has no setup wizard (build the target medium)")
    grey_without_a_manager(server, options, options.out)
    taken_back_as_root(server, options, options.out)


if __name__ == "__main__":
    desktop.run_test(main)
