"""Records as clients read their replies: every reply a client has read has
its record in the log already, and so has the command it answers, and so
has what the reply tells (a type set, a passive port opened, a transfer's
end, a folder made, a file removed or renamed), even when the log's writes
are slow. Many sessions at once: no record is lost, none is broken into
another's, and each session's records keep its order. The sessions write
through one log file without a lock they share: what keeps the records
whole is the kernel's appending write of each session's held records."""

import ftplib
import io
import os
import re
import threading

import serverharness as h

PASSWORD = "rec0rds-pw"
SESSIONS = 16
COMMANDS = 120
LINE_END = b"\r\n"
# A record's own line: nothing else on it.
WHOLE_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} (INFO |WARN |ERROR|FATAL|DEBUG|TRACE) "
                        r"C\d{7} \S+\(\S+\|\d+\) :.*$")


class LogReader:
    """A client's own reading of the log as it grows: the complete lines
    from where it last stopped."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.rest = b""

    def new_lines(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        data = self.rest + data
        end = data.rfind(LINE_END)
        if end < 0:
            self.rest = data
            return []
        self.rest = data[end + len(LINE_END):]
        return [line.decode("cp932", "replace") for line in data[:end].split(LINE_END)]


def session(results, tree, index, failures):
    """One client: logs in, then asks SIZE of a name of its own COMMANDS
    times; after each reply its own reading of the log must hold the
    records of every command sent and every reply read so far."""
    ftp = h.login(tree.port, "alice", PASSWORD)
    port = ftp.sock.getsockname()[1]
    mark = "[127.0.0.1:%d]" % port
    reader = LogReader(tree.log_path)
    commands_seen = replies_seen = 0
    # The greeting, USER's 331 and PASS's 230; USER and PASS.
    replies_read, commands_sent = 3, 2
    late = 0
    for number in range(COMMANDS):
        commands_sent += 1
        try:
            ftp.sendcmd("SIZE s%d-c%d" % (index, number))
        except ftplib.error_perm:
            pass  # 550: the name is no file's; its records are what counts
        replies_read += 1
        for line in reader.new_lines():
            if mark not in line:
                continue
            if " C1000004 " in line:
                commands_seen += 1
            elif " C1000005 " in line:
                replies_seen += 1
        if commands_seen < commands_sent or replies_seen < replies_read:
            late += 1
    ftp.quit()
    if late:
        failures.append("session %d: %d replies read before their records were in the log" % (index, late))
    return port


def told(tree, line, code, *following):
    """The log holds the command's line (its last), then its reply's record
    with the code, and right after that the records of the codes
    following, in their order."""
    records = tree.log_records()
    asked = [at for at, r in enumerate(records) if r.code == 1000004 and r.message.rstrip().endswith("] " + line)]
    if not asked:
        return False
    after = records[asked[-1] + 1:]
    replied = [at for at, r in enumerate(after) if r.code == 1000005 and r.message.rsplit("] ", 1)[-1].startswith(
        "%d " % code)]
    if not replied:
        return False
    return [r.code for r in after[replied[0] + 1:replied[0] + 1 + len(following)]] == list(following)


def check_told_before_replies(results, tree):
    """The records of what a reply tells are in the log before the client
    reads the reply: a server that ends just after it has lost nothing the
    client was told. The log's writes are slowed, so that a reply sent
    ahead of its records is read before they land; the log is read the
    moment each reply is in, with no wait."""
    with h.SlowLog(tree.process.pid, os.path.realpath(tree.log_path), tree.base) as slow:
        results.check("strace holds the server's threads", h.wait_until(slow.holds_every_thread, h.PROCESS_TIMEOUT),
                      slow.told()[-400:])
        ftp = h.login(tree.port, "alice", PASSWORD)
        try:
            results.check("the session's writes to the log are slowed",
                          h.wait_until(lambda: slow.saw("C2000005"), h.PROCESS_TIMEOUT))
            steps = [
                ("TYPE I", 200, (2000010,), lambda: ftp.voidcmd("TYPE I")),
                ("PASV", 227, (2000009,), lambda: ftp.sendcmd("PASV")),
                ("STOR told.txt", 226, (2000100, 2000013),
                 lambda: ftp.storbinary("STOR told.txt", io.BytesIO(b"told\n"))),
                ("RETR told.txt", 226, (2000100, 2000014), lambda: ftp.retrbinary("RETR told.txt", lambda _: None)),
                ("MKD told", 257, (2000011,), lambda: ftp.mkd("told")),
                ("XMKD told-x", 257, (2000011, 2000011), lambda: ftp.sendcmd("XMKD told-x")),
                ("RNTO moved.txt", 250, (2000016,), lambda: ftp.rename("told.txt", "moved.txt")),
                ("DELE moved.txt", 250, (2000012,), lambda: ftp.delete("moved.txt")),
                ("RMD told", 250, (2000015,), lambda: ftp.rmd("told")),
            ]
            for line, code, following, step in steps:
                step()
                results.check("%s: the %d and then %s are in the log as it is read" % (
                    line, code, ", ".join(str(c) for c in following)), told(tree, line, code, *following),
                    tree.log_records()[-6:])
        finally:
            ftp.quit()


def check_many_sessions(results, tree):
    failures = []
    ports = [None] * SESSIONS

    def run(index):
        try:
            ports[index] = session(results, tree, index, failures)
        except Exception as error:  # noqa: BLE001 - reported as a check
            failures.append("session %d: %r" % (index, error))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(SESSIONS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.equal("every reply a client read had its records in the log already", failures, [])
    h.check_stopped(results, tree)

    text = h.read_file(tree.log_path)
    results.check("the log ends with a whole record", text.endswith(LINE_END), text[-80:])
    lines = text.decode("cp932", "replace").split("\r\n")[:-1]
    broken = [line for line in lines if not WHOLE_LINE.match(line)]
    results.equal("every line of the log is one whole record", broken[:3], [])
    for index, port in enumerate(ports):
        if port is None:
            continue
        mark = "[127.0.0.1:%d]" % port
        asked = [line.rsplit(" ", 1)[-1] for line in lines if mark in line and " C1000004 " in line
                 and " SIZE " in line]
        results.equal("session %d: each command's record once, in the order sent" % index, asked,
                      ["s%d-c%d" % (index, n) for n in range(COMMANDS)])
        answered = [line for line in lines if mark in line and " C1000005 " in line]
        # The greeting, 331, 230, a reply to each SIZE and QUIT's 221.
        results.equal("session %d: each reply's record once" % index, len(answered), COMMANDS + 4)


def main():
    options = h.parse_arguments()
    results = h.Results("server_records")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")], user_number=SESSIONS + 4)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        results.run("told before replies", check_told_before_replies, results, tree)
        results.run("many sessions", check_many_sessions, results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
