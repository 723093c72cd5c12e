"""Transfers through the server core: ftplib in passive and active mode,
curl as a second client, the file commands that leave records, and the
records of it all in the log."""

import io
import os
import random
import socket
import subprocess

import serverharness as h

PASSWORD = "tr4nsfer-pw"


def payload(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


def check_ftplib(results, tree, passive):
    mode = "passive" if passive else "active"
    home = os.path.join(tree.root, "alice")
    ftp = h.login(tree.port, "alice", PASSWORD, passive=passive)
    data = payload(300000, 1 if passive else 2)
    name = "up-%s.bin" % mode
    results.equal("%s STOR" % mode, h.store(ftp, name, data)[:3], "226")
    results.equal("%s stored bytes" % mode, h.read_file(os.path.join(home, name)), data)
    results.equal("%s RETR" % mode, h.retrieve(ftp, name), data)
    tail = payload(1000, 3)
    results.equal("%s APPE" % mode,
                  ftp.storbinary("APPE " + name, io.BytesIO(tail))[:3], "226")
    results.equal("%s appended" % mode, h.read_file(os.path.join(home, name)), data + tail)
    results.check("%s listing" % mode, name in ftp.nlst())
    # ASCII type: LF goes out as CR LF.
    ftp.sendcmd("TYPE A")
    lines = []
    ftp.retrlines("RETR text.txt", lines.append)
    results.equal("%s ASCII RETR" % mode, lines, ["one", "two"])
    ftp.quit()


def check_file_commands(results, tree):
    home = os.path.join(tree.root, "alice")
    ftp = h.login(tree.port, "alice", PASSWORD)
    results.equal("MKD", ftp.sendcmd("MKD made")[:3], "257")
    results.equal("XMKD", ftp.sendcmd("XMKD made2")[:3], "257")
    h.store(ftp, "made/doomed.txt", b"doomed")
    results.equal("DELE", ftp.sendcmd("DELE made/doomed.txt")[:3], "250")
    results.equal("RMD", ftp.sendcmd("RMD made")[:3], "250")
    results.equal("XRMD", ftp.sendcmd("XRMD made2")[:3], "250")
    h.store(ftp, "old.txt", b"renamed")
    results.equal("RNFR", ftp.sendcmd("RNFR old.txt")[:3], "350")
    results.equal("RNTO", ftp.sendcmd("RNTO new.txt")[:3], "250")
    results.equal("renamed on disk", h.read_file(os.path.join(home, "new.txt")), b"renamed")
    results.check("made/ and made2/ gone", not os.path.exists(os.path.join(home, "made"))
                  and not os.path.exists(os.path.join(home, "made2")))
    results.equal("unknown command", h.reply_code(ftp, "FROB x"), "500")
    ftp.quit()


def curl(options, *arguments):
    done = subprocess.run([options.curl, "--silent", "--show-error", "--max-time", "60"]
                          + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=h.PROCESS_TIMEOUT)
    return done.returncode, done.stdout, done.stderr


def check_curl(results, tree, options):
    if not options.curl:
        print("note: curl not found; its transfers not tried")
        return
    home = os.path.join(tree.root, "alice")
    base = "ftp://127.0.0.1:%d" % tree.port
    user = "alice:" + PASSWORD
    data = payload(200000, 4)
    source = os.path.join(tree.base, "curl-up.bin")
    h.write_file(source, data)
    for mode, extra in (("passive", []), ("active", ["--ftp-port", "127.0.0.1"])):
        name = "curl-%s.bin" % mode
        code, _, error = curl(options, "--user", user, *extra, "-T", source, base + "/" + name)
        results.equal("curl %s upload" % mode, (code, error), (0, b""))
        results.equal("curl %s uploaded bytes" % mode,
                      h.read_file(os.path.join(home, name)) if code == 0 else None, data)
        code, out, error = curl(options, "--user", user, *extra, base + "/" + name)
        results.equal("curl %s download" % mode, (code, error), (0, b""))
        results.equal("curl %s downloaded bytes" % mode, out, data)
    code, out, error = curl(options, "--user", user, "--list-only", base + "/")
    results.check("curl listing", code == 0 and b"curl-passive.bin" in out, (code, out, error))
    code, out, error = curl(options, "--user", "alice:wrong", base + "/curl-passive.bin")
    results.equal("curl with a wrong password (67: login denied)", code, 67)
    code, out, error = curl(options, base + "/readme.txt")
    results.equal("curl anonymous download", (code, out), (0, b"public\n"))
    code, out, error = curl(options, "--path-as-is", "--user", user,
                             base + "/../pub/readme.txt")
    results.check("curl cannot climb out of the home", code != 0 or out != b"public\n",
                  (code, out, error))


def open_passive(raw):
    code, lines = raw.command("PASV")
    text = lines[-1]
    numbers = text[text.index("(") + 1:text.index(")")].split(",")
    return socket.create_connection((".".join(numbers[:4]),
                                     int(numbers[4]) * 256 + int(numbers[5])),
                                    timeout=h.IO_TIMEOUT)


def check_data_timeout(results, tree):
    """A download the client stops reading is cut after the settings' data
    time-out (seconds x 1000 reach the session)."""
    raw = h.Raw(tree.port, timeout=h.DATA_TIMEOUT + h.IO_TIMEOUT)
    raw.reply()
    raw.command("USER alice")
    results.equal("stalling client logs in", raw.command("PASS " + PASSWORD)[0], "230")
    raw.command("TYPE I")
    data = open_passive(raw)
    results.equal("large RETR starts", raw.command("RETR big.bin")[0], "150")
    results.check("data flows", len(data.recv(65536)) > 0)
    results.equal("the stalled download is cut with 426", raw.reply()[1],
                  ["426 Connection closed; transfer aborted.\r"])
    data.close()
    results.equal("the session goes on", raw.command("NOOP")[0], "200")
    raw.command("QUIT")
    raw.close()


def check_stop_with_sessions(results, tree):
    """SIGTERM while one client idles and another stalls a large download:
    the server forces both off, stops and shuts down in bounded time."""
    idle = h.login(tree.port, "alice", PASSWORD)
    stalled = h.Raw(tree.port)
    stalled.reply()
    stalled.command("USER alice")
    results.equal("stalled client logs in", stalled.command("PASS " + PASSWORD)[0], "230")
    stalled.command("TYPE I")
    code, lines = stalled.command("PASV")
    text = lines[-1]
    numbers = text[text.index("(") + 1:text.index(")")].split(",")
    data = socket.create_connection((".".join(numbers[:4]),
                                       int(numbers[4]) * 256 + int(numbers[5])),
                                      timeout=h.IO_TIMEOUT)
    results.equal("large RETR starts", stalled.command("RETR big.bin")[0], "150")
    # Some data arrives, then the client stops reading.
    results.check("data flows", len(data.recv(65536)) > 0)
    results.equal("SIGTERM stops the server cleanly (exit code; None: killed)",
                  tree.stop(by_signal=True), 0)
    results.check("the idle client was disconnected", closed(idle.sock))
    results.check("the stalled client was disconnected", stalled.closed_within(h.IO_TIMEOUT))
    results.check("the stop by a signal is recorded (C2000019)",
                  2000019 in [r.code for r in tree.log_records()])
    data.close()
    stalled.close()
    idle.close()


def closed(sock):
    """True when the peer has closed the connection (within the I/O bound)."""
    sock.settimeout(h.IO_TIMEOUT)
    try:
        while sock.recv(4096):
            pass
        return True
    except OSError as error:
        return not isinstance(error, socket.timeout)


def check_log(results, tree):
    records = tree.log_records()
    codes = [r.code for r in records]
    expected = {
        2000008: "PORT", 2000009: "PASV", 2000010: "TYPE", 2000011: "MKD", 2000012: "DELE",
        2000013: "STOR", 2000014: "RETR", 2000015: "RMD", 2000016: "RNTO", 2000017: "APPE",
        2000007: "unknown command", 2000006: "QUIT",
    }
    for code, what in expected.items():
        results.check("log has C%07d (%s)" % (code, what), code in codes)
    results.equal("XMKD writes two 2000011 records",
                  sum(1 for r in records if r.code == 2000011 and "made2" in r.message), 2)
    results.equal("XRMD writes two 2000015 records",
                  sum(1 for r in records if r.code == 2000015 and "made2" in r.message), 2)
    renamed = [r.message for r in records if r.code == 2000016]
    results.check("RNTO names source and target",
                  any("old.txt" in m and "new.txt" in m for m in renamed), renamed)
    ports = [r.message for r in records if r.code == 2000008]
    results.check("PORT names the client's data address",
                  ports and all("127.0.0.1:" in m for m in ports), ports)
    # RETR: command, 150, 226, then its record with the path as sent.
    retr = [i for i, r in enumerate(records)
            if r.code == 1000004 and r.message.endswith("RETR up-passive.bin")]
    results.check("RETR up-passive.bin received", len(retr) == 1, len(retr))
    if retr:
        # The transfer's own record (direction, bytes, seconds) before the command's.
        following = records[retr[0]:retr[0] + 5]
        results.equal("RETR's records in order", [r.code for r in following],
                      [1000004, 1000005, 1000005, 2000100, 2000014])
        results.check("RETR's record names the path", "up-passive.bin" in following[-1].message)
    unknown = [r for r in records if r.code == 2000007]
    results.check("the unknown command's record precedes its reply",
                  any(records[records.index(r) + 1].code == 1000005
                      and " 500 " in records[records.index(r) + 1].message
                      for r in unknown if "FROB" in r.message))
    results.check("the data time-out is logged (3000004) with the settings' time",
                  any(r.code == 3000004 and "big.bin" in r.message
                      and "[%d]" % (h.DATA_TIMEOUT * 1000) in r.message for r in records),
                  [r for r in records if r.code == 3000004])
    cut = [i for i, r in enumerate(records) if r.code == 3000004 and "big.bin" in r.message]
    results.check("the cut download is then logged as failed (3000006), never as downloaded",
                  cut and any(r.code == 3000006 and "RETR" in r.message and "big.bin" in r.message
                              for r in records[cut[0]:])
                  and not any(r.code == 2000014 and "big.bin" in r.message for r in records),
                  [r for r in records if r.code in (3000006, 2000014)])
    h.check_no_password(results, tree, [PASSWORD])


def main():
    options = h.parse_arguments()
    results = h.Results("server_transfers")
    accounts = [h.Account("alice", PASSWORD, "/alice", ""),
                h.Account("anonymous", "", "/pub", "")]
    # The settings' root written with a trailing separator.
    tree = h.Tree(options, accounts, user_number=10, root_suffix="\\")
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        os.makedirs(os.path.join(tree.root, "pub"))
        h.write_file(os.path.join(tree.root, "alice", "text.txt"), b"one\ntwo\n")
        with open(os.path.join(tree.root, "alice", "big.bin"), "wb") as f:
            f.truncate(64 * 1024 * 1024)
        h.write_file(os.path.join(tree.root, "pub", "readme.txt"), b"public\n")
        tree.start()
        results.run("passive ftplib", check_ftplib, results, tree, True)
        results.run("active ftplib", check_ftplib, results, tree, False)
        results.run("file commands", check_file_commands, results, tree)
        results.run("curl", check_curl, results, tree, options)
        results.run("data time-out", check_data_timeout, results, tree)
        results.run("stop with sessions", check_stop_with_sessions, results, tree)
        h.check_rewritten(results, tree)
        results.run("log", check_log, results, tree)
        results.equal("config.xml reloads equal after SIGTERM", h.config_values(tree.config_path),
                      tree.written_config)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
