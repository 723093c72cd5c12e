"""What the setup wizard refuses and what it offers, the real wizard driven
page by page from the medium (DrivenWizard, as install_medium drives it):

1. As root: port 21 offered; the drive's root, a home folder and the folder
   above it, and paths too long for the system refused with their own texts;
   nothing written outside the installation's folders.
2. A program folder that cannot be made (a file of that name): the finish
   page names the failure, and the install takes back what it made (no
   menu entry, no data folder).
3. As an ordinary user (nobody, through setpriv): port 2121 offered, ports
   below 1024 refused with a box that says why, and a program folder the
   user may not make leaves nothing behind.
4. The installed server, run by that user on port 21, says in its start box
   that the port needs privileges.

Only temporary folders are ever installed into: the system's folders are
probed through the check itself (programs/WizardCommon's tests).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "uninstall"))

from uninstallharness import (MENU_ENTRIES, Installation, differences, manifest, require_root,  # noqa: E402
                              read_text, run_tests, win32_path, wait_until)

TAKEN_BACK = "このインストールで作成したファイルとフォルダは削除しました。"
FAILED = "ORVA FTPサーバのインストール中に、次の処理が失敗しました。"
PORT_PRIVILEGE = ("ポートには1024から65535までの数値を入力してください。"
                  "1024未満のポートは管理者(root)の権限がないと使用できません。")
SERVER_PRIVILEGE = "ポート21を使用する権限がありません。"


def protected(field):
    return (field + "には、システムのフォルダ、ユーザのホームフォルダおよびその上位のフォルダは指定できません。"
            "別のフォルダを入力してください。")


def too_long(field):
    return field + "のパスが長すぎます。短いパスを入力してください。"


def refusals(*cases):
    return ["refuse%d=%s|%s|%s" % (n, field, value, message) for n, (field, value, message) in enumerate(cases, 1)]


def install_touching_nothing_else(inst, **install):
    """Installs as Installation.install does and answers its report, after
    checking that nothing changed in the temporary folder outside the
    installation's folders and the run's own files."""
    # The Program Files folder (~/.local/opt) comes with the installation.
    intended = [os.path.dirname(os.path.dirname(inst.program)), os.path.dirname(inst.data),
                os.path.dirname(inst.menu), inst.runtime, os.path.join(inst.temp, "medium")]
    before = manifest(inst.temp, intended)
    report = inst.install(**install)
    changed = differences(before, manifest(inst.temp, intended))
    assert changed == [], "\n".join(changed)
    return report


def test_as_root_the_system_and_homes_are_refused_and_port_21_is_offered(options):
    require_root("installing as root")
    inst = Installation(options, "root")
    try:
        plan = ["offered=21"] + refusals(
            ("program", "C:\\", protected("プログラムディレクトリ")),
            ("program", "C:/", protected("プログラムディレクトリ")),
            ("data", win32_path(inst.home), protected("データディレクトリ")),
            ("root", win32_path(inst.temp), protected("FTPルートディレクトリ")),
            ("program", "C:\\" + "p" * 700, too_long("プログラムディレクトリ")),
            ("data", win32_path(os.path.join(inst.temp, "d" * 256)), too_long("データディレクトリ")),
            ("program", "relative\\Orva", "プログラムディレクトリには絶対パスを入力してください。"),
        )
        install_touching_nothing_else(inst, port=21, plan=plan)
        assert not os.path.exists(os.path.join(inst.temp, "d" * 256))
    finally:
        inst.close()


def assert_nothing_left(inst, report):
    """A failed install takes back what it made: no menu entry (the help
    page's neither), no data folder; its finish page says so."""
    menu = sorted(os.listdir(inst.menu)) if os.path.isdir(inst.menu) else []
    assert menu == [], "no entry is left: %s" % menu
    assert not os.path.exists(inst.data), "the data folder the install made is left"
    finish = [line[len("finish "):] for line in report.splitlines() if line.startswith("finish ")]
    assert finish and finish[0] == FAILED, report
    assert any(inst.program in line for line in finish[1:]), report
    assert finish[-1] == TAKEN_BACK, report
    for program in ("OrvaFtpServer", "ZebUnInstaller"):
        assert any(os.path.join(inst.program, "bin", program) in line for line in finish), report


def test_a_program_folder_that_cannot_be_made_leaves_nothing(options):
    require_root("installing as root")
    inst = Installation(options, "blocked")
    try:
        os.makedirs(os.path.dirname(inst.program))
        with open(inst.program, "wb") as f:
            f.write(b"a file where the program folder should be")
        report = install_touching_nothing_else(inst, plan=["finish=failed"], succeed=False)
        assert_nothing_left(inst, report)
        with open(inst.program, "rb") as f:
            assert f.read() == b"a file where the program folder should be"
    finally:
        inst.close()


def test_an_ordinary_user_is_offered_2121_and_refused_ports_below_1024(options):
    require_root("changing to the user nobody")
    inst = Installation(options, "user", user="nobody")
    try:
        # A program folder in a folder of root's, which nobody may not write.
        locked = os.path.join(inst.temp, "locked")
        os.makedirs(locked, mode=0o755)
        inst.program = os.path.join(locked, "Orva", "OrvaFtpServer")
        plan = ["offered=2121", "finish=failed"] + refusals(
            ("port", "21", PORT_PRIVILEGE),
            ("port", "1023", PORT_PRIVILEGE),
        )
        report = install_touching_nothing_else(inst, port=1024, plan=plan, succeed=False)
        assert_nothing_left(inst, report)
        assert os.listdir(locked) == []
    finally:
        inst.close()


def test_the_installed_server_says_when_its_port_needs_privileges(options):
    require_root("changing to the user nobody")
    inst = Installation(options, "server", user="nobody")
    try:
        install_touching_nothing_else(inst, port=2121, plan=["offered=2121"])
        for entry in MENU_ENTRIES:
            assert os.stat(os.path.join(inst.menu, entry)).st_uid == inst.user.pw_uid, entry
        # Port 21, set by hand, started at once: the start fails for want of
        # privileges, and the box says so.
        config = os.path.join(inst.data, "cnf", "config.xml")
        with open(config, "rb") as f:
            text = f.read()
        assert b"<port>2121</port>" in text, text
        with open(config, "wb") as f:
            f.write(text.replace(b"<port>2121</port>", b"<port>21</port>")
                    .replace(b"<initStart>FALSE</initStart>", b"<initStart>TRUE</initStart>")
                    .replace(b"<confirmClose>TRUE</confirmClose>", b"<confirmClose>FALSE</confirmClose>"))
        server = inst.start_server()
        # The failed start is logged right after its box.
        log = os.path.join(inst.data, "log", "OrvaFtpServer.log")
        assert wait_until(lambda: "サーバを起動できませんでした。 ポート=[21]" in read_text(log)), read_text(log)
        errors = inst.stop_server(server)
        assert SERVER_PRIVILEGE in errors, errors
        assert "既に使用されている" not in errors, errors
    finally:
        inst.close()


if __name__ == "__main__":
    run_tests([test_as_root_the_system_and_homes_are_refused_and_port_21_is_offered,
               test_a_program_folder_that_cannot_be_made_leaves_nothing,
               test_an_ordinary_user_is_offered_2121_and_refused_ports_below_1024,
               test_the_installed_server_says_when_its_port_needs_privileges])
