"""IPv6 beside IPv4 through the server core: Python's ftplib over ::1 moves
files with EPSV and EPRT (as it does by itself on an IPv6 connection),
curl lists over [::1], PASV and PORT are refused there, an IPv4 client on
the same port is served and logged as before, and the log and a failure
rule name the IPv6 peer as ::1."""

import ftplib
import io
import os
import socket
import subprocess

import serverharness as h

PASSWORD = "v6-pw"
RULE_TEXT = "No downloads over IPv6 loopback."


def records(tree, code):
    return [r.message for r in tree.log_records() if r.code == code]


def connect6(port):
    ftp = ftplib.FTP(encoding="cp932")
    ftp.connect("::1", port, timeout=h.IO_TIMEOUT)
    return ftp


def error_code(call, *arguments):
    try:
        call(*arguments)
    except ftplib.all_errors as error:
        return str(error)[:3]
    return None


def check_ipv6_transfers(results, tree):
    home = os.path.join(tree.root, "alice")
    h.write_file(os.path.join(home, "hello.txt"), b"hello over IPv6\n")
    ftp = connect6(tree.port)
    ftp.login("alice", PASSWORD)
    # Passive: ftplib asks EPSV on an IPv6 connection.
    ftp.storbinary("STOR up6.bin", io.BytesIO(b"six" * 1000))
    results.equal("STOR over EPSV lands", h.read_file(os.path.join(home, "up6.bin")), b"six" * 1000)
    results.check("NLST over EPSV lists it", "up6.bin" in ftp.nlst())
    epsv = ftp.sendcmd("EPSV")
    results.check("EPSV answers 229 (|||port|)", epsv.startswith("229 ") and "(|||" in epsv, epsv)
    # The listener offered is used by the next transfer.
    data = socket.create_connection(("::1", int(epsv.split("|||")[1].split("|")[0])), timeout=h.IO_TIMEOUT)
    ftp.putcmd("NLST hello.txt")
    results.check("the offered listener's 150", ftp.getresp().startswith("150"))
    listing = b""
    while True:
        chunk = data.recv(4096)
        if not chunk:
            break
        listing += chunk
    data.close()
    results.equal("the listener's NLST", listing, b"hello.txt\r\n")
    results.check("226 after it", ftp.voidresp().startswith("226"))
    # Active: ftplib sends EPRT |2|::1|port| on an IPv6 connection.
    ftp.set_pasv(False)
    chunks = []
    ftp.retrbinary("RETR hello.txt", chunks.append)
    results.equal("RETR over EPRT", b"".join(chunks), b"hello over IPv6\n")
    results.equal("PASV is refused on IPv6 (RFC 2428)", error_code(ftp.sendcmd, "PASV"), "425")
    results.equal("PORT is refused on IPv6", error_code(ftp.sendcmd, "PORT 127,0,0,1,15,160"), "501")
    results.equal("EPSV 1 names the family served", error_code(ftp.sendcmd, "EPSV 1"), "522")
    results.equal("EPRT to another host is refused", error_code(ftp.sendcmd, "EPRT |2|::2|4000|"), "501")
    ftp.quit()
    accepted = records(tree, 2000004)
    results.check("the log shows the IPv6 peer as ::1", any("[::1:" in m for m in accepted), accepted[-3:])
    commands = [m for m in records(tree, 1000004) if "[::1:" in m]
    results.check("its commands are logged with ::1", any("EPSV" in m for m in commands), commands[-3:])


def check_ipv4_unchanged(results, tree):
    ftp = h.login(tree.port, "alice", PASSWORD)
    results.check("an IPv4 client's PASV names 127.0.0.1", "(127,0,0,1," in ftp.sendcmd("PASV"))
    chunks = []
    ftp.retrbinary("RETR hello.txt", chunks.append)
    results.equal("an IPv4 client downloads as before", b"".join(chunks), b"hello over IPv6\n")
    ftp.set_pasv(False)
    chunks = []
    ftp.retrbinary("RETR hello.txt", chunks.append)
    results.equal("and over PORT", b"".join(chunks), b"hello over IPv6\n")
    ftp.quit()
    accepted = records(tree, 2000004)
    results.check("the log shows it as 127.0.0.1, never ::ffff:",
                  any("[127.0.0.1:" in m for m in accepted) and not any("::ffff:" in m for m in accepted),
                  accepted[-3:])


def check_rule_for_ipv6(results, tree):
    # The rule writes ::1 in a long form; the session shows it as ::1.
    ftp = connect6(tree.port)
    ftp.login("alice", PASSWORD)
    try:
        ftp.retrbinary("RETR blocked.txt", lambda chunk: None)
        answer = None
    except ftplib.error_perm as error:
        answer = str(error)
    results.equal("a rule for 0:0:0:0:0:0:0:1 answers the IPv6 client", answer, "550 " + RULE_TEXT)
    ftp.quit()
    ipv4 = h.login(tree.port, "alice", PASSWORD)
    chunks = []
    ipv4.retrbinary("RETR blocked.txt", chunks.append)
    results.equal("the IPv4 client is not matched", b"".join(chunks), b"blocked\n")
    ipv4.quit()
    applied = records(tree, 2000020)
    results.check("the rule's record names [::1:port]", any("[::1:" in m for m in applied), applied)


def check_curl(results, tree, options):
    if not options.curl:
        print("note: curl not found; its listing over IPv6 not tried")
        return
    done = subprocess.run([options.curl, "--silent", "--show-error", "--max-time", "60", "-g",
                             "--user", "alice:" + PASSWORD, "ftp://[::1]:%d/" % tree.port],
                            capture_output=True, timeout=h.PROCESS_TIMEOUT)
    results.check("curl lists over [::1]", done.returncode == 0 and b"hello.txt" in done.stdout,
                  (done.returncode, done.stderr))


def run_server(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")],
                  rules=[h.Rule("IPv6 downloads", 2, 550, RULE_TEXT, option="blocked.txt",
                                address="0:0:0:0:0:0:0:1")])
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_file(os.path.join(tree.root, "alice", "blocked.txt"), b"blocked\n")
        tree.start()
        results.run("IPv6 transfers", check_ipv6_transfers, results, tree)
        results.run("IPv4 unchanged", check_ipv4_unchanged, results, tree)
        results.run("failure rule for IPv6", check_rule_for_ipv6, results, tree)
        results.run("curl over IPv6", check_curl, results, tree, options)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def has_ipv6_loopback():
    """Hosts with IPv6 turned off (some containers) have no ::1."""
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


def main():
    options = h.parse_arguments()
    if not has_ipv6_loopback():
        print("server_ipv6: skipped, no IPv6 loopback on this host", flush=True)
        return 77
    results = h.Results("server_ipv6")
    run_server(results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
