"""Stopping the real OrvaFtpServer with a signal, as Ctrl-C in its terminal,
a kill or a closed terminal do: the program ends as after a confirmed exit,
without the exit question although confirmClose is set, with code 1, and
its three data files are written back and reload equal.

Headless for SIGINT, SIGTERM and SIGHUP. With --desktop under the GTK view
on an X server of the test's own (tests/desktop's helpers): SIGINT while the
settings window shows, and SIGTERM while a message box is open over it (the
server's start refused at the first paint, its root folder missing)."""

import argparse
import os
import signal
import sys

import programharness as program
from programharness import harness

ALICE = [harness.Account("alice", "alice-pass", "/")]
RULES = [harness.Rule("no deletes", 7, code=550, message="削除できません", method="DELE")]
EXIT_QUESTION = "プログラムを終了してもよろしいですか？"

desktop = None  # tests/desktop's helpers, with --desktop
serverdesktop = None


def check_written_back(results, tree, what, rules_before):
    """The shutdown wrote the three files anew, and they reload equal."""
    harness.check_rewritten(results, tree)
    results.equal(what + ": config.xml reloads equal", harness.config_values(tree.config_path),
                  tree.written_config)
    max_id, accounts = harness.records_of(tree.account_path, "account")
    results.equal(what + ": account.xml keeps its account", ([a["name"] for a in accounts], max_id),
                  (["alice"], 1))
    harness.check_rules_written_back(results, tree, rules_before)
    codes = [record.code for record in tree.log_records()]
    harness.check_sequence(results, what + ": the window opened, the server ran, the window closed", codes,
                           [2000001, 2000018, 2000002])


def run_headless(results, options, number):
    what = signal.Signals(number).name
    tree = program.ProgramTree(options, ALICE, rules=RULES)
    try:
        rules_before = harness.records_of(tree.failure_path, "failure")
        process = tree.launch()
        results.check(what + ": the settings window appears", tree.wait_window())
        results.check(what + ": the server serves", tree.wait_serving())
        harness.login(tree.port, "alice", "alice-pass").quit()
        process.send_signal(number)
        results.equal(what + ": the program ends with code 1", tree.wait_exit(process), 1)
        said = tree.error_text(process)
        results.check(what + ": no question asked", EXIT_QUESTION not in said, said)
        check_written_back(results, tree, what, rules_before)
    finally:
        tree.cleanup()


def run_desktop(results, options, server):
    tree = program.ProgramTree(options, ALICE, rules=RULES)
    app = None
    try:
        rules_before = harness.records_of(tree.failure_path, "failure")
        app = serverdesktop.launch(server, tree)
        app.wait_entry(kind="window", cls="#32770", text_re="のプロパティ$")
        results.check("GTK: the server serves", tree.wait_serving())
        app.process.send_signal(signal.SIGINT)
        results.equal("GTK, SIGINT: the program ends with code 1", app.wait_exit(harness.PROCESS_TIMEOUT), 1)
        check_written_back(results, tree, "GTK, SIGINT", rules_before)
    finally:
        if app:
            app.stop()
        tree.cleanup()

    # A root folder that is not there: the first tree has gone.
    missing = os.path.join(tree.base, "ftproot")
    tree = program.ProgramTree(options, ALICE, config={"rootDir": harness.win32_path(missing)})
    app = None
    try:
        app = serverdesktop.launch(server, tree)
        app.wait_entry(kind="dialog", owner="messagebox")  # the refused start's box
        app.process.send_signal(signal.SIGTERM)
        results.equal("GTK, SIGTERM over a message box: the program ends with code 1",
                      app.wait_exit(harness.PROCESS_TIMEOUT), 1)
        harness.check_rewritten(results, tree)
        results.equal("GTK, SIGTERM over a message box: config.xml reloads equal",
                      harness.config_values(tree.config_path), tree.written_config)
    finally:
        if app:
            app.stop()
        tree.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--desktop", action="store_true", help="under the GTK view on an X server of its own")
    options = program.parse_arguments(parser)
    # The program meets the signals as a terminal's program does, also when
    # this test runs as a background job that ignores them.
    for number in (signal.SIGINT, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)
    results = harness.Results("program_signals")
    if options.desktop:
        global desktop, serverdesktop
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
        import desktop
        import serverdesktop
        desktop.require_tools()
        server = desktop.XServer()
        try:
            results.run("under the GTK view", run_desktop, results, options, server)
        finally:
            server.stop()
    else:
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            results.run(signal.Signals(number).name, run_headless, results, options, number)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
