"""A password in every form that real clients and scripts send the PASS
line in: the login result is what the parser makes of the form, and no
record of the log file holds the password, in any case.

The parser takes a command line as "command blank argument CR LF": a line
ended by a bare LF, or with a tab for the blank, or a CR inside, is no PASS
command and is answered 500 (as USER and every other command are).

With TLS required, a client whose USER in clear is refused never gets a
331, yet may send its password in whatever form: a PASS line behind a BOM,
Telnet's IP and DM or a terminal escape sequence, a misspelt command, the
bare password. None of them reaches the log, in clear or inside TLS; a
name no account has shows by its first two characters; and no record
holds a control byte raw (an ESC, a CR, a C1 control of a UTF-8 line)."""

import os
import ssl
import time

import serverharness as h

SECRET = "Zq7-Secret-pw"
FILLER = "y"


def forms():
    """(name, the bytes sent after USER alice, the reply code expected)."""
    secret = SECRET.encode()
    long_argument = secret + FILLER.encode() * (8000 - len(secret))
    return [
        ("CR LF", [b"PASS " + secret + b"\r\n"], "230"),
        ("bare LF", [b"PASS " + secret + b"\n"], "500"),
        ("tab separator", [b"PASS\t" + secret + b"\r\n"], "500"),
        ("leading blank", [b" PASS " + secret + b"\r\n"], "500"),
        ("lower case", [b"pass " + secret + b"\r\n"], "230"),
        ("CR inside", [b"PASS " + secret + b"\rx\r\n"], "500"),
        ("8,000-byte argument", [b"PASS " + long_argument + b"\r\n"], "530"),
        ("PASS alone", [b"PASS\r\n"], "530"),
        ("split across two packets", [b"PASS " + secret[:5], secret[5:] + b"\r\n"], "230"),
    ]


def try_form(results, tree, name, pieces, expected):
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        results.equal("%s: USER" % name, raw.command("USER alice")[0], "331")
        for number, piece in enumerate(pieces):
            if number > 0:
                time.sleep(0.2)  # the first piece is read on its own
            raw.sock.sendall(piece)
        results.equal("%s: login result" % name, raw.reply()[0], expected)
        # The session goes on and answers in order.
        results.equal("%s: next command answered" % name, raw.command("SYST")[0], "215")
        raw.command("QUIT")
    finally:
        raw.close()


def check_log(results, tree):
    text = tree.log_text().decode("cp932", errors="replace").upper()
    results.check("no record holds the password, in any case", SECRET.upper() not in text)
    results.check("nor the long argument's filler", FILLER.upper() * 100 not in text)
    records = tree.log_records()
    lines = [r.message for r in records if r.code in (1000004, 2000007)]
    results.check("the PASS lines show as PASS ****",
                  sum(1 for m in lines if "PASS ****" in m.upper()) >= 8, lines)
    # Every form left its raw-line record.
    passes = [r for r in records if r.code == 1000004 and "PASS" in r.message.upper()]
    results.equal("one raw-line record per PASS line", len(passes), len(forms()))


def refused_forms():
    """(name, the line sent after a refused USER in clear)."""
    secret = SECRET.encode()
    return [
        ("a BOM first", b"\xEF\xBB\xBFPASS " + secret),
        ("Telnet's IP and DM first", b"\xFF\xF4\xFF\xF2PASS " + secret),
        ("an escape sequence first", b"\x1B[0mPASS " + secret),
        ("a C1 control sequence introducer first", b"\xC2\x9B0mPASS " + secret),
        ("XPASS", b"XPASS " + secret),
        ("PAS", b"PAS " + secret),
        ("the bare password", secret),
    ]


def check_refused_user(results, options):
    """A server that requires TLS for logins: the forms after a USER refused
    in clear, then inside TLS a misspelt PASS after the 331, a name that is
    no account's, and lines holding control bytes."""
    tree = h.Tree(options, [h.Account("alice", SECRET, "/alice", "")], tls={"requireLogin": "TRUE"})
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        raw = h.Raw(tree.port)
        try:
            raw.reply()
            # Before any USER line a line shows as sent, its control bytes
            # escaped.
            raw.sock.sendall(b"NOOP \x1B[31mred\x1B[m\x7F\r\n")
            raw.reply()
            raw.sock.sendall("NOOP a\u0085b".encode("utf-8") + b"\r\n")
            raw.reply()
            results.equal("USER in clear is refused", raw.command("USER alice")[0], "530")
            for name, line in refused_forms():
                raw.sock.sendall(line + b"\r\n")
                results.check("%s: answered" % name, raw.reply()[0] in ("500", "530"))
            results.equal("AUTH TLS", raw.command("AUTH TLS")[0], "234")
            raw.sock = h.tls_context().wrap_socket(raw.sock, server_hostname=h.HOST)
            results.equal("inside TLS, USER", raw.command("USER alice")[0], "331")
            results.equal("a misspelt PASS", raw.command("PAS " + SECRET)[0], "500")
            results.equal("the real one", raw.command("PASS " + SECRET)[0], "230")
            results.equal("a name that is no account's", raw.command("USER " + SECRET)[0], "331")
            port = raw.sock.getsockname()[1]
            results.equal("and its password", raw.command("PASS wrong")[0], "530")
            raw.command("QUIT")
        finally:
            raw.close()
        h.check_stopped(results, tree)
        data = tree.log_text()
        text = data.decode("cp932", errors="replace")
        results.check("no record holds the password, in any case", SECRET.upper() not in text.upper())
        results.check("the refused name shows by its first two characters",
                      "ログインを拒否しました。 ユーザ=[Zq******] [127.0.0.1:%d]" % port in text
                      and "USER Zq******" in text, text[-1500:])
        results.check("no record holds an ESC or a DEL", b"\x1b" not in data and b"\x7f" not in data)
        results.check("they show as escapes", "NOOP \\x1B[31mred\\x1B[m\\x7F" in text)
        results.check("and a C1 control of a UTF-8 line as its code point", "NOOP a\\u+0085b" in text)
        security = h.read_file(tree.security_log_path).decode("cp932", errors="replace")
        results.check("the refusals are in the security log",
                      "C3000013" in security and "ユーザ=[Zq******]" in security and SECRET not in security)
    finally:
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_passwords")
    tree = h.Tree(options, [h.Account("alice", SECRET, "/alice", "")])
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        for name, pieces, expected in forms():
            results.run(name, try_form, results, tree, name, pieces, expected)
        h.check_stopped(results, tree)
        results.run("log", check_log, results, tree)
    finally:
        tree.cleanup()
    results.run("after a refused USER", check_refused_user, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
