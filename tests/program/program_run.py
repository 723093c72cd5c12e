"""The real OrvaFtpServer from the bin folder of an installed tree: it starts
the server at its first paint, serves a real client, stops and starts again
from its Control page (commands sent to its window from another process, as
the tray menu and a second instance do), goes into the tray and out, asks
before it ends when confirmClose is set, and writes its three data files
back at exit, which reload equal."""

import ftplib
import sys

import programharness as program
from programharness import harness


def check_serves(results, tree, what):
    ftp = harness.login(tree.port, "alice", "alice-pass")
    names = ftp.nlst()
    results.check("%s: the client logs in and lists its home" % what, "hello.txt" in names, names)
    ftp.quit()


def run_session(results, options):
    tree = program.ProgramTree(options, [harness.Account("alice", "alice-pass", "/alice")])
    try:
        harness.os.makedirs(harness.os.path.join(tree.root, "alice"))
        harness.write_file(harness.os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")
        process = tree.launch()
        results.check("the settings window appears", tree.wait_window())
        results.check("initStart: the server runs after the first paint", tree.wait_serving())
        check_serves(results, tree, "first start")
        if options.curl:
            done = harness.subprocess.run(
                [options.curl, "-s", "--max-time", "20", "--user", "alice:alice-pass",
                 "ftp://127.0.0.1:%d/hello.txt" % tree.port], stdout=harness.subprocess.PIPE)
            results.equal("curl downloads through the program", done.stdout, b"hello\r\n")

        # A client stays logged in while the Control page stops the server.
        waiting = harness.login(tree.port, "alice", "alice-pass")
        results.equal("stop (command 5) is handled", tree.send("command", 5), 0)
        results.check("stopped: nothing listens", tree.refuses())
        try:
            waiting.nlst()
            results.check("stop disconnects the logged-in client", False)
        except ftplib.all_errors + (EOFError,):
            results.check("stop disconnects the logged-in client", True)
        waiting.close()
        results.equal("start (command 4) is handled", tree.send("command", 4), 0)
        check_serves(results, tree, "after stop and start")

        results.equal("into the tray (command 42)", tree.send("command", 42), 0)
        check_serves(results, tree, "in the tray")
        results.equal("out of the tray (command 43)", tree.send("command", 43), 0)

        results.equal("the close box is posted", tree.send("close"), 0)
        results.equal("the program ends with code 1", tree.wait_exit(process), 1)
        said = tree.error_text(process)
        results.check("confirmClose: the exit question was asked",
                      "プログラムを終了してもよろしいですか？" in said, said)
        harness.check_rewritten(results, tree)
        written = harness.config_values(tree.config_path)
        results.equal("config.xml reloads equal", written, tree.written_config)
        max_id, accounts = harness.records_of(tree.account_path, "account")
        results.equal("account.xml keeps its account", [a["name"] for a in accounts], ["alice"])
        results.equal("account.xml keeps maxId", max_id, 1)
        codes = [record.code for record in tree.log_records()]
        # The server still running at the close is recorded as stopped last.
        harness.check_sequence(results, "the window's and the Control page's records", codes,
                               [2000001, 2000018, 2000019, 2000018, 2000002, 2000019])
    finally:
        tree.cleanup()


def run_without_question(results, options):
    tree = program.ProgramTree(options, [], config={"confirmClose": "FALSE", "initStart": "FALSE"})
    try:
        process = tree.launch()
        results.check("the settings window appears", tree.wait_window())
        results.check("initStart off: the server does not run", tree.refuses())
        results.equal("OK is pressed", tree.send("press", "ok"), 0)
        results.equal("the program ends with code 1", tree.wait_exit(process), 1)
        said = tree.error_text(process)
        results.check("confirmClose off: no question", "よろしいですか" not in said, said)
        harness.check_rewritten(results, tree)
    finally:
        tree.cleanup()


def main():
    options = program.parse_arguments()
    results = harness.Results("program_run")
    results.run("start, serve, stop, start, tray, close", run_session, results, options)
    results.run("close without the question", run_without_question, results, options)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
