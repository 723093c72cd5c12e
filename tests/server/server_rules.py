"""The connection limit, the administrator's failure rules and the control
time-out against real clients, and what the log says about them.

Clients from 127.0.0.2 and 127.0.0.3 (still loopback) meet the connection
rules that name those addresses; every other client comes from 127.0.0.1."""

import os
import socket
import time

import serverharness as h

PASSWORD = "r1ght-pw"
LIMIT = 2
BLOCKED_TEXT = "Blocked by rule.\r\nAsk the administrator."


def rules():
    return [
        h.Rule("refuse 127.0.0.2", 0, 530, "Go away.", address="127.0.0.2"),
        h.Rule("ignore 127.0.0.3", 0, response_type=1, address="127.0.0.3"),
        h.Rule("answer blocked.txt", 2, 550, BLOCKED_TEXT, option="blocked.txt"),
        h.Rule("drop dropped.bin", 3, response_type=1, option="dropped.bin"),
        h.Rule("switched off", 2, 550, "Never.", option="hello.txt", enabled=False),
        h.Rule("dave may not leave", 6, 421, "Not leaving nicely.", user="dave"),
        h.Rule("lower-case retr dropped", 7, response_type=1, method="retr"),
        h.Rule("welcome 127.0.0.4", 0, 220, "Welcome by rule.", address="127.0.0.4"),
        h.Rule("frank is locked", 1, 530, "Locked by rule.", user="frank"),
    ]


def can_connect(source):
    """Whether this machine lets a client bind that loopback address."""
    try:
        with socket.socket() as s:
            s.bind((source, 0))
        return True
    except OSError:
        return False


def greet_when_free(port, limit=h.PROCESS_TIMEOUT):
    """A greeted connection once the server has dropped ended sessions: an
    ended session leaves the list at the next accept, so a 421 right after a
    QUIT is retried until the deadline."""
    deadline = time.monotonic() + limit
    while True:
        raw = h.Raw(port)
        code, lines = raw.reply()
        if code == "220" or time.monotonic() >= deadline:
            return raw, code, lines
        raw.close()
        time.sleep(0.05)


def served_from(port, source, user, limit=h.PROCESS_TIMEOUT):
    """A connection from the source whose session is served: the rule's
    greeting lines (none when user is None) and the reply lines of USER (and
    of PASS when user is given). The rule's answer comes before the limit is
    looked at, so a session just ended by an earlier check and not yet left
    the list can still make this one over the limit: it is closed after the
    rule's answer, and the client connects again until the deadline."""
    deadline = time.monotonic() + limit
    while True:
        raw = h.Raw(port, source=source)
        try:
            if user is None:
                return raw, [], raw.command("USER carol")[1]
            greeting = raw.reply()[1]
            raw.command("USER " + user)
            return raw, greeting, raw.command("PASS " + PASSWORD)[1]
        except EOFError:
            raw.close()
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.05)


def login_raw(raw, user):
    raw.command("USER " + user)
    return raw.command("PASS " + PASSWORD)[0]


def check_limit(results, tree):
    first, code, _ = greet_when_free(tree.port)
    results.equal("first client greeted", code, "220")
    results.equal("first client logs in", login_raw(first, "alice"), "230")
    second, code, _ = greet_when_free(tree.port)
    results.equal("second client greeted", code, "220")
    third = h.Raw(tree.port)
    code, lines = third.reply()
    results.equal("third client refused with exactly one line", lines,
                  ["421 Service not available, closing control connection.\r"])
    results.check("third client's connection closed", third.closed_within(h.IO_TIMEOUT))
    results.equal("nothing after the 421", third.buffer, b"")
    third.close()
    results.equal("first client still served", first.command("NOOP")[0], "200")
    results.equal("second client quits", second.command("QUIT")[0], "221")
    second.close()
    again, code, _ = greet_when_free(tree.port)
    results.equal("a place freed by QUIT is taken again", code, "220")
    results.equal("it logs in", login_raw(again, "bob"), "230")
    for raw in (first, again):
        raw.command("QUIT")
        raw.close()


def check_connect_rules(results, tree):
    if not all(can_connect("127.0.0.%d" % n) for n in (2, 3, 4)):
        print("note: 127.0.0.2/3 not usable here; connection rules not tried")
        return
    raw = h.Raw(tree.port, source="127.0.0.2")
    code, lines = raw.reply()
    results.equal("127.0.0.2 gets the rule's reply instead of the greeting", lines,
                  ["530 Go away.\r"])
    results.check("and its connection is closed", raw.closed_within(h.IO_TIMEOUT))
    raw.close()

    raw, greeting, lines = served_from(tree.port, "127.0.0.4", "bob")
    results.equal("127.0.0.4 gets the rule's 220 instead of the banner", greeting,
                  ["220 Welcome by rule.\r"])
    results.equal("and is served", lines[0][:3], "230")
    raw.command("QUIT")
    raw.close()

    # No greeting at all; the session still serves commands: the first
    # reply the client reads is the one of its USER.
    raw, greeting, lines = served_from(tree.port, "127.0.0.3", None)
    results.equal("127.0.0.3 gets no greeting but is served", lines,
                  ["331 User name okay, need password.\r"])
    results.equal("127.0.0.3 logs in", raw.command("PASS " + PASSWORD)[0], "230")
    results.equal("127.0.0.3 quits", raw.command("QUIT")[0], "221")
    raw.close()


def pasv_retr(raw, path):
    """PASV, RETR on the control connection: the RETR reply lines, and the
    data read when it opened."""
    code, lines = raw.command("PASV")
    text = lines[-1]
    numbers = text[text.index("(") + 1:text.index(")")].split(",")
    data = socket.create_connection((".".join(numbers[:4]),
                                     int(numbers[4]) * 256 + int(numbers[5])),
                                    timeout=h.IO_TIMEOUT)
    code, lines = raw.command("RETR " + path)
    received = b""
    if code == "150":
        received = h.read_to_end(data)
        # Closed at the end of the data, as clients do: the server's drain
        # waits for it before the 226.
        data.close()
        lines += raw.reply()[1]
    data.close()
    return lines, received


def check_request_rules(results, tree):
    raw, code, _ = greet_when_free(tree.port)
    results.equal("alice logs in", login_raw(raw, "alice"), "230")
    results.equal("TYPE I", raw.command("TYPE I")[0], "200")
    lines, _ = pasv_retr(raw, "blocked.txt")
    results.equal("RETR blocked.txt answered by the rule, both lines", lines,
                  ["550-Blocked by rule.\r", "550 Ask the administrator.\r"])
    lines, data = pasv_retr(raw, "hello.txt")
    results.equal("a disabled rule does not apply", (lines[0][:3], lines[-1][:3], data),
                  ("150", "226", b"hello\n"))
    # Dropped without a reply: the next reply the client reads is NOOP's.
    raw.send("STOR dropped.bin")
    results.equal("STOR dropped.bin dropped silently", raw.command("NOOP")[1],
                  ["200 Command okay.\r"])
    results.check("dropped.bin not written",
                  not os.path.exists(os.path.join(tree.root, "alice", "dropped.bin")))
    raw.send("retr hello.txt")
    results.equal("lower-case retr dropped by the rule of its own word", raw.command("NOOP")[0],
                  "200")
    results.equal("alice quits", raw.command("QUIT")[0], "221")
    raw.close()

    raw, code, _ = greet_when_free(tree.port)
    raw.command("USER frank")
    results.equal("frank's PASS answered by the rule", raw.command("PASS " + PASSWORD)[1],
                  ["530 Locked by rule.\r"])
    results.equal("frank is not logged in", raw.command("PWD")[0], "530")
    results.equal("the session goes on: another user logs in", login_raw(raw, "alice"), "230")
    raw.command("QUIT")
    raw.close()

    raw, code, _ = greet_when_free(tree.port)
    results.equal("dave logs in", login_raw(raw, "dave"), "230")
    # The QUIT rule compares the command word exactly: "quit" is served.
    results.equal("dave's lower-case quit is served", raw.command("quit")[0], "221")
    raw.close()

    raw, code, _ = greet_when_free(tree.port)
    results.equal("dave logs in again", login_raw(raw, "dave"), "230")
    code, lines = raw.command("QUIT")
    results.equal("dave's QUIT answered by the rule", lines, ["421 Not leaving nicely.\r"])
    results.check("and his session ends", raw.closed_within(h.IO_TIMEOUT))
    raw.close()


def check_control_timeout(results, tree):
    raw, code, _ = greet_when_free(tree.port)
    results.equal("erin logs in", login_raw(raw, "erin"), "230")
    # Idle past the settings' control time-out: the server ends the session.
    results.check("an idle session is closed after the control time-out",
                  raw.closed_within(h.CONTROL_TIMEOUT + h.IO_TIMEOUT))
    raw.close()


def check_log(results, tree):
    records = tree.log_records()
    codes = [r.code for r in records]
    over = [r for r in records if r.code == 3000001]
    results.check("the refused connection is logged with the limit",
                  len(over) >= 1 and all("最大接続数=[%d]" % LIMIT in r.message for r in over), over)
    h.check_sequence(results, "3000001 then its 421 reply", codes, [3000001, 1000005])
    applied = [r for r in records if r.code == 2000020]
    dropped = [r for r in records if r.code == 2000021]
    names_applied = " ".join(r.message for r in applied)
    names_dropped = " ".join(r.message for r in dropped)
    for name in ("answer blocked.txt", "dave may not leave"):
        results.check("2000020 names rule %r" % name, name in names_applied, names_applied)
    for name in ("drop dropped.bin", "lower-case retr dropped"):
        results.check("2000021 names rule %r" % name, name in names_dropped, names_dropped)
    if can_connect("127.0.0.2"):
        results.check("2000020 names rule 'refuse 127.0.0.2'", "refuse 127.0.0.2" in names_applied)
        results.check("2000021 names rule 'ignore 127.0.0.3'", "ignore 127.0.0.3" in names_dropped)
        results.check("2000020 names rule 'welcome 127.0.0.4'", "welcome 127.0.0.4" in names_applied)
    results.check("the disabled rule never applied", "switched off" not in names_applied)
    # A command a rule answers: its 1000004, the rule's reply, then 2000020;
    # its own handler's record never comes.
    blocked = [i for i, r in enumerate(records)
               if r.code == 1000004 and "RETR blocked.txt" in r.message]
    results.check("RETR blocked.txt received", len(blocked) == 1, blocked)
    if blocked:
        following = [r.code for r in records[blocked[0]:blocked[0] + 3]]
        results.equal("RETR blocked.txt: command, the rule's reply, 2000020", following,
                      [1000004, 1000005, 2000020])
        results.check("the rule's reply is logged with its text",
                      "550 Blocked by rule." in records[blocked[0] + 1].message)
    results.equal("only dave's lower-case quit wrote 2000006",
                  sum(1 for r in records if r.code == 2000006 and "[dave]" in r.message), 1)
    results.check("2000020 names rule 'frank is locked'", "frank is locked" in names_applied)
    results.check("frank's refused PASS left no login record",
                  not any(r.code in (2000005, 3000002) and "[frank]" in r.message
                          for r in records))
    results.check("the control time-out is logged (3000005)",
                  any(r.code == 3000005 and "[erin]" in r.message
                      and "[%d]" % (h.CONTROL_TIMEOUT * 1000) in r.message for r in records))
    h.check_no_password(results, tree, [PASSWORD])


def check_limit_settings(results, options):
    """A limit of 0 refuses everyone; a negative one has no limit."""
    for user_number, expected in ((0, ["421"] * 3), (-1, ["220"] * 5)):
        tree = h.Tree(options, [h.Account("alice", PASSWORD, "/", "")], user_number=user_number)
        try:
            tree.start()
            clients = [h.Raw(tree.port) for _ in expected]
            results.equal("limit %d: greetings" % user_number,
                          [raw.reply()[0] for raw in clients], expected)
            for raw in clients:
                raw.close()
            h.check_stopped(results, tree)
            refused = [r for r in tree.log_records() if r.code == 3000001]
            results.equal("limit %d: refusals logged" % user_number, len(refused),
                          expected.count("421"))
        finally:
            tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_rules")
    accounts = [h.Account(name, PASSWORD, "/${user}", "")
                for name in ("alice", "bob", "carol", "dave", "erin", "frank")]
    tree = h.Tree(options, accounts, rules(), user_number=LIMIT)
    try:
        for name in ("alice", "bob", "carol", "dave", "erin", "frank"):
            os.makedirs(os.path.join(tree.root, name))
        h.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\n")
        h.write_file(os.path.join(tree.root, "alice", "blocked.txt"), b"never sent\n")
        rules_before = h.records_of(tree.failure_path, "failure")
        tree.start()
        config_before = tree.written_config
        results.run("connection limit", check_limit, results, tree)
        results.run("connection rules", check_connect_rules, results, tree)
        results.run("request rules", check_request_rules, results, tree)
        results.run("control time-out", check_control_timeout, results, tree)
        h.check_stopped(results, tree)
        h.check_rewritten(results, tree)
        results.run("log", check_log, results, tree)
        results.equal("config.xml reloads equal", h.config_values(tree.config_path),
                      config_before)
        results.run("failure.xml", h.check_rules_written_back, results, tree, rules_before)
    finally:
        tree.cleanup()
    results.run("limit settings", check_limit_settings, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
