"""Faults a user can meet, each mended: uploads of one name at once, a
download the client breaks and then aborts, transfers that end incomplete
and their record, the session's own root, files nobody may read, a reply
the client never takes, and more connections than the soft limit of open
descriptors the server was started with."""

import ftplib
import os
import random
import resource
import socket
import threading
import time

import serverharness as h

PASSWORD = "f4ults-pw"
UPLOADERS = 10


def payload(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


def check_uploads_of_one_name(results, tree):
    """Ten sessions store one name at once: one upload wins whole, the
    others fail as a file that does not open (426), none is mixed in."""
    datas = [payload(200000, seed) for seed in range(UPLOADERS)]
    clients = []
    for _ in range(UPLOADERS):
        ftp = h.login(tree.port, "alice", PASSWORD)
        ftp.voidcmd("TYPE I")
        clients.append(ftp)
    replies = [None] * UPLOADERS
    started = threading.Barrier(UPLOADERS)

    def upload(index):
        ftp = clients[index]
        conn = None
        try:
            conn = ftp.transfercmd("STOR same.bin")  # 150: every upload has begun
            started.wait(h.IO_TIMEOUT)
            for offset in range(0, len(datas[index]), 20000):
                conn.sendall(datas[index][offset:offset + 20000])
                time.sleep(0.005)
        except OSError:
            pass  # a refused upload's data connection is closed under it
        finally:
            if conn is not None:
                conn.close()
        try:
            replies[index] = ftp.voidresp()[:3]
        except ftplib.all_errors as error:
            replies[index] = h.error_code(error)

    threads = [threading.Thread(target=upload, args=(i,)) for i in range(UPLOADERS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(h.PROCESS_TIMEOUT)
    for ftp in clients:
        ftp.close()
    # The uploads overlap (each sends for a while after all have begun), so
    # the first to open the file holds it and the others fail. One that a
    # loaded machine starts only after the holder has finished may still
    # complete after it, alone.
    results.check("uploads complete (226) or fail (426), never both at once",
                  set(replies) <= {"226", "426"} and "226" in replies and "426" in replies,
                  replies)
    stored = h.read_file(os.path.join(tree.root, "alice", "same.bin"))
    winners = [i for i, reply in enumerate(replies) if reply == "226"]
    results.check("the file is one completed upload, whole",
                  any(stored == datas[i] for i in winners), (winners, len(stored)))
    tree.upload_replies = replies


def check_broken_download_then_abort(results, tree):
    """ftplib's way: the client closes the data connection mid-download,
    then sends ABOR; it gets 426 and then 226, and the session goes on."""
    ftp = h.login(tree.port, "alice", PASSWORD)
    try:
        ftp.voidcmd("TYPE I")
        conn = ftp.transfercmd("RETR big.bin")
        results.check("download flows", len(conn.recv(65536)) > 0)
        conn.close()
        time.sleep(0.3)  # the server's next send fails first
        results.equal("ABOR answered 426", ftp.abort()[:3], "426")
        ftp.sock.settimeout(h.IO_TIMEOUT)
        results.equal("then 226", ftp.getresp()[:3], "226")
        results.equal("the session goes on", ftp.sendcmd("NOOP")[:3], "200")
        ftp.quit()
    finally:
        ftp.close()


def check_session_root(results, tree):
    """An emptied home cannot remove, delete or rename itself."""
    home = os.path.join(tree.root, "empty")
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("USER empty")
        results.equal("empty logs in", raw.command("PASS " + PASSWORD)[0], "230")
        for line in ("RMD /", "XRMD .", "DELE /", "RMD sub/..", "DELE ."):
            results.equal("%s refused" % line, raw.command(line)[0], "550")
        raw.command("RNFR /")
        results.equal("RNTO of the root refused", raw.command("RNTO /moved")[0], "550")
        results.check("the home is still there", os.path.isdir(home))
        results.equal("the session still works", raw.command("PWD")[1],
                      ['257 "/" is current directory.\r'])
        results.equal("a folder inside the root still goes", raw.command("MKD sub")[0], "257")
        results.equal("RMD sub", raw.command("RMD sub")[0], "250")
        raw.command("QUIT")
    finally:
        raw.close()


def check_unreadable_files(results, tree):
    """A file whose mode lets nobody read is not served, also by a server
    that runs as root."""
    ftp = h.login(tree.port, "alice", PASSWORD)
    try:
        for command in ("SIZE closed.txt", "MDTM closed.txt"):
            results.equal("%s refused" % command, h.reply_code(ftp, command), "550")
        results.equal("RETR closed.txt refused", h.retrieve_code(ftp, "closed.txt"), "550")
        results.equal("a readable file is served", h.retrieve(ftp, "open.txt"), b"open\n")
        ftp.quit()
    finally:
        ftp.close()


def check_log(results, tree):
    records = tree.log_records()
    failed = [r.message for r in records if r.code == 3000006]
    replies = getattr(tree, "upload_replies", [])
    stores = [m for m in failed if "STOR" in m and "same.bin" in m]
    results.equal("each refused upload is logged as failed", len(stores), replies.count("426"))
    results.equal("each completed upload is logged as such",
                  sum(1 for r in records if r.code == 2000013 and "same.bin" in r.message),
                  replies.count("226"))
    downloads = [m for m in failed if "RETR" in m and "big.bin" in m]
    results.equal("the broken download is logged as failed", len(downloads), 1)
    if downloads:
        moved = downloads[0].split("=[")[-1].split("]")[0]
        results.check("with the bytes it moved", moved.isdigit() and int(moved) > 0, downloads[0])
    results.check("and never as downloaded",
                  not any(r.code == 2000014 and "big.bin" in r.message for r in records))
    text = tree.log_text().decode("cp932", errors="replace")
    results.check("the failed record is a warning", "WARN  C3000006 " in text)


def check_unsent_reply(results, options):
    """A client that stops reading: a reply that cannot be sent within the
    control time-out ends the session after its time-out record, and the
    command that came behind it is not served."""
    # A rule answers the word BIG with a reply far larger than what the
    # connection's buffers can hold.
    big = h.Rule("big reply", 7, code=200, message="x" * (8 << 20), method="BIG")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")], rules=[big])
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.settimeout(h.IO_TIMEOUT)
        sock.connect((h.HOST, tree.port))
        raw = h.Raw.__new__(h.Raw)
        raw.sock = sock
        raw.buffer = b""
        raw.reply()
        raw.command("USER alice")
        results.equal("login", raw.command("PASS " + PASSWORD)[0], "230")
        sock.sendall(b"BIG\r\nNOOP\r\n")  # and nothing read any more
        results.check("the send time-out is logged", h.wait_until(
            lambda: any(r.code == 3000005 and r.method.endswith("processResponseTimeout")
                        for r in tree.log_records()),
            h.CONTROL_TIMEOUT + h.IO_TIMEOUT))
        results.check("and the session ends", raw.closed_within(h.IO_TIMEOUT))
        sock.close()
        h.check_stopped(results, tree)
        results.check("the command behind it was not served",
                      not any(r.code == 1000004 and r.message.endswith("NOOP ")
                              for r in tree.log_records()))
    finally:
        tree.cleanup()


def check_descriptor_limit(results, options):
    """A server started with a soft limit of open descriptors below the
    connections it is set up for (as under systemd, whose soft limit is
    1,024) takes its hard limit: every connection gets its greeting."""
    connections = 300
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")], user_number=connections + 10)
    own = resource.getrlimit(resource.RLIMIT_NOFILE)
    clients = []
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        # The server's connections and this process's own, each with room.
        if own[1] != resource.RLIM_INFINITY and own[1] < 2 * connections + 100:
            results.check("the hard limit leaves room for the test (%d)" % own[1], False)
            return
        # The server inherits the low soft limit; this process gets its own back at once.
        resource.setrlimit(resource.RLIMIT_NOFILE, (connections // 2, own[1]))
        try:
            tree.start()
        finally:
            resource.setrlimit(resource.RLIMIT_NOFILE, own)
        with open("/proc/%d/limits" % tree.process.pid) as f:
            row = next(line for line in f if line.startswith("Max open files")).split()
        results.equal("the server's soft limit is its hard one", row[3], row[4])
        greeted = 0
        for _ in range(connections):
            sock = socket.create_connection((h.HOST, tree.port), timeout=h.IO_TIMEOUT)
            clients.append(sock)
            if sock.makefile("rb").readline().startswith(b"220"):
                greeted += 1
        results.equal("every connection is greeted", greeted, connections)
    finally:
        for sock in clients:
            sock.close()
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_faults")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", ""),
                            h.Account("empty", PASSWORD, "/empty", "")])
    try:
        alice = os.path.join(tree.root, "alice")
        os.makedirs(alice)
        os.makedirs(os.path.join(tree.root, "empty"))
        with open(os.path.join(alice, "big.bin"), "wb") as f:
            f.truncate(64 * 1024 * 1024)
        h.write_file(os.path.join(alice, "closed.txt"), b"nobody reads this\n")
        os.chmod(os.path.join(alice, "closed.txt"), 0o200)
        h.write_file(os.path.join(alice, "open.txt"), b"open\n")
        tree.start()
        results.run("uploads of one name", check_uploads_of_one_name, results, tree)
        results.run("broken download then ABOR", check_broken_download_then_abort, results, tree)
        results.run("session root", check_session_root, results, tree)
        results.run("unreadable files", check_unreadable_files, results, tree)
        h.check_stopped(results, tree)
        results.run("log", check_log, results, tree)
    finally:
        tree.cleanup()
    results.run("unsent reply", check_unsent_reply, results, options)
    results.run("descriptor limit", check_descriptor_limit, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
