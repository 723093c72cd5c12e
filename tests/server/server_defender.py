"""The defender against real clients: Python's ftplib and raw sockets from
several loopback addresses (127.0.x.y) against the server core.

Each case runs from addresses of its own, so that one case's points never
reach another's. The settings are small: five points ban an address, for
3 s, then 6 s; 127.0.0.9 is on the allow list; one address may hold two
sessions at once; an account is locked after three failed logins from any
addresses. A second run keeps bans for an hour and is restarted with one in
force. fail2ban-regex reads the log that the cases left, with the filter
dist/ ships."""

import argparse
import os
import re
import socket
import subprocess
import threading
import time

import serverharness as h

PASSWORD = "defend-Pw-1"
BOB_PASSWORD = "bob-Pw-2"
SETTINGS = {"threshold": 5, "banTimes": "3, 6", "allowList": "127.0.0.9", "perAddressLimit": 2,
            "accountFailures": 3, "accountWindow": 600, "accountLockTime": 600}
BANNED = 3000080
BAN_ENDED = 2000080
OVER_ADDRESS_LIMIT = 3000081
ACCOUNT_LOCKED = 3000082
INJECTED = "192.0.2.99"


def records(tree, code, text=""):
    return [r for r in tree.log_records() if r.code == code and text in r.message]


def refused_at_accept(tree, source):
    return h.refused_at_accept(tree.port, source)


def ban_of(tree, address):
    """The line of the address in dat/ban.txt: (since, until, repeat), or None."""
    path = os.path.join(tree.data, "dat", "ban.txt")
    if not os.path.exists(path):
        return None
    for line in h.read_file(path).decode("cp932").splitlines():
        fields = line.split("\t")
        if fields[0] == address:
            return int(fields[1]), int(fields[2]), int(fields[3])
    return None


def check_guesses_until_ban(results, tree):
    source = "127.0.1.1"
    results.equal("five wrong passwords are answered", h.fail_logins(tree, source, 5), ["530"] * 5)
    results.check("the ban's record", h.wait_until(lambda: records(tree, BANNED, "[127.0.1.1]"), h.PROCESS_TIMEOUT))
    greeted_before = len(records(tree, 2000004))
    refused = [refused_at_accept(tree, source) for _ in range(3)]
    results.equal("the address is refused at accept, without a greeting", refused, [True] * 3)
    results.equal("and no record per refused connection", len(records(tree, 2000004)), greeted_before)
    banned = records(tree, BANNED, "[127.0.1.1]")
    results.equal("one record of the ban", len(banned), 1)
    results.check("naming its score, causes and repeat",
                  "点数=[5]" in banned[0].message and "ログイン失敗×5" in banned[0].message and "回数=[1]" in
                  banned[0].message, banned)
    results.check("another address is served meanwhile", not refused_at_accept(tree, "127.0.1.2"))


def check_ban_ends_and_grows(results, tree):
    source = "127.0.1.1"
    results.check("the ban's end has its record",
                  h.wait_until(lambda: records(tree, BAN_ENDED, "[127.0.1.1]"), h.PROCESS_TIMEOUT))
    results.check("and the address is greeted again", not refused_at_accept(tree, source))
    results.equal("one record of the end", len(records(tree, BAN_ENDED, "[127.0.1.1]")), 1)
    # The greeting above ended without a login: a point already.
    results.equal("banned again at the threshold", h.fail_logins(tree, source, 5), ["530"] * 4 + ["421"])
    results.check("with its record", h.wait_until(lambda: len(records(tree, BANNED, "[127.0.1.1]")) == 2,
                                               h.PROCESS_TIMEOUT))
    results.check("as its second ban", "回数=[2]" in records(tree, BANNED, "[127.0.1.1]")[-1].message)
    since, until, repeat = ban_of(tree, source)
    results.equal("for the second ban time, in the ban list", (until - since, repeat), (6, 2))


def check_allow_list(results, tree):
    codes = h.fail_logins(tree, "127.0.0.9", 12)
    results.equal("an allowed address fails as often as it likes", codes, ["530"] * 12)
    results.check("and is still greeted", not refused_at_accept(tree, "127.0.0.9"))
    results.equal("never banned", records(tree, BANNED, "[127.0.0.9]"), [])


def check_per_address_limit(results, tree):
    source = "127.0.1.3"
    held = [h.Raw(tree.port, source=source) for _ in range(2)]
    try:
        results.equal("two sessions of one address", [raw.reply()[0] for raw in held], ["220", "220"])
        third = h.Raw(tree.port, source=source)
        code, _ = third.reply()
        results.equal("the third at once is answered 421", code, "421")
        results.check("and closed", third.closed_within(h.IO_TIMEOUT))
        third.close()
        results.check("with its record", records(tree, OVER_ADDRESS_LIMIT, "[127.0.1.3:"))
        other = h.Raw(tree.port, source="127.0.1.4")
        results.equal("another address meanwhile", other.reply()[0], "220")
        other.close()
    finally:
        for raw in held:
            raw.close()


def check_loginless_sessions(results, tree):
    """Sessions that end without a login score their address: five ban it
    (the per-address bound on such sessions is the defender's now)."""
    source = "127.0.1.8"
    for number in range(5):
        raw = h.Raw(tree.port, source=source)
        raw.reply()
        raw.command("QUIT")
        raw.closed_within(h.IO_TIMEOUT)
        raw.close()
    results.check("banned for five sessions without a login",
                  h.wait_until(lambda: records(tree, BANNED, "[127.0.1.8]"), h.PROCESS_TIMEOUT))
    results.check("their cause", "未ログイン切断×5" in records(tree, BANNED, "[127.0.1.8]")[0].message)
    results.check("refused at accept", refused_at_accept(tree, source))


def check_undisturbed_during_flood(results, tree):
    """A client of another address logs in, lists and transfers while one
    address guesses as fast as it can."""
    stop = threading.Event()
    guesses = [0, 0]  # answered, refused at accept

    def flood():
        while not stop.is_set():
            try:
                raw = h.Raw(tree.port, source="127.0.1.5")
                try:
                    raw.reply()
                    while not stop.is_set():
                        raw.command("USER nobody")
                        if raw.command("PASS wrong")[0] != "530":
                            break
                        guesses[0] += 1
                finally:
                    raw.close()
            except (EOFError, OSError):
                guesses[1] += 1

    thread = threading.Thread(target=flood)
    thread.start()
    try:
        for round_number in range(3):
            ftp = h.connect(tree.port, source="127.0.1.6")
            ftp.login("alice", PASSWORD)
            name = "during-%d.bin" % round_number
            data = os.urandom(200000)
            h.store(ftp, name, data)
            results.check("a listing during the flood names the file", name in ftp.nlst())
            results.check("the file comes back whole", h.retrieve(ftp, name) == data)
            ftp.quit()
        # A wrong name costs a password's hash as a wrong password does: the
        # guesses come no faster than the checks, and the ban comes with
        # the threshold's guesses, whenever they are in.
        results.check("the flooding address was banned",
                      h.wait_until(lambda: len(records(tree, BANNED, "[127.0.1.5]")) > 0, h.PROCESS_TIMEOUT))
    finally:
        stop.set()
        thread.join()
    bans = len(records(tree, BANNED, "[127.0.1.5]"))
    # Its open session too: the guess after the ban is answered 421.
    results.check("its guesses stopped at the threshold of each ban", guesses[0] <= SETTINGS["threshold"] * bans,
                  (guesses, bans))


def check_account_protection(results, tree):
    for source in ("127.0.2.1", "127.0.2.2", "127.0.2.3"):
        h.fail_logins(tree, source, 1, user="bob")
    locked = records(tree, ACCOUNT_LOCKED, "ユーザ=[bob]")
    results.equal("three failures from three addresses lock the account", len(locked), 1)
    results.check("its record names the last address", "[127.0.2.3:" in locked[0].message if locked else False)
    ftp = h.connect(tree.port, source="127.0.2.4")
    results.equal("the right password is refused like a wrong one", h.login_code(ftp, "bob", BOB_PASSWORD), "530")
    ftp.close()
    ftp = h.connect(tree.port, source="127.0.2.4")
    ftp.login("alice", PASSWORD)
    ftp.quit()
    results.check("another account logs in", True)


def check_prefix_rule(results, tree):
    raw = h.Raw(tree.port, source="127.0.3.7")
    code, lines = raw.reply()
    raw.close()
    results.equal("a rule for 127.0.3.0/24 answers a client inside it", (code, lines[-1][4:].rstrip("\r")),
                  ("421", "Network closed."))
    raw = h.Raw(tree.port, source="127.0.4.1")
    results.equal("and not one outside", raw.reply()[0], "220")
    raw.close()


def check_injected_name(results, tree):
    """A user name that holds an address in the record's own form."""
    raw = h.Raw(tree.port, source="127.0.0.9")
    raw.reply()
    raw.command("USER x] [%s:21" % INJECTED)
    results.equal("a failed login with a name in brackets", raw.command("PASS wrong")[0], "530")
    raw.close()


def check_fail2ban(results, tree, fail2ban_regex, dist):
    if not fail2ban_regex or not os.path.exists(fail2ban_regex):
        print("skipped: fail2ban-regex not found", flush=True)
        return
    log = tree.log_path
    run = subprocess.run([fail2ban_regex, "-e", "cp932", "--raw", "--out", "ip", log,
                          os.path.join(dist, "fail2ban", "filter.d", "orva-ftpd.conf")],
                         capture_output=True, text=True, timeout=h.PROCESS_TIMEOUT)
    results.equal("fail2ban-regex reads the log with the filter", run.returncode, 0)
    found = run.stdout.split()
    for address in ("127.0.1.1", "127.0.1.3", "127.0.1.5", "127.0.0.9", "127.0.3.7"):
        results.check("it finds %s" % address, address in found, run.stdout[-400:] + run.stderr[-400:])
    results.check("never an address a client typed", INJECTED not in found)
    failed_logins = [r for r in tree.log_records() if r.code == 3000002]
    results.equal("one match per failed login, rule hit and limit",
                  len(found), len(failed_logins) + len(records(tree, 2000020)) + len(records(tree, 2000021)) +
                  len(records(tree, 3000001)) + len(records(tree, OVER_ADDRESS_LIMIT)) +
                  len(records(tree, 3000012)) + len(records(tree, 3000013)) + len(records(tree, 3000015)))


def check_kept_across_restart(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], defender=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_defender_settings(tree.data, dict(SETTINGS, banTimes="3600"))
        tree.start()
        h.fail_logins(tree, "127.0.5.1", 5)
        results.check("banned", h.wait_until(lambda: ban_of(tree, "127.0.5.1") is not None, h.PROCESS_TIMEOUT))
        h.check_stopped(results, tree)
        tree.start()
        results.check("after a restart the address is still refused at accept", refused_at_accept(tree, "127.0.5.1"))
        results.check("and another greeted", not refused_at_accept(tree, "127.0.5.2"))
        results.equal("the ban list is its owner's alone",
                      os.stat(os.path.join(tree.data, "dat", "ban.txt")).st_mode & 0o777, 0o600)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="")
    parser.add_argument("--lftp", default="")
    parser.add_argument("--fail2ban-regex", default="")
    options = h.parse_arguments(parser)
    results = h.Results("server_defender")
    rules = [h.Rule("close 127.0.3.0/24", 0, 421, "Network closed.", address="127.0.3.0/24")]
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice"), h.Account("bob", BOB_PASSWORD, "/alice")],
                  rules=rules, defender=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_defender_settings(tree.data, SETTINGS)
        tree.start()
        for name, case in [("guesses until the ban", check_guesses_until_ban),
                           ("the ban ends and grows", check_ban_ends_and_grows),
                           ("allow list", check_allow_list),
                           ("per-address limit", check_per_address_limit),
                           ("sessions without a login", check_loginless_sessions),
                           ("another address during a flood", check_undisturbed_during_flood),
                           ("account protection", check_account_protection),
                           ("a rule with a prefix", check_prefix_rule),
                           ("a name that looks like an address", check_injected_name)]:
            results.run(name, case, results, tree)
        h.check_stopped(results, tree)
        results.run("fail2ban-regex", check_fail2ban, results, tree, options.fail2ban_regex, options.dist)
    finally:
        tree.cleanup()
    results.run("kept across a restart", check_kept_across_restart, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
