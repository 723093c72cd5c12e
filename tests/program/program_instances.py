"""Starting the real OrvaFtpServer twice, and without its initial file.

A second start while the first one runs (here from the tray, where the
first put itself at start-up) ends with code 1 and writes nothing: the data
files stay the files they were, and the first goes on serving. A missing
..\\cnf\\initial.xml shows the fatal box and ends with code 0, writing
nothing, not even a log line."""

import os
import sys

import programharness as program
from programharness import harness


def file_bytes(tree):
    return [harness.read_file(p) for p in (tree.config_path, tree.account_path, tree.failure_path)]


def run_second_instance(results, options):
    tree = program.ProgramTree(options, [harness.Account("alice", "alice-pass", "/")],
                               config={"initTaskIn": "TRUE"})
    try:
        first = tree.launch()
        results.check("the first instance's window appears", tree.wait_window())
        results.check("the first instance serves", tree.wait_serving())
        before = file_bytes(tree)

        second = tree.launch()
        results.equal("the second instance ends with code 1", tree.wait_exit(second), 1)
        results.equal("the second instance left the data files as they were",
                      tree.data_file_identities(), tree.identities_at_start)
        results.check("... and their contents", file_bytes(tree) == before)
        said = tree.error_text(second)
        results.check("the second instance showed no box of its own", "[message box]" not in said, said)
        codes = [record.code for record in tree.log_records()]
        results.equal("2000003 once, from the second instance", codes.count(2000003), 1)
        results.equal("one window only was opened", codes.count(2000001), 1)
        results.check("the first instance still runs", first.poll() is None)
        ftp = harness.login(tree.port, "alice", "alice-pass")
        ftp.quit()

        results.equal("the first instance is closed", tree.send("close"), 0)
        results.equal("the first instance ends with code 1", tree.wait_exit(first), 1)
        harness.check_rewritten(results, tree)
    finally:
        tree.cleanup()


def run_missing_initial(results, options):
    tree = program.ProgramTree(options, [])
    try:
        initial = os.path.join(tree.program, "cnf", "initial.xml")
        os.remove(initial)
        before = file_bytes(tree)
        process = tree.launch()
        results.equal("the program ends with code 0", tree.wait_exit(process), 0)
        said = tree.error_text(process)
        results.check("the fatal box names the missing file",
                      "致命的なエラー" in said and "構成ファイルが存在しません。" in said and "initial.xml" in said,
                      said)
        results.check("nothing was logged", not os.path.exists(tree.log_path))
        results.equal("no data file was written", tree.data_file_identities(), tree.identities_at_start)
        results.check("... or changed", file_bytes(tree) == before)
    finally:
        tree.cleanup()


def main():
    options = program.parse_arguments()
    results = harness.Results("program_instances")
    results.run("second instance", run_second_instance, results, options)
    results.run("missing initial.xml", run_missing_initial, results, options)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
