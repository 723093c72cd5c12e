"""What the removal wizard refuses, deleting nothing: a running server
program (found by its program file or by its single-instance lock), Cancel
before the confirmation, a damaged or missing installation record, a record
that names folders the wizard does not run from."""

import os
import shutil

from uninstallharness import (REFUSED_ON_NEXT, REMOVE, TEXT_DAMAGED, TEXT_RUNNING, Installation, assert_refused,
                              run_tests)


def test_refused_while_the_server_program_runs(options):
    inst = Installation(options, "running")
    try:
        inst.install()
        # The installed server, started from its bin folder: its log may
        # grow while it runs.
        server = inst.start_server()
        try:
            assert_refused(inst, REFUSED_ON_NEXT, TEXT_RUNNING, leave_out=[os.path.join(inst.data, "log")])
        finally:
            inst.stop_server(server)

        # Each sign alone: the server's lock, held by a program started
        # from somewhere else; a process of the installed program file
        # without the lock.
        stand_in = inst.start_stand_in(options.stand_in, lock=True)
        try:
            assert_refused(inst, REFUSED_ON_NEXT, TEXT_RUNNING)
        finally:
            inst.stop_stand_in(stand_in)
        installed = os.path.join(inst.program, "bin", "OrvaFtpServer")
        aside = os.path.join(inst.temp, "OrvaFtpServer.installed")
        os.rename(installed, aside)
        shutil.copy2(options.stand_in, installed)
        stand_in = inst.start_stand_in(installed, lock=False)
        try:
            assert_refused(inst, REFUSED_ON_NEXT, TEXT_RUNNING)
        finally:
            inst.stop_stand_in(stand_in)
            os.replace(aside, installed)

        # Once the server has ended, the same wizard goes on and removes.
        driver, code, errors = inst.run_uninstaller(REMOVE)
        assert driver == 0 and code == 0 and TEXT_RUNNING not in errors, errors
        assert not os.path.lexists(inst.program) and not os.path.lexists(inst.data)
    finally:
        inst.close()


def test_cancel_before_the_confirmation_deletes_nothing(options):
    inst = Installation(options, "cancel")
    try:
        inst.install()
        for actions in (["wait", "cancel", "gone"],
                        ["wait", "next", "cancel", "gone"],
                        ["wait", "next", "back", "close", "gone"]):
            assert_refused(inst, actions, None)
    finally:
        inst.close()


def test_a_damaged_missing_or_foreign_record_is_refused(options):
    inst = Installation(options, "record")
    try:
        inst.install()
        record = os.path.join(inst.program, "cnf", "initial.xml")
        with open(record, "rb") as f:
            good = f.read()

        with open(record, "wb") as f:
            f.write(b"<application><config><programDir>")
        assert_refused(inst, REFUSED_ON_NEXT, TEXT_DAMAGED)

        os.remove(record)
        assert_refused(inst, REFUSED_ON_NEXT, TEXT_DAMAGED)

        # A record whose data folder is the home folder.
        home = "C:" + inst.home.replace("/", "\\")
        data = "C:" + inst.data.replace("/", "\\")
        assert data.encode("cp932") in good, good
        with open(record, "wb") as f:
            f.write(good.replace(data.encode("cp932"), home.encode("cp932")))
        assert_refused(inst, REFUSED_ON_NEXT, TEXT_DAMAGED)

        # The installation's own record, read by a copy of the wizard that
        # does not run from the installation's bin folder.
        with open(record, "wb") as f:
            f.write(good)
        copy = os.path.join(inst.temp, "copy")
        os.makedirs(os.path.join(copy, "bin"))
        shutil.copytree(os.path.join(inst.program, "cnf"), os.path.join(copy, "cnf"))
        shutil.copy2(os.path.join(inst.program, "bin", "ZebUnInstaller"), os.path.join(copy, "bin"))
        assert_refused(inst, REFUSED_ON_NEXT, TEXT_DAMAGED,
                       [os.path.join(copy, "bin", "ZebUnInstaller")], os.path.join(copy, "bin"))
    finally:
        inst.close()


if __name__ == "__main__":
    run_tests([test_refused_while_the_server_program_runs,
               test_cancel_before_the_confirmation_deletes_nothing,
               test_a_damaged_missing_or_foreign_record_is_refused])
