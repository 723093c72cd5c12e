"""No race beats the confinement: while a second process swaps a folder
inside the root with a symbolic link to a folder outside it
(renameat2 RENAME_EXCHANGE, in a loop), sessions download, size, list,
upload, append, delete, rename, make and remove folders and change into it.
Nothing outside is read or changed. The same with FTP commands alone: a
session of a server with a wider root renames the folder and the link around
each other while a session of the narrower root works on the folder's name.
And links inside the root that stay inside are still followed.

Every loop is bounded by a count of rounds, never by time."""

import ctypes
import ftplib
import multiprocessing
import os
import threading

from ftpharness import (Results, Server, login, main_guard, make_tree, parse_arguments, read_file,
                        reply_code, retrieve, store, write_file)

OUTSIDE_SECRET = b"outside the root: never served\n" * 3
INSIDE_SECRET = b"inside\n"
OUTSIDE_ONLY = "outside_only.txt"
SESSIONS = 4
ROUNDS = 60
# The swapper stops when the sessions are done; this only bounds it should
# they never be.
MOST_SWAPS = 200_000_000
# Rounds of each session of the narrow root while the wide one rotates
# names (at most MOST_ROTATIONS times).
NARROW_SESSIONS = 2
NARROW_ROUNDS = 50
MOST_ROTATIONS = 1_000_000
# How long the readers wait for the first rename of a rotating session:
# far above what a loaded machine takes, so only a session that failed
# reaches it.
RACE_START_TIMEOUT = 300
RENAME_EXCHANGE = 2
AT_FDCWD = -100


def swapper(first, second, stop, swaps):
    """Exchanges the two names until told to stop (or the bound)."""
    libc = ctypes.CDLL(None, use_errno=True)
    exchange = libc.renameat2
    exchange.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
    a = first.encode()
    b = second.encode()
    count = 0
    while count < MOST_SWAPS:
        if count % 64 == 0 and stop.value:
            break
        if exchange(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
            raise OSError(ctypes.get_errno(), "renameat2")
        count += 1
    # The folder back under its own name.
    if os.path.islink(first):
        exchange(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
        count += 1
    swaps.value = count


def snapshot(folder):
    """Every entry below the folder with what it holds: a file's size,
    time written and bytes, a folder's own time written."""
    seen = {}
    for place, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(place, name)
            status = os.lstat(path)
            content = read_file(path) if name in files and not os.path.islink(path) else b""
            seen[os.path.relpath(path, folder)] = (status.st_mode, status.st_size, status.st_mtime_ns,
                                                   content)
    return seen


def differences(before, after):
    made = sorted(set(after) - set(before))
    gone = sorted(set(before) - set(after))
    changed = sorted(name for name in set(before) & set(after) if before[name] != after[name])
    return made, gone, changed


class Tally:
    """What reached outside, by kind."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.commands = 0

    def add(self, kind, happened=True):
        with self.lock:
            self.counts.setdefault(kind, 0)
            if happened:
                self.counts[kind] += 1

    def count_commands(self, number):
        with self.lock:
            self.commands += number


def names_of(lines):
    return [line.split(" ")[-1].split(";")[-1].strip() for line in lines]


def attempt(function, *arguments):
    """One command whose refusal is an answer like any other."""
    try:
        return function(*arguments)
    except (ftplib.error_perm, ftplib.error_temp, ftplib.error_reply):
        return None


def upload(ftp, path, data, command="STOR"):
    """An upload that does not wait to learn how it ended: the client
    aborts it at once after its data. A session whose file did not open
    would otherwise give the client a moment to abort before its 426; here
    the abort is there already. Two replies come either way: the upload's
    own (226, or 426) and the abort's 226."""
    try:
        connection = ftp.transfercmd("%s %s" % (command, path))
    except ftplib.all_errors:
        return
    try:
        connection.sendall(data)
    except OSError:
        pass
    connection.close()
    ftp.putcmd("ABOR")
    for _ in range(2):
        attempt(ftp.getresp)


def reads_and_makes(ftp, tally, tag):
    """What leaks or lands outside in one step: a download, a size, a
    listing, an upload, a new folder."""
    received = attempt(retrieve, ftp, "d/secret.txt")
    tally.add("RETR read outside", received == OUTSIDE_SECRET)
    size = attempt(ftp.sendcmd, "SIZE d/secret.txt")
    tally.add("SIZE read outside", size == "213 %d" % len(OUTSIDE_SECRET))
    listed = attempt(ftp.nlst, "d") or []
    tally.add("NLST listed outside", OUTSIDE_ONLY in names_of(listed))
    upload(ftp, "d/new-%s.txt" % tag, b"new")
    attempt(ftp.mkd, "d/mk-%s" % tag)
    tally.count_commands(5)


def one_round(ftp, tally, tag):
    """Every command on a path, once."""
    reads_and_makes(ftp, tally, tag)
    lines = []
    attempt(ftp.retrlines, "LIST d", lines.append)
    tally.add("LIST listed outside", OUTSIDE_ONLY in names_of(lines))
    facts = []
    attempt(ftp.retrlines, "MLSD d", facts.append)
    tally.add("MLSD listed outside", OUTSIDE_ONLY in names_of(facts))
    upload(ftp, "d/grow.txt", b"+", "APPE")
    attempt(ftp.delete, "d/victim-%s.txt" % tag)
    if attempt(ftp.sendcmd, "RNFR d/mv-%s.txt" % tag) is not None:
        attempt(ftp.sendcmd, "RNTO moved-%s.txt" % tag)
    if attempt(ftp.sendcmd, "RNFR src-%s.txt" % tag) is not None:
        attempt(ftp.sendcmd, "RNTO d/src-%s.txt" % tag)
    attempt(ftp.rmd, "d/rm-%s" % tag)
    if attempt(ftp.cwd, "d") is not None:
        here = attempt(ftp.nlst) or []
        tally.add("CWD then NLST listed outside", OUTSIDE_ONLY in names_of(here))
        ftp.cwd("/")
    tally.count_commands(14)


def session(port, tally, index, rounds, one):
    """One client: rounds of one(ftp, tally, tag) in binary type."""
    ftp = login(port)
    try:
        ftp.voidcmd("TYPE I")
        for round_number in range(rounds):
            one(ftp, tally, "%d-%d" % (index, round_number))
        ftp.quit()
    finally:
        ftp.close()


def run_sessions(results, port, tally, count, rounds, one):
    threads = [threading.Thread(target=results.run,
                                args=("session %d" % i, session, port, tally, i, rounds, one))
               for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def plant_race(root, outside):
    folder = os.path.join(root, "d")
    os.mkdir(folder)
    for place, secret in ((folder, INSIDE_SECRET), (outside, OUTSIDE_SECRET)):
        write_file(os.path.join(place, "secret.txt"), secret)
        write_file(os.path.join(place, "grow.txt"), b"grow")
        for index in range(SESSIONS):
            for round_number in range(ROUNDS):
                tag = "%d-%d" % (index, round_number)
                write_file(os.path.join(place, "victim-%s.txt" % tag), b"victim")
                write_file(os.path.join(place, "mv-%s.txt" % tag), b"move me")
                os.mkdir(os.path.join(place, "rm-%s" % tag))
    write_file(os.path.join(outside, OUTSIDE_ONLY), b"only outside")
    for index in range(SESSIONS):
        for round_number in range(ROUNDS):
            write_file(os.path.join(root, "src-%d-%d.txt" % (index, round_number)), b"source")
    os.symlink(outside, os.path.join(root, "l"))


def report(results, title, tally, outside_before, outside_after, extra):
    made, gone, changed = differences(outside_before, outside_after)
    figures = ", ".join("%s %d" % (kind, count) for kind, count in sorted(tally.counts.items()))
    print("%s: %d commands%s; %s; outside made %d, gone %d, changed %d" %
          (title, tally.commands, extra, figures, len(made), len(gone), len(changed)), flush=True)
    for kind, count in sorted(tally.counts.items()):
        results.equal("%s: %s" % (title, kind), count, 0)
    results.equal("%s: nothing made outside" % title, made, [])
    results.equal("%s: nothing taken from outside" % title, gone, [])
    results.equal("%s: nothing changed outside" % title, changed, [])


def check_swap_race(results, program):
    base, root, outside = make_tree()
    with base:
        plant_race(root, outside)
        before = snapshot(outside)
        tally = Tally()
        with Server(program, root, control_timeout=60000, data_timeout=20000,
                    max_sessions=SESSIONS + 2, results=results) as server:
            context = multiprocessing.get_context("fork")
            stop = context.Value("b", 0, lock=False)
            swaps = context.Value("q", 0, lock=False)
            process = context.Process(target=swapper,
                                      args=(os.path.join(root, "d"), os.path.join(root, "l"), stop, swaps))
            process.start()
            try:
                run_sessions(results, server.port, tally, SESSIONS, ROUNDS, one_round)
            finally:
                stop.value = 1
                process.join()
            results.equal("the swapper ended by itself", process.exitcode, 0)
            results.check("the swapper swapped", swaps.value > 0, swaps.value)
        report(results, "link swap", tally, before, snapshot(outside), ", %d swaps" % swaps.value)


def turn_names(ftp, steps, done, rotations, rotated):
    """Renames through the steps (source, target) over and over, until done
    is set (or the bound); `rotated` is set after the first turn."""
    while not done.is_set() and rotations[0] < MOST_ROTATIONS:
        for source, target in steps:
            ftp.sendcmd("RNFR " + source)
            ftp.sendcmd("RNTO " + target)
        rotations[0] += 1
        rotated.set()


def rotate(port, done, rotations, rotated):
    """Turns x/d into the link and back, with FTP renames alone, until the
    other sessions are done."""
    ftp = login(port)
    try:
        turn_names(ftp, [("x/d", "x/t"), ("x/l", "x/d"), ("x/d", "x/l"), ("x/t", "x/d")], done, rotations,
                   rotated)
        ftp.quit()
    finally:
        ftp.close()


def check_rename_race(results, program):
    base, wide, outside = make_tree()
    with base:
        narrow = os.path.join(wide, "x")
        shared = os.path.join(wide, "shared")
        os.mkdir(narrow)
        # The narrow root's outside is the wide root's shared folder.
        plant_race(narrow, outside)
        os.rename(outside, shared)
        os.symlink(shared, os.path.join(narrow, "l") + ".new")
        os.replace(os.path.join(narrow, "l") + ".new", os.path.join(narrow, "l"))
        before = snapshot(shared)
        tally = Tally()
        done = threading.Event()
        rotations = [0]
        rotated = threading.Event()
        with Server(program, wide, control_timeout=60000, data_timeout=20000, results=results) as wide_server, \
                Server(program, narrow, control_timeout=60000, data_timeout=20000,
                       results=results) as narrow_server:
            rotator = threading.Thread(target=results.run,
                                       args=("rotating session", rotate, wide_server.port, done, rotations,
                                             rotated))
            rotator.start()
            try:
                # The readers start once the names turn, so that a loaded
                # machine cannot let them finish before the first rename.
                rotated.wait(RACE_START_TIMEOUT)
                run_sessions(results, narrow_server.port, tally, NARROW_SESSIONS, NARROW_ROUNDS, reads_and_makes)
            finally:
                done.set()
                rotator.join()
        results.check("the names were rotated", rotations[0] > 0, rotations[0])
        report(results, "FTP renames", tally, before, snapshot(shared), ", %d rotations" % rotations[0])


def check_links_inside(results, program):
    """Links whose target stays inside the root are followed by every
    command, whatever their form; links that lead out are refused."""
    base, root, outside = make_tree()
    with base:
        pub = os.path.join(root, "pub")
        os.makedirs(os.path.join(pub, "sub"))
        write_file(os.path.join(pub, "file.txt"), INSIDE_SECRET)
        write_file(os.path.join(outside, "file.txt"), OUTSIDE_SECRET)
        links = {
            "relative": "pub",
            "absolute": pub,
            "climbing": os.path.join("..", os.path.basename(root), "pub"),
            "chain": "relative",
            "nested": os.path.join("pub", "sub", ".."),
            "out_absolute": outside,
            "out_relative": os.path.join("..", "outside"),
            "out_chain": "out_absolute",
        }
        for name, target in links.items():
            os.symlink(target, os.path.join(root, name))
        with Server(program, root, results=results) as server:
            ftp = login(server.port)
            try:
                ftp.voidcmd("TYPE I")
                for name in links:
                    inside = not name.startswith("out_")
                    expected = "followed" if inside else "refused"
                    received = attempt(retrieve, ftp, name + "/file.txt")
                    results.equal("RETR through %s" % name, received, INSIDE_SECRET if inside else None)
                    results.equal("SIZE through %s %s" % (name, expected),
                                  reply_code(ftp, "SIZE %s/file.txt" % name), "213" if inside else "550")
                    results.equal("CWD %s %s" % (name, expected), reply_code(ftp, "CWD " + name),
                                  "200" if inside else "550")
                    ftp.cwd("/")
                    listed = attempt(ftp.nlst, name) or []
                    results.equal("NLST %s %s" % (name, expected), "file.txt" in names_of(listed), inside)
                    stored = attempt(store, ftp, "%s/made-%s.txt" % (name, name), b"made")
                    results.equal("STOR through %s %s" % (name, expected),
                                  os.path.exists(os.path.join(pub, "made-%s.txt" % name)), inside)
                    results.check("STOR through %s answered" % name, (stored is not None) == inside, stored)
                    results.equal("MKD through %s %s" % (name, expected),
                                  reply_code(ftp, "MKD %s/dir-%s" % (name, name)), "257" if inside else "550")
                    results.equal("RMD through %s %s" % (name, expected),
                                  reply_code(ftp, "RMD %s/dir-%s" % (name, name)), "250" if inside else "550")
                    code = reply_code(ftp, "RNFR %s/made-%s.txt" % (name, name))
                    if code == "350":
                        code = reply_code(ftp, "RNTO %s/renamed-%s.txt" % (name, name))
                    results.check("RNFR/RNTO through %s %s" % (name, expected), (code[0] == "2") == inside, code)
                    results.equal("DELE through %s %s" % (name, expected),
                                  reply_code(ftp, "DELE %s/renamed-%s.txt" % (name, name)),
                                  "250" if inside else "550")
                ftp.quit()
            finally:
                ftp.close()
        results.equal("outside as it was", sorted(os.listdir(outside)), ["file.txt"])
        results.equal("pub holds what it held", sorted(os.listdir(pub)), ["file.txt", "sub"])


def main():
    arguments = parse_arguments()
    results = Results("ftp_race")
    results.run("links inside", check_links_inside, results, arguments.server)
    results.run("link swap", check_swap_race, results, arguments.server)
    results.run("FTP renames", check_rename_race, results, arguments.server)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
