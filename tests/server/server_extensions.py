"""The commands beyond RFC 959 against the installed server, with real
clients: curl resumes a download and an upload (-C -), ftplib reads FEAT and
MLSD and restarts both ways, lftp lists, gets, puts and mirrors (it uses
MLSD, EPSV and REST once FEAT announces them), EPSV ALL shuts the other
data-connection commands, EPRT passes PORT's checks. The log holds their
records, and the failure rules see the new command words as they see the
others. With TLS on, FEAT adds the TLS commands, MLSD and restarts run under
PROT P (curl --ssl-reqd -C -, FTP_TLS), and MLSD needs PROT P where data
must be protected."""

import ftplib
import io
import os
import shutil
import socket
import subprocess

import serverharness as h

PASSWORD = "ext-pw"
BIG = os.urandom(300000)
HEAD = 100000
FEATURES = [" EPRT", " EPSV", " MDTM", " MFMT", " MLST type*;size*;modify*;perm*;", " REST STREAM",
            " SIZE", " UTF8"]
SYNTAX = "501 Syntax error in parameters or arguments."
UNSUPPORTED = "522 Network protocol not supported, use (1)"
EPSV_ONLY = "503 Only EPSV is accepted after EPSV ALL."


def home(tree, *parts):
    return os.path.join(tree.root, "alice", *parts)


def curl(options, *arguments):
    command = [options.curl, "--silent", "--show-error", "--max-time", "60", "--connect-timeout",
               "20", "--user", "alice:" + PASSWORD] + list(arguments)
    return subprocess.run(command, capture_output=True, timeout=120)


def url(tree, name):
    return "ftp://127.0.0.1:%d/%s" % (tree.port, name)


CLEAR_MODES = [("passive", []), ("active", ["--ftp-port", "127.0.0.1"])]
# Passive only: curl does not begin TLS on a data connection it accepted.
TLS_MODES = [("TLS", ["--ssl-reqd", "-k"])]


def check_curl(results, options, tree, work, modes):
    if not options.curl or not os.path.exists(options.curl):
        results.check("curl is installed (scripts/deps installs it)", False)
        return
    for mode, extra in modes:
        # A download broken after HEAD bytes, resumed: curl asks for the rest
        # with REST and appends it.
        local = os.path.join(work, "down-%s.bin" % mode)
        h.write_file(local, BIG[:HEAD])
        done = curl(options, *extra, "-v", "-C", "-", "-o", local, url(tree, "big.bin"))
        results.equal("curl %s: resumed download" % mode, done.returncode, 0)
        results.check("curl %s: asked for the rest" % mode, b"REST %d" % HEAD in done.stderr,
                      done.stderr[-2000:])
        results.check("curl %s: the file is whole" % mode, h.read_file(local) == BIG)
        # An upload broken after HEAD bytes, resumed: curl asks SIZE and
        # sends the rest.
        remote = "up-%s.bin" % mode
        h.write_file(home(tree, remote), BIG[:HEAD])
        source = os.path.join(work, "source.bin")
        h.write_file(source, BIG)
        done = curl(options, *extra, "-C", "-", "-T", source, url(tree, remote))
        results.equal("curl %s: resumed upload" % mode, (done.returncode, done.stderr), (0, b""))
        results.check("curl %s: the upload is whole" % mode,
                      h.read_file(home(tree, remote)) == BIG)


def check_ftplib(results, tree):
    ftp = h.connect(tree.port)
    try:
        # Before the login too: a client decides how to log in by it.
        lines = ftp.sendcmd("FEAT").split("\n")
        results.equal("FEAT lines", lines, ["211-Extensions supported:"] + FEATURES + ["211 End"])
        ftp.login("alice", PASSWORD)
        entries = dict(ftp.mlsd(facts=["type", "size", "modify", "perm"]))
        results.equal("MLSD: a file's facts", entries.get("five.txt"),
                      {"type": "file", "size": "5", "modify": "20240305090703", "perm": "adfrw"})
        results.equal("MLSD: a folder's type and rights",
                      {k: entries.get("docs", {}).get(k) for k in ("type", "perm")},
                      {"type": "dir", "perm": "cdeflm"})
        results.equal("MLSD: the listed folder", entries.get(".", {}).get("type"), "cdir")
        results.check("MLSD: nothing above the home", ".." not in entries, sorted(entries))
        results.equal("MLST", ftp.sendcmd("MLST five.txt").split("\n"),
                      ["250-Listing five.txt",
                       " type=file;size=5;modify=20240305090703;perm=adfrw; five.txt", "250 End"])
        # A trailing separator names the folder, as POSIX's paths do; a
        # file of that name is not one.
        listed = ftp.sendcmd("MLST docs/").split("\n")
        results.check("MLST of a folder with a trailing separator",
                      listed[0] == "250-Listing docs/" and "type=dir;" in listed[1] and listed[-1] == "250 End",
                      listed)
        try:
            outcome = ftp.sendcmd("MLST five.txt/")
        except ftplib.error_perm as error:
            outcome = h.error_code(error)
        results.equal("MLST of a file with a trailing separator", outcome, "550")
        # Restarts both ways.
        chunks = []
        ftp.retrbinary("RETR big.bin", chunks.append, rest=HEAD)
        results.check("ftplib: download from an offset", b"".join(chunks) == BIG[HEAD:])
        h.write_file(home(tree, "rest.bin"), BIG[:HEAD] + b"stale tail")
        ftp.storbinary("STOR rest.bin", io.BytesIO(BIG[HEAD:]), rest=HEAD)
        results.check("ftplib: upload from an offset keeps the bytes before it",
                      h.read_file(home(tree, "rest.bin")) == BIG)
        # Past the end: refused before any data moves.
        chunks = []
        try:
            ftp.retrbinary("RETR big.bin", chunks.append, rest=len(BIG) + 1)
            outcome = "226"
        except ftplib.error_perm as error:
            outcome = h.error_code(error)
        results.equal("RETR past the end", (outcome, chunks), ("554", []))
        # However far past it: the marker, not the disk, is refused (RFC
        # 3659's 554), whatever position the file system could hold.
        try:
            ftp.retrbinary("RETR big.bin", chunks.append, rest=2 ** 63 - 1)
            outcome = "226"
        except ftplib.error_perm as error:
            outcome = h.error_code(error)
        results.equal("RETR at the largest marker", (outcome, chunks), ("554", []))
        ftp.quit()
    finally:
        ftp.close()


def lftp(options, tree, work, commands, epsv):
    settings = ["set net:max-retries 1", "set net:timeout 20", "set cmd:fail-exit yes",
                "set ftp:prefer-epsv %s" % ("yes" if epsv else "no"), "set xfer:clobber on"]
    script = "; ".join(settings + commands + ["bye"])
    return subprocess.run([options.lftp, "-u", "alice,%s" % PASSWORD, "-p", str(tree.port), "-e",
                           script, "127.0.0.1"], cwd=work, capture_output=True, timeout=180)


def check_lftp(results, options, tree, work):
    if not options.lftp:
        results.check("lftp is installed (scripts/deps installs it)", False)
        return
    source = os.path.join(work, "tree")
    os.makedirs(os.path.join(source, "deep", "er"), exist_ok=True)
    files = {"one.bin": os.urandom(70000), os.path.join("deep", "two.txt"): b"two\n",
             os.path.join("deep", "er", "three.bin"): os.urandom(5)}
    for name, data in files.items():
        h.write_file(os.path.join(source, name), data)
    for epsv in (False, True):
        mode = "EPSV" if epsv else "PASV"
        up = "mirrored-%s" % mode
        back = os.path.join(work, "back-%s" % mode)
        h.write_file(os.path.join(work, "put.bin"), BIG)
        h.write_file(os.path.join(work, "part.bin"), BIG[:HEAD])
        h.write_file(home(tree, "resumed-%s.bin" % mode), BIG[:HEAD])
        done = lftp(options, tree, work, [
            "put put.bin -o put-%s.bin" % mode,
            "put -c put.bin -o resumed-%s.bin" % mode,
            "cls -1 > listing-%s.txt" % mode,
            "get -c big.bin -o part.bin",
            "mirror -R tree " + up,
            "mirror %s %s" % (up, back),
        ], epsv)
        results.equal("lftp %s: the session" % mode, (done.returncode, done.stderr), (0, b""))
        results.check("lftp %s: put" % mode, h.read_file(home(tree, "put-%s.bin" % mode)) == BIG)
        listing = h.read_file(os.path.join(work, "listing-%s.txt" % mode)).split()
        results.check("lftp %s: cls names the files" % mode,
                      b"big.bin" in listing and b"five.txt" in listing, listing)
        results.check("lftp %s: put -c resumed" % mode,
                      h.read_file(home(tree, "resumed-%s.bin" % mode)) == BIG)
        results.check("lftp %s: get -c resumed" % mode,
                      h.read_file(os.path.join(work, "part.bin")) == BIG)
        for name, data in files.items():
            results.check("lftp %s: mirror -R stored %s" % (mode, name),
                          h.read_file(home(tree, up, name)) == data)
            results.check("lftp %s: mirror fetched %s" % (mode, name),
                          h.read_file(os.path.join(back, name)) == data)


def high_listener():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((h.HOST, 0))
    sock.listen(4)
    return sock


def check_extended(results, tree):
    raw = h.Raw(tree.port)
    listener = high_listener()
    try:
        raw.reply()
        raw.command("USER alice")
        results.equal("login", raw.command("PASS " + PASSWORD)[0], "230")
        raw.command("TYPE I")
        port = listener.getsockname()[1]
        results.equal("EPRT to the client's high port",
                      raw.command("EPRT |1|127.0.0.1|%d|" % port)[1], ["200 Command okay.\r"])
        refusals = [("|1|127.0.0.1|%d|" % p, SYNTAX) for p in (1, 21, 25, 1023)]
        refusals += [("|1|127.0.0.2|%d|" % port, SYNTAX), ("|1|10.1.2.3|%d|" % port, SYNTAX),
                     ("|1|127.0.0.1|65536|", SYNTAX), ("|1|127.0.0.1|", SYNTAX),
                     ("|2|::1|%d|" % port, UNSUPPORTED), ("", SYNTAX)]
        for argument, expected in refusals:
            results.equal("EPRT %s" % argument, raw.command("EPRT " + argument)[1], [expected + "\r"])
        # The refusals left the good address in force.
        raw.send("RETR five.txt")
        results.equal("RETR over EPRT: 150", raw.reply()[0], "150")
        listener.settimeout(h.IO_TIMEOUT)
        data, _ = listener.accept()
        data.settimeout(h.IO_TIMEOUT)
        results.equal("RETR over EPRT: the bytes", h.read_to_end(data), b"12345")
        data.close()
        results.equal("RETR over EPRT: 226", raw.reply()[0], "226")

        results.equal("EPSV 2", raw.command("EPSV 2")[1], [UNSUPPORTED + "\r"])
        results.equal("EPSV ALL", raw.command("EPSV ALL")[0], "200")
        for line in ("PASV", "PORT 127,0,0,1,%d,%d" % (port // 256, port % 256),
                     "EPRT |1|127.0.0.1|%d|" % port):
            results.equal("%s after EPSV ALL" % line.split()[0], raw.command(line)[1],
                          [EPSV_ONLY + "\r"])
        code, lines = raw.command("EPSV")
        results.equal("EPSV after EPSV ALL", code, "229")
        data_port = int(lines[-1].split("|||")[1].split("|")[0])
        data = socket.create_connection((h.HOST, data_port), timeout=h.IO_TIMEOUT)
        raw.send("NLST five.txt")
        results.equal("NLST over EPSV: 150", raw.reply()[0], "150")
        results.equal("NLST over EPSV: the name", h.read_to_end(data), b"five.txt\r\n")
        data.close()
        results.equal("NLST over EPSV: 226", raw.reply()[0], "226")

        # The failure rules: RETR after REST is still a download, MLSD and
        # REST are reached by their own words.
        results.equal("REST before a blocked RETR", raw.command("REST 1")[0], "350")
        results.equal("blocked RETR after REST", raw.command("RETR blocked.bin")[1],
                      ["550 Blocked by rule.\r"])
        results.equal("MLSD refused by its rule", raw.command("MLSD refused")[1],
                      ["502 Not here.\r"])
        raw.command("QUIT")
    finally:
        raw.close()
        listener.close()


def check_log(results, tree):
    records = tree.log_records()
    restarts = [r for r in records if r.code == 2000024]
    results.check("restarts logged by processRestart",
                  restarts and all(r.method == "ThreadOrvaFtpServer::processRestart"
                                   for r in restarts), restarts)
    results.check("curl's resumed download logged with its offset",
                  any("メソッド=[RETR]" in r.message and "パス=[big.bin]" in r.message and
                      "開始位置=[%d]" % HEAD in r.message for r in restarts), restarts)
    results.check("ftplib's resumed upload logged with its offset",
                  any("メソッド=[STOR]" in r.message and "パス=[rest.bin]" in r.message
                      for r in restarts), restarts)
    active = [r for r in records if r.code == 2000008 and r.method.endswith("responseEprt")]
    results.check("EPRT logged as an active mode set", active, active)
    results.check("refused EPRTs set no active mode",
                  not any(":%d]" % p in r.message for r in active for p in (1, 21, 25, 1023, 65536)),
                  active)
    results.check("EPSV logged as a passive mode set",
                  any(r.code == 2000009 and r.method.endswith("responseEpsv") for r in records))
    results.check("EPSV ALL logged", any(r.code == 2000025 for r in records))
    received = [r.message for r in records if r.code == 1000004]
    for word in ("FEAT", "MLSD", "MLST", "REST", "EPSV", "EPRT"):
        results.check("%s logged as received" % word, any(" %s" % word in m for m in received))
    applied = [r for r in records if r.code == 2000020]
    results.equal("rules applied", len(applied), 2)


def check_tls(results, options, tree, work):
    """Inside TLS the extensions work as in clear text, the data connections
    under TLS (where sendfile cannot be used)."""
    ftp = h.connect_tls(tree.port)
    try:
        lines = ftp.sendcmd("FEAT").split("\n")
        results.equal("FEAT with TLS offered", lines,
                      ["211-Extensions supported:"] + FEATURES + [" AUTH TLS", " PBSZ", " PROT",
                                                                 "211 End"])
        ftp.login("alice", PASSWORD)
        ftp.voidcmd("PBSZ 0")
        ftp.prot_c()
        results.equal("MLSD under PROT C where data needs TLS", h.reply_code(ftp, "MLSD"), "521")
        ftp.prot_p()
        entries = dict(ftp.mlsd(facts=["type", "size"]))
        results.equal("MLSD under PROT P", entries.get("big.bin"), {"type": "file",
                                                                    "size": str(len(BIG))})
        for offset in (0, HEAD, len(BIG)):
            chunks = []
            ftp.retrbinary("RETR big.bin", chunks.append, rest=offset)
            results.check("FTP_TLS: download from %d" % offset, b"".join(chunks) == BIG[offset:])
        h.write_file(home(tree, "tls-rest.bin"), BIG[:HEAD] + b"stale tail")
        ftp.storbinary("STOR tls-rest.bin", io.BytesIO(BIG[HEAD:]), rest=HEAD)
        results.check("FTP_TLS: upload from an offset",
                      h.read_file(home(tree, "tls-rest.bin")) == BIG)
        ftp.quit()
    finally:
        ftp.close()
    check_curl(results, options, tree, work, TLS_MODES)


def check_tls_server(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")],
                  tls={"requireLogin": "TRUE", "requireData": "TRUE"})
    try:
        os.makedirs(home(tree))
        h.write_file(home(tree, "big.bin"), BIG)
        work = os.path.join(tree.base, "work")
        os.makedirs(work)
        tree.start()
        results.run("TLS", check_tls, results, options, tree, work)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def main():
    options = h.parse_arguments()
    options.lftp = shutil.which("lftp") or ""
    results = h.Results("server_extensions")
    rules = [h.Rule("blocked download", 2, code=550, message="Blocked by rule.",
                    option="blocked.bin"),
             h.Rule("no machine listing here", 7, code=502, message="Not here.", method="MLSD",
                    option="refused")]
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")], rules=rules)
    try:
        os.makedirs(home(tree, "docs"))
        os.chmod(home(tree), 0o755)
        h.write_file(home(tree, "blocked.bin"), b"blocked")
        h.write_file(home(tree, "big.bin"), BIG)
        h.write_file(home(tree, "five.txt"), b"12345")
        os.chmod(home(tree, "five.txt"), 0o644)
        os.utime(home(tree, "five.txt"), (1709629623, 1709629623))  # 2024-03-05 09:07:03 UTC
        work = os.path.join(tree.base, "work")
        os.makedirs(work)
        tree.start()
        results.run("curl", check_curl, results, options, tree, work, CLEAR_MODES)
        results.run("ftplib", check_ftplib, results, tree)
        results.run("lftp", check_lftp, results, options, tree, work)
        results.run("extended", check_extended, results, tree)
        h.check_stopped(results, tree)
        results.run("log", check_log, results, tree)
    finally:
        tree.cleanup()
    results.run("TLS server", check_tls_server, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
