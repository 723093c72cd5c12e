"""The removal wizard removes what the setup wizard installed, its menu
entries and itself, and nothing else: not what links planted in the
installation lead to, not the links themselves, not a user's file beside the
data folder. An installation registered as a service as root goes with its
unit and the user it made, both named before; half an installation, its
data folder gone, is removed all the same. A moved installation is said to
be so and removed where it is now; the user's own files in its folders stay
and are named on the finish page; the question says that the uploads of an
FTP root inside the data folder go with it."""

import os
import shutil

from uninstallharness import (Installation, Skipped, TEXT_FINISHED, TEXT_QUESTION, differences, manifest,
                              require_root, run_tests)

# systemd as the setup and removal wizards meet it: a manager that answers,
# enabling by a link beside the unit.
SYSTEMCTL = """#!/bin/sh
echo "systemctl $*" >> "%(log)s"
case "$2" in
  enable)
    mkdir -p /etc/systemd/system/multi-user.target.wants
    ln -sf /etc/systemd/system/orva-ftpd.service /etc/systemd/system/multi-user.target.wants/orva-ftpd.service ;;
  disable)
    rm -f /etc/systemd/system/multi-user.target.wants/orva-ftpd.service ;;
esac
exit 0
"""


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def test_removal_deletes_the_installation_and_nothing_else(options):
    inst = Installation(options, "removal")
    try:
        inst.install()
        outside = os.path.join(inst.temp, "outside")
        write(os.path.join(outside, "dir", "inner.txt"), b"inner")
        write(os.path.join(outside, "dir", "sub", "deep.txt"), b"deep")
        write(os.path.join(outside, "file.txt"), b"outside file")
        write(os.path.join(outside, "txt", "keep.txt"), b"kept where a subfolder was")
        # Links inside the installation, to folders and files outside it, to
        # the home folder that holds the installation, and one standing
        # where an installed subfolder was.
        links = {
            os.path.join(inst.data, "ftproot", "linked-dir"): os.path.join(outside, "dir"),
            os.path.join(inst.data, "ftproot", "linked-file"): os.path.join(outside, "file.txt"),
            os.path.join(inst.program, "bin", "linked-home"): inst.home,
            os.path.join(inst.program, "res", "dangling"): os.path.join(outside, "nowhere"),
            os.path.join(inst.data, "txt"): os.path.join(outside, "txt"),
        }
        shutil.rmtree(os.path.join(inst.data, "txt"))
        for link, target in links.items():
            os.symlink(target, link)
        # What users added: an upload (inside: it goes) and a file beside the
        # data folder (outside: it stays).
        write(os.path.join(inst.data, "ftproot", "upload", "file.bin"), bytes(range(256)))
        beside = os.path.join(os.path.dirname(inst.data), "notes.txt")
        write(beside, "利用者のメモ".encode("utf-8"))

        removed = [inst.program, inst.data, inst.menu, inst.runtime]
        before = manifest(inst.temp, removed)
        driver, code, errors = inst.run_uninstaller(["wait", "next", "next", "finish-until-gone"])
        assert driver == 0 and code == 0, (driver, code, errors)
        assert TEXT_QUESTION in errors, errors

        assert not os.path.lexists(inst.menu)
        # Every link stays where it stood, and with it the folders that hold
        # it; everything else of the installation has gone.
        left = {}
        for tree in (inst.program, inst.data):
            left.update(manifest(tree))
        holders = {os.path.dirname(link) for link in links} - {inst.program, inst.data}
        expected = {link: ("link", target) for link, target in links.items()}
        for holder in holders:
            assert left.get(holder, ("missing",))[0] == "dir", holder
            expected[holder] = left[holder]
        assert left == expected, "\n".join(differences(expected, left))
        after = manifest(inst.temp, removed)
        assert after == before, "\n".join(differences(before, after))
    finally:
        inst.close()


def test_a_service_installation_goes_with_its_unit_and_user(options):
    require_root("a system unit and its user")
    if not shutil.which("unshare"):
        raise Skipped("unshare is missing")
    inst = Installation(options, "service")
    try:
        etc = inst.isolate_etc()
        tools = os.path.join(inst.temp, "tools")
        log = os.path.join(inst.temp, "systemctl.log")
        write(os.path.join(tools, "systemctl"), (SYSTEMCTL % {"log": log}).encode())
        os.chmod(os.path.join(tools, "systemctl"), 0o755)
        inst.environment["PATH"] = tools + ":" + inst.environment["PATH"]
        inst.install(plan=["service=1"])
        unit = os.path.join(etc, "systemd", "system", "orva-ftpd.service")
        link = os.path.join(etc, "systemd", "system", "multi-user.target.wants", "orva-ftpd.service")
        assert os.path.isfile(unit) and os.path.islink(link)
        with open(os.path.join(etc, "passwd")) as f:
            users = [line.split(":") for line in f if line.startswith("orva-ftpd:")]
        # The user's home is the data folder: it is not a person's, and the
        # removal takes it all the same.
        assert len(users) == 1 and users[0][5] == inst.data, users

        lines = inst.run_driven_uninstaller()
        question = [line for line in lines if line.startswith("box ") and TEXT_QUESTION in line]
        assert question, lines
        # The question's lines, the unit and the user after the folders.
        for named in ("・サービス /etc/systemd/system/orva-ftpd.service", "・サービスのユーザ orva-ftpd"):
            assert named in lines, (named, lines)
        finish = [line[len("finish "):] for line in lines if line.startswith("finish ")]
        assert finish == ["ORVA FTPサーバのアンインストールが完了しました。"], finish
        assert not os.path.lexists(unit) and not os.path.lexists(link)
        for database in ("passwd", "group"):
            with open(os.path.join(etc, database)) as f:
                assert not any(line.startswith("orva-ftpd:") for line in f), database
        for gone in (inst.program, inst.data, inst.menu):
            assert not os.path.lexists(gone), gone
        with open(log) as f:
            calls = f.read()
        assert "stop orva-ftpd.service" in calls and "disable --now orva-ftpd.service" in calls, calls
    finally:
        inst.close()


def test_half_an_installation_without_its_data_folder_is_removed(options):
    inst = Installation(options, "half")
    try:
        inst.install()
        shutil.rmtree(inst.data)
        beside = os.path.join(os.path.dirname(inst.data), "notes.txt")
        write(beside, b"kept")
        lines = inst.run_driven_uninstaller()
        assert any(line.startswith("box ") and TEXT_QUESTION in line for line in lines), lines
        finish = [line[len("finish "):] for line in lines if line.startswith("finish ")]
        assert finish == ["ORVA FTPサーバのアンインストールが完了しました。"], finish
        assert not os.path.lexists(inst.program) and not os.path.lexists(inst.menu)
        assert os.path.isfile(beside), "the folder above the missing data folder was touched"
    finally:
        inst.close()


def test_a_moved_installation_is_removed_where_it_is_now(options):
    inst = Installation(options, "moved")
    try:
        inst.install()
        # The user's own files beside the installed folders, and an upload.
        write(os.path.join(inst.program, "notes.txt"), "メモ".encode("utf-8"))
        write(os.path.join(inst.data, "mine", "keep.txt"), b"keep")
        write(os.path.join(inst.root_dir, "upload.bin"), b"uploaded")
        moved = os.path.join(inst.temp, "elsewhere", "OrvaFtpServer")
        os.makedirs(os.path.dirname(moved))
        shutil.move(inst.program, moved)
        lines = inst.run_driven_uninstaller([os.path.join(moved, "bin", "ZebUnInstaller")],
                                            os.path.join(moved, "bin"))
        question = [line for line in lines if line.startswith("box ") and TEXT_QUESTION in line]
        assert len(question) == 1, lines
        # The question (its lines follow the box's) names what moved, from
        # where to where, and the uploads that go with the data folder's FTP
        # root, before the finish page's lines.
        report = "\n".join(lines)
        asked = report[report.index(question[0]):report.index("\nfinish ")]
        for said in ("%s から %s へ移動されています" % (inst.program, moved),
                     "・%s" % moved, "・%s" % inst.data,
                     "FTPルート %s は削除するフォルダの中にあるため、アップロードされたファイルも削除されます" % inst.root_dir):
            assert said in asked, (said, asked)
        finish = [line[len("finish "):] for line in lines if line.startswith("finish ")]
        assert finish[0] == TEXT_FINISHED, finish
        for kept in (os.path.join(moved, "notes.txt"), os.path.join(inst.data, "mine")):
            assert any(line.endswith(kept) and "インストールしたものではないため削除しませんでした" in line
                       for line in finish), (kept, finish)
        assert sorted(os.listdir(moved)) == ["notes.txt"], os.listdir(moved)
        assert sorted(os.listdir(inst.data)) == ["mine"], os.listdir(inst.data)
        assert not os.path.lexists(inst.menu), "the moved installation's menu entries are left"
    finally:
        inst.close()


def test_a_copy_where_another_installation_stands_is_refused(options):
    inst = Installation(options, "copied")
    try:
        inst.install()
        copy = os.path.join(inst.temp, "copy", "OrvaFtpServer")
        shutil.copytree(inst.program, copy, symlinks=True)
        before = manifest(inst.temp, [inst.runtime])
        lines = inst.run_driven_uninstaller([os.path.join(copy, "bin", "ZebUnInstaller")], os.path.join(copy, "bin"))
        boxes = [line for line in lines if line.startswith("box ")]
        assert len(boxes) == 1 and "そのフォルダには別のインストールがあるため" in boxes[0] and inst.program in boxes[0], lines
        after = manifest(inst.temp, [inst.runtime])
        # The driven wizard stands in the copy's bin folder; nothing else changed.
        changed = [path for path in differences(before, after) if "ZebUnInstaller" not in path]
        assert not changed, "\n".join(changed)
    finally:
        inst.close()


if __name__ == "__main__":
    run_tests([test_removal_deletes_the_installation_and_nothing_else,
               test_a_service_installation_goes_with_its_unit_and_user,
               test_half_an_installation_without_its_data_folder_is_removed,
               test_a_moved_installation_is_removed_where_it_is_now,
               test_a_copy_where_another_installation_stands_is_refused])
