"""The removal wizard removes what the setup wizard installed, its menu
entries and itself, and nothing else: not what links planted in the
installation lead to, not the links themselves, not a user's file beside the
data folder."""

import os
import shutil

from uninstallharness import (Installation, TEXT_QUESTION, differences, manifest, run_tests)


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


if __name__ == "__main__":
    run_tests([test_removal_deletes_the_installation_and_nothing_else])
