"""The removal wizard removes what the setup wizard installed, its menu
entries and itself, and nothing else: not what links planted in the
installation lead to, not a user's file beside the data folder."""

import os
import shutil

from uninstallharness import (Installation, TEXT_QUESTION, differences, run_tests, snapshot)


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
        os.symlink(os.path.join(outside, "dir"), os.path.join(inst.data, "ftproot", "linked-dir"))
        os.symlink(os.path.join(outside, "file.txt"), os.path.join(inst.data, "ftproot", "linked-file"))
        os.symlink(inst.home, os.path.join(inst.program, "bin", "linked-home"))
        os.symlink(os.path.join(outside, "nowhere"), os.path.join(inst.program, "res", "dangling"))
        shutil.rmtree(os.path.join(inst.data, "txt"))
        os.symlink(os.path.join(outside, "txt"), os.path.join(inst.data, "txt"))
        # What users added: an upload (inside: it goes) and a file beside the
        # data folder (outside: it stays).
        write(os.path.join(inst.data, "ftproot", "upload", "file.bin"), bytes(range(256)))
        beside = os.path.join(os.path.dirname(inst.data), "notes.txt")
        write(beside, "利用者のメモ".encode("utf-8"))

        removed = [inst.program, inst.data, inst.menu, inst.runtime]
        before = snapshot(inst.temp, removed)
        driver, code, errors = inst.run_uninstaller(["wait", "next", "next", "finish-until-gone"])
        assert driver == 0 and code == 0, (driver, code, errors)
        assert TEXT_QUESTION in errors, errors

        for gone in (inst.program, inst.data, inst.menu):
            assert not os.path.lexists(gone), gone
        # The folder above the program folder was left empty and went too;
        # the one above the data folder holds the user's file and stays.
        program_above = os.path.dirname(inst.program)
        assert not os.path.lexists(program_above)
        assert os.path.isdir(os.path.dirname(inst.menu))
        del before[program_above]
        after = snapshot(inst.temp, removed)
        assert after == before, "\n".join(differences(before, after))
    finally:
        inst.close()


if __name__ == "__main__":
    run_tests([test_removal_deletes_the_installation_and_nothing_else])
