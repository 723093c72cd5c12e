"""Replies that tell the truth, as real clients read them: MKD names the
folder it made between double quotes (Python's ftplib takes it from
there), LIST takes the options lftp's "ls -la" and curl send, an upload
whose client resets its data connection is a failed transfer, an upload
into a full file system answers 452 and the log says why, the server goes
on serving after both, and a failure rule read from its file with a code
outside the reply table is passed over and logged once.

The full file system is a small tmpfs mounted as the FTP root, which needs
root: without it that part says it is skipped and the rest still runs."""

import os
import socket
import struct
import subprocess
import tempfile

import serverharness as h

PASSWORD = "repl1es-pw"
UPLOAD = 4 << 20  # the upload cut or refused part of the way
FULL_SIZE = 1 << 20  # the tmpfs that fills up


def rules():
    # Two rules meet SITE: the first answers with a code the reply table
    # lacks (a hand-edited failure.xml), so the second one answers. The
    # login rule has no code at all: logins must still work.
    return [
        h.Rule("four digits", 7, code=5020, message="Never sent.", method="SITE"),
        h.Rule("no site", 7, code=502, message="No SITE here.", method="SITE"),
        h.Rule("no code", 1, code=0, message=""),
    ]


def names_in(listing):
    """The last column of each line of a long listing."""
    return [line.split(None, 8)[-1] for line in listing.splitlines() if len(line.split(None, 8)) == 9]


def check_mkd(results, tree):
    ftp = h.login(tree.port, "alice", PASSWORD)
    try:
        results.equal("ftplib's mkd reads the made folder from the quotes", ftp.mkd("new dir"), "/new dir")
        results.equal("a quote in the name comes back whole", ftp.mkd('say "hi"'), '/say "hi"')
        ftp.cwd("new dir")
        results.equal("and below the root the path is whole", ftp.mkd("inner"), "/new dir/inner")
        results.check("the folders are there", os.path.isdir(os.path.join(tree.root, "alice", "new dir", "inner"))
                      and os.path.isdir(os.path.join(tree.root, "alice", 'say "hi"')))
        ftp.quit()
    finally:
        ftp.close()


def check_list_options(results, tree, options):
    if not options.lftp:
        results.check("lftp is installed (scripts/deps installs it)", False)
    else:
        script = "set net:max-retries 1; set net:timeout 20; set cmd:fail-exit yes; ls -la; bye"
        done = subprocess.run([options.lftp, "-u", "alice,%s" % PASSWORD, "-p", str(tree.port), "-e", script,
                               "127.0.0.1"], capture_output=True, timeout=120)
        results.equal("lftp ls -la: the session", (done.returncode, done.stderr), (0, b""))
        results.check("lftp ls -la lists the current folder", "hello.txt" in names_in(done.stdout.decode("cp932")),
                      done.stdout)
    if not options.curl:
        results.check("curl is installed (scripts/deps installs it)", False)
        return
    done = subprocess.run([options.curl, "-sS", "--user", "alice:%s" % PASSWORD, "-X", "LIST -a",
                           "ftp://127.0.0.1:%d/" % tree.port], capture_output=True, timeout=120)
    results.equal("curl LIST -a: the transfer", (done.returncode, done.stderr), (0, b""))
    results.check("curl LIST -a lists the current folder", "hello.txt" in names_in(done.stdout.decode("cp932")),
                  done.stdout)


def logged_in_raw(port):
    raw = h.Raw(port)
    raw.reply()
    raw.command("USER alice")
    code, lines = raw.command("PASS " + PASSWORD)
    if code != "230":
        raise RuntimeError("login answered %r" % lines)
    raw.command("TYPE I")
    return raw


def reset_upload(port, name):
    """Sends half of a 4 MiB upload, then resets the data connection; the
    reply that followed."""
    raw = logged_in_raw(port)
    try:
        data = raw.pasv()
        code, lines = raw.command("STOR " + name)
        if code != "150":
            raise RuntimeError("STOR answered %r" % lines)
        block = os.urandom(1 << 16)
        for _ in range(UPLOAD // 2 // len(block)):
            data.sendall(block)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        data.close()
        reply = raw.reply()
        after = raw.command("NOOP")[0]
        raw.command("QUIT")
        return reply, after
    finally:
        raw.close()


def check_reset_uploads(results, tree):
    for attempt in range(3):
        name = "reset-%d.bin" % attempt
        (code, lines), after = reset_upload(tree.port, name)
        results.equal("a reset upload %d is answered 426" % attempt, lines, [
            "426 Connection closed; transfer aborted.\r"])
        results.equal("and the session goes on", after, "200")
        kept = os.path.join(tree.root, "alice", name)
        results.check("the part that arrived stays", os.path.isfile(kept) and os.path.getsize(kept) < UPLOAD,
                      os.path.getsize(kept) if os.path.isfile(kept) else "missing")
    records = tree.log_records()
    failed = [r for r in records if r.code == 3000006 and "reset-" in r.message]
    results.equal("each reset upload is logged as failed", len(failed), 3)
    results.check("and none as uploaded", not any(r.code == 2000013 and "reset-" in r.message for r in records),
                  [r for r in records if r.code == 2000013])


def check_rules(results, tree):
    # Two logins meet the rule without a code: both log in, and the rule is
    # reported once.
    for _ in range(2):
        ftp = h.login(tree.port, "alice", PASSWORD)
        results.equal("SITE is answered by the rule with a code of the table",
                      h.reply_code(ftp, "SITE anything"), "502")
        ftp.quit()
    records = tree.log_records()
    refused = sorted(r.message for r in records if r.code == 4000005)
    results.equal("each rule without a code of the table is logged once", len(refused), 2)
    results.check("naming the rule and its code", any("ID=[1]" in m and "5020" in m for m in refused)
                  and any("ID=[3]" in m and "コード=[0]" in m for m in refused), refused)
    results.check("no reply went out with them", not any(r.code == 2000020 and "ID=[1]" in r.message or
                                                          r.code == 2000020 and "ID=[3]" in r.message
                                                          for r in records))


def check_full_disk(results, options):
    """The FTP root is a 1 MiB tmpfs: a 4 MiB upload finds it full."""
    if os.geteuid() != 0:
        print("skipped: the full file system needs root to mount a tmpfs", flush=True)
        return
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")])
    mounted = False
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % FULL_SIZE, "orva-full", tree.root],
                              capture_output=True)
        if done.returncode != 0:
            print("skipped: no tmpfs could be mounted (%s)" % done.stderr.decode(errors="replace").strip(),
                  flush=True)
            return
        mounted = True
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        raw = logged_in_raw(tree.port)
        try:
            data = raw.pasv()
            results.equal("STOR into the full disk starts", raw.command("STOR big.bin")[0], "150")
            block = os.urandom(1 << 16)
            try:
                for _ in range(UPLOAD // len(block)):
                    data.sendall(block)
                data.shutdown(socket.SHUT_WR)
            except OSError:
                pass  # the server stopped reading and closed the connection
            data.close()
            results.equal("a full disk is answered 452 with the table's text", raw.reply()[1],
                          ["452 Requested action not taken.\r"])
            results.equal("and the session goes on", raw.command("NOOP")[0], "200")
        finally:
            raw.close()
        kept = os.path.join(tree.root, "alice", "big.bin")
        results.check("the part that fitted stays", os.path.isfile(kept) and 0 < os.path.getsize(kept) < UPLOAD)

        if options.curl:
            # curl, whose small upload is all sent before the server finds
            # no room for it, reads the refusal and fails.
            with tempfile.NamedTemporaryFile() as local:
                local.write(os.urandom(10000))
                local.flush()
                done = subprocess.run([options.curl, "-sS", "-v", "--user", "alice:%s" % PASSWORD, "-T", local.name,
                                       "ftp://127.0.0.1:%d/curl.bin" % tree.port], capture_output=True, timeout=120)
            results.check("curl's upload into the full disk fails on the 452",
                          done.returncode != 0 and b"< 452 " in done.stderr, (done.returncode, done.stderr[-600:]))
        os.remove(kept)
        if os.path.exists(os.path.join(tree.root, "alice", "curl.bin")):
            os.remove(os.path.join(tree.root, "alice", "curl.bin"))
        ftp = h.login(tree.port, "alice", PASSWORD)
        results.equal("the server still serves: a small upload after", h.store(ftp, "small.txt", b"fits")[:3], "226")
        ftp.quit()
        h.check_stopped(results, tree)

        records = tree.log_records()
        full = [r.message for r in records if r.code == 3000007 and "big.bin" in r.message]
        results.equal("the refused upload has its record", len(full), 1)
        results.check("which names the full disk as the reason",
                      full and "理由=[ディスクまたはクォータの空き容量不足]" in full[0] and "エラー=[112]" in full[0], full)
        results.check("and it is never logged as uploaded",
                      not any(r.code == 2000013 and "big.bin" in r.message for r in records))
        results.check("the record is a warning", "WARN  C3000007 " in tree.log_text().decode("cp932", "replace"))
    finally:
        tree.kill()
        if mounted:
            subprocess.run(["umount", "-l", tree.root], capture_output=True)
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_replies")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")], rules=rules())
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\r\n")
        tree.start()
        results.run("MKD", check_mkd, results, tree)
        results.run("LIST options", check_list_options, results, tree, options)
        results.run("reset uploads", check_reset_uploads, results, tree)
        results.run("failure rules", check_rules, results, tree)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()
    results.run("full disk", check_full_disk, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
