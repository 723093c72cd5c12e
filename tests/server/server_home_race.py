"""No race leads a login out of the FTP root: while a local process swaps
an account's home folder with a symbolic link to a folder outside the
root (renameat2 RENAME_EXCHANGE, in a loop), sessions of that account log
in (into their login folder), list, download, size, upload, append and make
folders; nothing outside is read or changed. The same with FTP commands
alone: an account whose home is the whole root renames the real folder
above another account's home and a folder holding an administrator's link
that leads out around each other while that account's sessions log in and
work.

A refused login ends at once, one let in works a while: a loaded machine
that keeps the swapper off its processor while the home is the link could
refuse a whole burst of logins before the names turn back. So a session
logs in again only once the names have turned since its last login.

Every loop is bounded by a count of rounds, never by time."""

import ftplib
import io
import multiprocessing
import os
import sys
import threading
import time

import serverharness as h

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ftp"))
from ftp_race import Tally, differences, snapshot, swapper, turn_names  # noqa: E402

PASSWORD = "Secret-1"
INSIDE = b"inside the home\n"
OUTSIDE_ONLY = "outside_only.txt"
SESSIONS = 4
ROUNDS = 40
# How often a session looks whether the swapper turned the home's name.
LOOK_AGAIN = 0.001


def plant(home, outside):
    """The home and the outside folder alike, but for what they hold: each
    has a secret.txt, a grow.txt and a login folder sub; only the outside
    one has OUTSIDE_ONLY."""
    for place, secret in ((home, INSIDE), (outside, h.read_file(os.path.join(outside, "secret.txt")))):
        os.makedirs(os.path.join(place, "sub"), exist_ok=True)
        h.write_file(os.path.join(place, "secret.txt"), secret)
        h.write_file(os.path.join(place, "grow.txt"), b"grow")
    h.write_file(os.path.join(outside, "sub", OUTSIDE_ONLY), b"only outside")


def attempt(function, *arguments):
    """One command whose refusal is an answer like any other."""
    try:
        return function(*arguments)
    except ftplib.all_errors:
        return None


def one_login(port, user, tally, outside_secret, tag):
    """A login, then every kind of command on the home; a refused login
    (its home was a link or missing at that moment) is an answer too."""
    ftp = h.connect(port)
    try:
        try:
            ftp.login(user, PASSWORD)
        except ftplib.error_perm:
            return False
        ftp.voidcmd("TYPE I")
        # The login folder, found beneath the home.
        here = attempt(ftp.nlst) or []
        tally.add("the login folder listed outside", OUTSIDE_ONLY in here)
        received = attempt(h.retrieve, ftp, "/secret.txt")
        tally.add("RETR read outside", received == outside_secret)
        size = attempt(ftp.sendcmd, "SIZE /secret.txt")
        tally.add("SIZE read outside", size == "213 %d" % len(outside_secret))
        listed = attempt(ftp.nlst, "/sub") or []
        tally.add("NLST listed outside", any(name.endswith(OUTSIDE_ONLY) for name in listed))
        h.store_code(ftp, "/new-%s.txt" % tag, b"new")
        attempt(ftp.storbinary, "APPE /grow.txt", io.BytesIO(b"+"))
        attempt(ftp.mkd, "/mk-%s" % tag)
        tally.count_commands(8)
        attempt(ftp.quit)
        return True
    finally:
        ftp.close()


class SwapWatch:
    """The swapper's turns of the home's name, seen on the disk (the
    swapper is a process that tells nothing): the name leads to the folder
    or to the link, each an entry of its own."""

    def __init__(self, home):
        self.home = home

    def mark(self):
        return os.lstat(self.home).st_ino

    def wait_past(self, mark):
        """Until the name leads to another entry than at mark."""
        deadline = time.monotonic() + h.PROCESS_TIMEOUT
        while os.lstat(self.home).st_ino == mark:
            if time.monotonic() >= deadline:
                raise RuntimeError("the swapper turned the home's name no more")
            time.sleep(LOOK_AGAIN)


class Turns:
    """The rotating session's turns of the names: turn_names calls set()
    after each, as it would set an Event."""

    def __init__(self):
        self.condition = threading.Condition()
        self.count = 0

    def set(self):
        with self.condition:
            self.count += 1
            self.condition.notify_all()

    def mark(self):
        with self.condition:
            return self.count

    def wait_past(self, mark):
        """Until a turn after mark."""
        with self.condition:
            if not self.condition.wait_for(lambda: self.count > mark, h.PROCESS_TIMEOUT):
                raise RuntimeError("the rotating session turned the names no more")

    def wait(self, timeout):
        """Until the first turn, as Event.wait."""
        with self.condition:
            return self.condition.wait_for(lambda: self.count > 0, timeout)


def sessions(results, port, user, tally, outside_secret, logins, race):
    """SESSIONS clients, each logging in ROUNDS times, each login after
    the race (SwapWatch, Turns) turned the names since the session's last
    one; logins counts those let in and those refused."""
    def run(index):
        for round_number in range(ROUNDS):
            mark = race.mark()
            let_in = one_login(port, user, tally, outside_secret, "%d-%d" % (index, round_number))
            with tally.lock:
                logins["let in" if let_in else "refused"] += 1
            if round_number + 1 < ROUNDS:
                race.wait_past(mark)
    threads = [threading.Thread(target=results.run, args=("session %d" % i, run, i)) for i in range(SESSIONS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def report(results, title, tally, logins, before, after, extra):
    made, gone, changed = differences(before, after)
    figures = ", ".join("%s %d" % (kind, count) for kind, count in sorted(tally.counts.items()))
    print("%s: %d logins let in, %d refused, %d commands%s; %s; outside made %d, gone %d, changed %d" %
          (title, logins["let in"], logins["refused"], tally.commands, extra, figures, len(made), len(gone),
           len(changed)), flush=True)
    for kind, count in sorted(tally.counts.items()):
        results.equal("%s: %s" % (title, kind), count, 0)
    results.check("%s: sessions logged in meanwhile" % title, logins["let in"] > 0, logins)
    results.equal("%s: nothing made outside" % title, made, [])
    results.equal("%s: nothing taken from outside" % title, gone, [])
    results.equal("%s: nothing changed outside" % title, changed, [])


def check_local_swap(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "/sub")])
    try:
        home = os.path.join(tree.root, "alice")
        plant(home, tree.outside)
        os.symlink(tree.outside, os.path.join(tree.root, "alice-link"))
        outside_secret = h.read_file(os.path.join(tree.outside, "secret.txt"))
        before = snapshot(tree.outside)
        tally = Tally()
        logins = {"let in": 0, "refused": 0}
        tree.start()
        context = multiprocessing.get_context("fork")
        stop = context.Value("b", 0, lock=False)
        swaps = context.Value("q", 0, lock=False)
        process = context.Process(target=swapper, args=(home, os.path.join(tree.root, "alice-link"), stop, swaps))
        process.start()
        try:
            sessions(results, tree.port, "alice", tally, outside_secret, logins, SwapWatch(home))
        finally:
            stop.value = 1
            process.join()
        results.equal("the swapper ended by itself", process.exitcode, 0)
        results.check("the swapper swapped", swaps.value > 0, swaps.value)
        h.check_stopped(results, tree)
        report(results, "home swap", tally, logins, before, snapshot(tree.outside), ", %d swaps" % swaps.value)
    finally:
        tree.cleanup()


def rotate(port, done, rotations, rotated):
    """Turns h (the real folder above narrow's home) and box (a folder
    holding the administrator's link l, which leads out) around each other
    with FTP renames alone, until the other sessions are done; rotated
    (Turns) is told of every turn."""
    ftp = h.login(port, "wide", PASSWORD)
    try:
        turn_names(ftp, [("h", "away"), ("box", "h"), ("h", "box"), ("away", "h")], done, rotations, rotated)
        ftp.quit()
    finally:
        ftp.close()


def check_ftp_renames(results, options):
    tree = h.Tree(options, [h.Account("wide", PASSWORD, "/"), h.Account("narrow", PASSWORD, "/h/l", "/sub")])
    try:
        plant(os.path.join(tree.root, "h", "l"), tree.outside)
        os.makedirs(os.path.join(tree.root, "box"))
        os.symlink(tree.outside, os.path.join(tree.root, "box", "l"))
        outside_secret = h.read_file(os.path.join(tree.outside, "secret.txt"))
        before = snapshot(tree.outside)
        tally = Tally()
        logins = {"let in": 0, "refused": 0}
        done = threading.Event()
        rotations = [0]
        rotated = Turns()
        tree.start()
        rotator = threading.Thread(target=results.run,
                                   args=("rotating session", rotate, tree.port, done, rotations, rotated))
        rotator.start()
        try:
            # The sessions start once the names turn, so that a loaded
            # machine cannot let them finish before the first rename.
            rotated.wait(h.PROCESS_TIMEOUT)
            sessions(results, tree.port, "narrow", tally, outside_secret, logins, rotated)
        finally:
            done.set()
            rotator.join()
        results.check("the names were rotated", rotations[0] > 0, rotations[0])
        h.check_stopped(results, tree)
        report(results, "FTP renames", tally, logins, before, snapshot(tree.outside),
               ", %d rotations" % rotations[0])
    finally:
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_home_race")
    results.run("home swap", check_local_swap, results, options)
    results.run("FTP renames", check_ftp_renames, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
