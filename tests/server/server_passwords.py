"""A password in every form that real clients and scripts send the PASS
line in: the login result is what the parser makes of the form, and no
record of the log file holds the password, in any case.

The parser takes a command line as "command blank argument CR LF": a line
ended by a bare LF, or with a tab for the blank, or a CR inside, is no PASS
command and is answered 500 (as USER and every other command are)."""

import os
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
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
