"""Where the removal stops: it never enters a file system mounted inside an
installed folder, never removes a link (the folder above the installed
folders included), and refuses a record that names a folder without the
installation's own settings, deleting nothing. Everything outside the
intended trees is compared before and after by a manifest of paths, types,
sizes and hashes."""

import os
import re
import subprocess

from uninstallharness import (REFUSED_ON_NEXT, REMOVE, TEXT_DAMAGED, TEXT_QUESTION, Installation, assert_refused,
                              differences, manifest, mount_points, require_root, run_tests, win32_path)

KEPT_MOUNT = "別のファイルシステムのため削除しませんでした: "


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def mount(arguments, target):
    result = subprocess.run(["mount"] + arguments + [target], capture_output=True, text=True)
    assert result.returncode == 0, "mount %s: %s" % (" ".join(arguments), result.stderr)


def unmount(target):
    if target in mount_points():
        subprocess.run(["umount", target], capture_output=True)
    if target in mount_points():
        subprocess.run(["umount", "-l", target], capture_output=True)
    assert target not in mount_points(), "could not unmount " + target


def test_a_file_system_mounted_inside_the_installation_is_left_whole_and_named(options):
    require_root("mounting")
    inst = Installation(options, "mount")
    mounted = []
    try:
        inst.install()
        # A folder of the same disk bind-mounted into the FTP root keeps its
        # device number; a memory file system inside the log folder has one
        # of its own.
        source = os.path.join(inst.temp, "disk", "share")
        write(os.path.join(source, "a.bin"), bytes(range(256)) * 64)
        write(os.path.join(source, "sub", "b.txt"), "共有ファイル".encode("utf-8"))
        share = os.path.join(inst.data, "ftproot", "share")
        archive = os.path.join(inst.data, "log", "archive")
        os.makedirs(share)
        os.makedirs(archive)
        mount(["--bind", source], share)
        mounted.append(share)
        mount(["-t", "tmpfs", "-o", "size=1m", "orva-test"], archive)
        mounted.append(archive)
        write(os.path.join(archive, "old.log"), b"kept in memory")
        write(os.path.join(inst.data, "ftproot", "upload.bin"), b"an upload: it goes")

        source_before = manifest(source)
        archive_before = manifest(archive)
        intended = [inst.program, os.path.dirname(inst.program), inst.data, inst.menu, inst.runtime]
        before = manifest(inst.temp, intended)

        lines = inst.run_driven_uninstaller()

        assert any(TEXT_QUESTION in line for line in lines), lines
        finish = [line[len("finish "):] for line in lines if line.startswith("finish ")]
        assert finish[:2] == ["ORVA FTPサーバのアンインストールが完了しました。", "次の項目は削除せずに残しました。"], finish
        assert sorted(finish[2:]) == sorted("・" + KEPT_MOUNT + path for path in (share, archive)), finish
        assert manifest(source) == source_before, "\n".join(differences(source_before, manifest(source)))
        assert manifest(archive) == archive_before
        assert {share, archive} <= mount_points()
        # The rest of the installation has gone; the folders that hold the
        # mounts stay.
        assert not os.path.lexists(inst.program) and not os.path.lexists(inst.menu)
        assert not os.path.lexists(os.path.join(inst.data, "ftproot", "upload.bin"))
        assert sorted(os.listdir(inst.data)) == ["ftproot", "log"], os.listdir(inst.data)
        after = manifest(inst.temp, intended)
        assert after == before, "\n".join(differences(before, after))
    finally:
        for target in reversed(mounted):
            unmount(target)
        inst.close()


def test_a_link_standing_as_the_folder_above_stays_with_what_it_leads_to(options):
    inst = Installation(options, "above")
    try:
        # ~/.local/opt/Orva and ~/.local/share/Orva lead to another disk.
        disk = os.path.join(inst.temp, "disk")
        for name, link in (("program-Orva", os.path.dirname(inst.program)),
                           ("data-Orva", os.path.dirname(inst.data))):
            os.makedirs(os.path.join(disk, name))
            os.makedirs(os.path.dirname(link), exist_ok=True)
            os.symlink(os.path.join(disk, name), link)
        inst.install()
        real_program = os.path.join(disk, "program-Orva", "OrvaFtpServer")
        real_data = os.path.join(disk, "data-Orva", "OrvaFtpServer")
        assert os.path.isdir(os.path.join(real_program, "bin")) and os.path.isdir(os.path.join(real_data, "cnf"))

        intended = [real_program, real_data, inst.menu, inst.runtime]
        before = manifest(inst.temp, intended)
        driver, code, errors = inst.run_uninstaller(REMOVE)
        assert driver == 0 and code == 0 and TEXT_QUESTION in errors, (driver, code, errors)

        assert not os.path.lexists(real_program) and not os.path.lexists(real_data)
        for link in (os.path.dirname(inst.program), os.path.dirname(inst.data)):
            assert os.path.islink(link), link + " is still the link"
            assert os.path.isdir(link), link + " still leads to its folder"
        after = manifest(inst.temp, intended)
        assert after == before, "\n".join(differences(before, after))
    finally:
        inst.close()


def test_a_record_naming_a_folder_without_the_installation_is_refused(options):
    inst = Installation(options, "foreign")
    try:
        inst.install()
        # A folder of the user's with the installed subfolders' names, and
        # settings that are not the installation's.
        documents = os.path.join(inst.home, "Documents")
        for name in ("bin/tool", "txt/letter.txt", "log/today.log", "ftproot/photo.jpg", "cnf/mine.ini"):
            write(os.path.join(documents, name), name.encode("ascii"))
        record = os.path.join(inst.program, "cnf", "initial.xml")
        with open(record, "rb") as f:
            good = f.read()
        data = win32_path(inst.data).encode("cp932")
        assert data in good, good
        for folder in (documents, inst.temp):  # a folder of user files; the folder above HOME
            with open(record, "wb") as f:
                f.write(good.replace(data, win32_path(folder).encode("cp932")))
            assert_refused(inst, REFUSED_ON_NEXT, TEXT_DAMAGED)

        # The installation's own settings file, damaged: refused too.
        config = os.path.join(inst.data, "cnf", "config.xml")
        with open(record, "wb") as f:
            f.write(good)
        with open(config, "rb") as f:
            settings = f.read()
        with open(config, "wb") as f:
            f.write(re.sub(b"</application>\\s*$", b"", settings))
        assert_refused(inst, REFUSED_ON_NEXT, TEXT_DAMAGED)
    finally:
        inst.close()


if __name__ == "__main__":
    run_tests([test_a_file_system_mounted_inside_the_installation_is_left_whole_and_named,
               test_a_link_standing_as_the_folder_above_stays_with_what_it_leads_to,
               test_a_record_naming_a_folder_without_the_installation_is_refused])
