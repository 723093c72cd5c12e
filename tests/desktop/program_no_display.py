"""The real OrvaFtpServer started with DISPLAY naming a display that does
not answer: it says so on standard error (after trying a few times), goes
on without a window, and its server still serves; a stop signal ends it
with its data files written back."""

import os
import signal
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness


def unused_display():
    for number in range(200, 300):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    desktop.skip("no unused display number")


DISPLAY = unused_display()


def main(server, tree, app, out):
    deadline = time.time() + desktop.WAIT
    said = []
    while not any("cannot open the display" in line for line in said):
        assert time.time() < deadline and app.process.poll() is None, "nothing said about the display: %r" % said
        time.sleep(0.1)
        with app.cond:
            said = list(app.errors)
    line = next(line for line in said if "cannot open the display" in line)
    assert DISPLAY in line and line.startswith("OrvaFtpServer:"), line
    # Headless, the server started at launch serves, once it says it has
    # started (its start may follow the display's message).
    assert harness.wait_until(lambda: 2000018 in [r.code for r in tree.log_records()], desktop.WAIT), \
        "the server never said it started"
    names = listing(tree)
    assert "hello.txt" in names, names
    app.process.send_signal(signal.SIGTERM)
    app.expect_exit(1)
    assert sd.files_rewritten(tree) == [True, True, True], sd.files_rewritten(tree)


def listing(tree):
    ftp = harness.login(tree.port, "alice", "alice-pass")
    try:
        return ftp.nlst()
    finally:
        ftp.quit()


def prepare(tree):
    os.makedirs(os.path.join(tree.root, "alice"))
    harness.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "TRUE", "confirmClose": "TRUE"}, prepare, env={"DISPLAY": DISPLAY})
