"""The administrator's failure rules answer SFTP as they answer FTP: a
rule of a connection closes it before the key exchange (one below 400, a
greeting FTP's clients read, lets it in), a rule of logins refuses the
login before its password is checked, and a rule of a download, an upload,
a deletion, a rename or another command (by FTP's word for the request)
refuses the request with the rule's words and leaves the file as it was;
a rule that drops a request ends the session, whose client would wait for
an answer for ever. Each is recorded as FTP records it."""

import errno
import os

from sftp_confinement import PASSWORD, REFUSALS, Connection, attempt, read_whole, write_whole, s, h

RULES = [
    h.Rule("close 127.0.0.2", 0, 530, "Go away.", address="127.0.0.2"),
    h.Rule("drop 127.0.0.3", 0, response_type=1, address="127.0.0.3"),
    h.Rule("greet 127.0.0.4", 0, 220, "Hello there.", address="127.0.0.4"),
    h.Rule("no logins for dave", 1, 530, "Not today.", user="dave"),
    h.Rule("blocked download", 2, 550, "Blocked by rule.", option="blocked.txt"),
    h.Rule("no such upload", 3, 553, "No uploads here.", option="up.txt"),
    h.Rule("keep.txt stays", 4, 550, "Kept by rule.", option="keep.txt"),
    h.Rule("keep-dir stays", 4, 550, "Kept by rule.", option="keep-dir"),
    h.Rule("not that name", 5, 550, "Name taken by rule.", option="taken.txt"),
    h.Rule("no folder made", 7, 550, "No folders by rule.", method="MKD", option="made"),
    h.Rule("switched off", 2, 550, "Never.", option="hello.txt", enabled=False),
    h.Rule("drop drop.txt", 2, response_type=1, option="drop.txt"),
]


def refusal(function, *arguments):
    """The words of the permission refusal a request got; None when it
    was served."""
    try:
        function(*arguments)
    except IOError as error:
        return error.strerror if error.errno == errno.EACCES else "another failure: %s" % error
    return None


def check_requests(results, tree, port):
    home = os.path.join(tree.root, "alice")
    replied = s.log_count(tree, 2000020)
    dropped = s.log_count(tree, 2000021)
    connection = Connection(port, "alice")
    sftp = connection.sftp
    try:
        cases = [
            # what, the request, the rule's words, what is on the disk afterwards
            ("download", lambda: read_whole(sftp, "blocked.txt"), "Blocked by rule.", ("blocked.txt", True)),
            ("upload", lambda: write_whole(sftp, "up.txt", b"up"), "No uploads here.", ("up.txt", False)),
            ("remove", lambda: sftp.remove("keep.txt"), "Kept by rule.", ("keep.txt", True)),
            ("rmdir", lambda: sftp.rmdir("keep-dir"), "Kept by rule.", ("keep-dir", True)),
            ("rename", lambda: sftp.rename("hello.txt", "taken.txt"), "Name taken by rule.", ("taken.txt", False)),
            ("posix-rename", lambda: sftp.posix_rename("hello.txt", "taken.txt"), "Name taken by rule.",
             ("hello.txt", True)),
            ("mkdir (another command)", lambda: sftp.mkdir("made"), "No folders by rule.", ("made", False)),
        ]
        for what, request, words, (name, there) in cases:
            results.equal("%s refused in the rule's words" % what, refusal(request), words)
            results.equal("%s: %s %s" % (what, name, "stays" if there else "never made"),
                          os.path.exists(os.path.join(home, name)), there)
        # What no rule names is served: a switched-off rule's file, other names.
        results.equal("a switched-off rule's download", attempt(read_whole, sftp, "hello.txt"), b"hello\n")
        results.equal("an upload of another name", refusal(write_whole, sftp, "other.txt", b"other"), None)
        results.equal("a folder of another name", refusal(sftp.mkdir, "made-too"), None)
        results.equal("a rename to another name", refusal(sftp.rename, "other.txt", "renamed.txt"), None)
        # Each refusal recorded as FTP's (2000020); wait_log raises if not.
        s.wait_log(tree, 2000020, replied + len(cases))
        # A dropped request: no answer comes, the session ends.
        ended = False
        try:
            read_whole(sftp, "drop.txt")
            sftp.listdir(".")
        except REFUSALS:
            ended = True
        results.check("a dropped request ends the session", ended)
        s.wait_log(tree, 2000021, dropped + 1)
    finally:
        connection.close()


def check_logins(results, tree, port):
    cases = [
        # source address, account, let in
        ("127.0.0.1", "alice", True),
        ("127.0.0.2", "alice", False),
        ("127.0.0.3", "alice", False),
        ("127.0.0.4", "alice", True),
        ("127.0.0.1", "dave", False),
    ]
    for source, user, let_in in cases:
        try:
            Connection(port, user, source=source).close()
            seen = True
        except REFUSALS:
            seen = False
        results.equal("%s from %s let in" % (user, source), seen, let_in)
    # The closed connection's and dave's (2000020), the dropped one's (2000021).
    s.wait_log(tree, 2000020, 2)
    s.wait_log(tree, 2000021, 1)
    dave = [r for r in tree.log_records() if r.code == 2000020 and "no logins for dave" in r.message]
    results.equal("dave's refusal recorded once", len(dave), 1)
    results.equal("dave's password never checked (no failed login, 3000002)",
                  [r for r in tree.log_records() if r.code == 3000002 and "dave" in r.message], [])


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_rules")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice"), h.Account("dave", PASSWORD, "/alice")],
                  rules=RULES)
    service = None
    try:
        home = os.path.join(tree.root, "alice")
        os.makedirs(os.path.join(home, "keep-dir"))
        for name, data in (("hello.txt", b"hello\n"), ("blocked.txt", b"blocked\n"), ("keep.txt", b"keep\n"),
                           ("drop.txt", b"drop\n")):
            h.write_file(os.path.join(home, name), data)
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        code, _, err = s.admin(tree, "settings", "set", "sftp-port", str(port))
        results.equal("sftp-port set", code, 0)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        # Every request is recorded: a full pipe would hold the sessions.
        s.drain_stderr(service)
        notify.wait_for("READY=1")
        results.run("logins", check_logins, results, tree, port)
        results.run("requests", check_requests, results, tree, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
