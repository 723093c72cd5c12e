"""No race leads an SFTP request out of its home, and the administrator's
failure rules answer SFTP requests as they answer FTP's.

While a local process swaps a folder inside a home, and then a home
itself, with a symbolic link to a folder outside the root (renameat2
RENAME_EXCHANGE, in a loop), paramiko's SFTP clients send every request
that names a path: open and read, open and write, stat, lstat, setstat
(mode and times), opendir and readdir, mkdir, rmdir, remove, rename,
posix-rename, realpath, readlink and symlink. Nothing outside is read,
made, changed or removed.

Every loop is bounded by a count of rounds, never by time."""

import multiprocessing
import os
import socket
import sys
import threading

import logging

import paramiko

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
sys.path.insert(0, os.path.join(HERE, "..", "ftp"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from ftp_race import Tally, differences, snapshot, swapper  # noqa: E402

PASSWORD = "Secret-1"
INSIDE = b"inside the home\n"
OUTSIDE_ONLY = "outside_only.txt"
SESSIONS = 4
# Rounds of each session: every request once a round.
FOLDER_ROUNDS = 40
HOME_ROUNDS = 12
# What a refused or failed request raises; an ended session raises
# paramiko's own.
REFUSALS = (IOError, OSError, EOFError, paramiko.SSHException)
# A session the server ends is an answer here, not news for standard error.
logging.getLogger("paramiko").setLevel(logging.CRITICAL)


def plant(place, secret, only=None):
    """A secret.txt, a grow.txt and a folder sub; only: a name in sub that
    only the outside folder has."""
    os.makedirs(os.path.join(place, "sub"), exist_ok=True)
    h.write_file(os.path.join(place, "secret.txt"), secret)
    h.write_file(os.path.join(place, "grow.txt"), b"grow")
    if only is not None:
        h.write_file(os.path.join(place, "sub", only), b"only outside")


def attempt(function, *arguments):
    """One request whose refusal is an answer like any other."""
    try:
        return function(*arguments)
    except REFUSALS:
        return None


def read_whole(sftp, path):
    with sftp.open(path, "rb") as f:
        return f.read()


def write_whole(sftp, path, data):
    with sftp.open(path, "wb") as f:
        f.write(data)


class Connection:
    """A paramiko SFTP session on its own socket, logged in by password."""

    def __init__(self, port, user, password=PASSWORD, source="127.0.0.1"):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=s.WAIT, source_address=(source, 0))
        self.transport = paramiko.Transport(self.socket)
        self.sftp = None
        try:
            self.transport.start_client(timeout=s.WAIT)
            self.transport.auth_password(user, password)
            self.sftp = paramiko.SFTPClient.from_transport(self.transport)
            self.sftp.get_channel().settimeout(s.WAIT)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.sftp is not None:
            attempt(self.sftp.close)
        self.transport.close()
        self.socket.close()


def every_request(sftp, base, tag, tally, outside_secret, outside):
    """Each path-taking request once on the folder base ("" for the home),
    with the secrets it must never tell counted in tally; whether the home's
    own secret was read (the race let requests through)."""
    received = attempt(read_whole, sftp, base + "/secret.txt")
    tally.add("open/read read outside", received == outside_secret)
    for name, ask in (("stat", sftp.stat), ("lstat", sftp.lstat)):
        facts = attempt(ask, base + "/secret.txt")
        tally.add("%s told outside's size" % name, facts is not None and facts.st_size == len(outside_secret))
    listed = attempt(sftp.listdir, base + "/sub") or []
    tally.add("readdir listed outside", OUTSIDE_ONLY in listed)
    place = attempt(sftp.normalize, base + "/sub") or ""
    tally.add("realpath named the outside folder", outside in place)
    attempt(write_whole, sftp, base + "/new-%s.txt" % tag, b"new")
    attempt(sftp.chmod, base + "/grow.txt", 0o640)
    attempt(sftp.utime, base + "/grow.txt", (1_000_000_000, 1_000_000_000))
    attempt(sftp.mkdir, base + "/mk-%s" % tag)
    attempt(sftp.rmdir, base + "/mk-%s" % tag)
    attempt(sftp.rename, base + "/new-%s.txt" % tag, base + "/moved-%s.txt" % tag)
    attempt(sftp.posix_rename, base + "/moved-%s.txt" % tag, base + "/grow.txt")
    attempt(sftp.remove, base + "/sub/" + OUTSIDE_ONLY)
    attempt(sftp.remove, base + "/moved-%s.txt" % tag)
    attempt(sftp.readlink, base + "/secret.txt")
    attempt(sftp.symlink, "/secret.txt", base + "/link-%s" % tag)
    tally.count_commands(18)
    return received == INSIDE


def run_sessions(results, work):
    """SESSIONS threads, each running work(index)."""
    threads = [threading.Thread(target=results.run, args=("session %d" % i, work, i)) for i in range(SESSIONS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def swapping(results, first, second, work):
    """work() while a second process swaps first and second; the swaps made."""
    context = multiprocessing.get_context("fork")
    stop = context.Value("b", 0, lock=False)
    swaps = context.Value("q", 0, lock=False)
    process = context.Process(target=swapper, args=(first, second, stop, swaps))
    process.start()
    try:
        work()
    finally:
        stop.value = 1
        process.join()
    results.equal("the swapper ended by itself", process.exitcode, 0)
    results.check("the swapper swapped", swaps.value > 0, swaps.value)
    return swaps.value


def report(results, title, tally, before, after, figures):
    made, gone, changed = differences(before, after)
    kinds = ", ".join("%s %d" % (kind, count) for kind, count in sorted(tally.counts.items()))
    print("%s: %s, %d requests; %s; outside made %d, gone %d, changed %d" %
          (title, figures, tally.commands, kinds, len(made), len(gone), len(changed)), flush=True)
    for kind, count in sorted(tally.counts.items()):
        results.equal("%s: %s" % (title, kind), count, 0)
    results.equal("%s: nothing made outside" % title, made, [])
    results.equal("%s: nothing taken from outside" % title, gone, [])
    results.equal("%s: nothing changed outside" % title, changed, [])


def check_folder_swap(results, tree, port, outside):
    """A folder of alice's home swapped for a link that leads out while
    alice's sessions send every request into it."""
    home = os.path.join(tree.root, "alice")
    box = os.path.join(home, "box")
    plant(box, INSIDE)
    link = os.path.join(home, "box-link")
    os.symlink(outside, link)
    outside_secret = h.read_file(os.path.join(outside, "secret.txt"))
    before = snapshot(outside)
    tally = Tally()
    served = []

    def work(index):
        connection = Connection(port, "alice")
        try:
            for round_number in range(FOLDER_ROUNDS):
                served.append(every_request(connection.sftp, "/box", "%d-%d" % (index, round_number), tally,
                                            outside_secret, outside))
        finally:
            connection.close()

    swaps = swapping(results, box, link, lambda: run_sessions(results, work))
    results.check("folder swap: the folder's own secret was read meanwhile", any(served), len(served))
    report(results, "folder swap", tally, before, snapshot(outside), "%d swaps" % swaps)


def check_home_swap(results, tree, port, outside):
    """bob's home itself swapped for a link that leads out while bob's
    sessions log in and send every request; a login refused (its home a
    link at that moment) is an answer too."""
    home = os.path.join(tree.root, "bob")
    plant(home, INSIDE)
    link = os.path.join(tree.root, "bob-link")
    os.symlink(outside, link)
    outside_secret = h.read_file(os.path.join(outside, "secret.txt"))
    before = snapshot(outside)
    tally = Tally()
    logins = {"let in": 0, "refused": 0}

    def work(index):
        for round_number in range(HOME_ROUNDS):
            try:
                connection = Connection(port, "bob")
            except paramiko.AuthenticationException:
                with tally.lock:
                    logins["refused"] += 1
                continue
            try:
                with tally.lock:
                    logins["let in"] += 1
                every_request(connection.sftp, "", "%d-%d" % (index, round_number), tally, outside_secret, outside)
            finally:
                connection.close()

    swaps = swapping(results, home, link, lambda: run_sessions(results, work))
    results.check("home swap: sessions logged in meanwhile", logins["let in"] > 0, logins)
    report(results, "home swap", tally, before, snapshot(outside),
           "%d swaps, %d logins let in, %d refused" % (swaps, logins["let in"], logins["refused"]))


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_confinement")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice"), h.Account("bob", PASSWORD, "/bob")])
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        outsides = [os.path.join(tree.base, name) for name in ("outside-folder", "outside-home")]
        for outside in outsides:
            plant(outside, h.read_file(os.path.join(tree.outside, "secret.txt")), OUTSIDE_ONLY)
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
        results.run("folder swap", check_folder_swap, results, tree, port, outsides[0])
        results.run("home swap", check_home_swap, results, tree, port, outsides[1])
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
