"""Login, listings, transfers (binary and ASCII), directories, rename and
delete against OrvaFtpDev, over passive and active data connections."""

import ftplib
import os
import random
import socket

from ftpharness import (IO_TIMEOUT, Raw, Results, Server, error_code, login, main_guard, make_tree,
                        parse_arguments, read_all, read_file, reply_code, retrieve, store,
                        write_file)

BLOCK = 51200


def long_names(lines):
    """Name and first column of each long listing line."""
    found = {}
    for line in lines:
        fields = line.split(None, 8)
        if len(fields) == 9:
            found[fields[8]] = (fields[0], fields[4])
    return found


def check_login(results, server):
    raw = Raw(server.port)
    code, greeting = raw.reply()
    results.equal("greeting code", code, "220")
    results.equal("greeting last line", greeting[-1], "220 Service ready for new user.")
    # Nothing works before a login, and a wrong user does not log in.
    results.equal("NOOP before login", raw.command("NOOP")[0], "530")
    results.equal("LIST before login", raw.command("LIST")[0], "530")
    results.equal("RETR before login", raw.command("RETR x")[0], "530")
    results.equal("USER someone", raw.command("USER someone")[0], "331")
    results.equal("PASS for a non-anonymous user", raw.command("PASS secret")[0], "530")
    results.equal("still not logged in", raw.command("PWD")[0], "530")
    results.equal("USER in lower case", raw.command("user Anonymous")[0], "331")
    results.equal("PASS anonymous", raw.command("PASS me@here")[0], "230")
    results.equal("PWD after login", raw.command("PWD")[1][-1], '257 "/" is current directory.')
    results.equal("unknown command", raw.command("XYZZY")[0], "500")
    results.equal("SYST", raw.command("SYST")[1][-1], "215 UNIX Type: L8")
    code, lines = raw.command("QUIT")
    results.equal("QUIT", (code, len(lines)), ("221", 3))
    results.check("QUIT closes the session", raw.wait_closed(IO_TIMEOUT))
    raw.close()


def check_transfers(results, server, root, passive):
    mode = "passive" if passive else "active"
    ftp = login(server.port, passive)
    try:
        rng = random.Random(7)
        # Binary: odd sizes around the engine's block, every byte value.
        for size in (0, 1, BLOCK, 2 * BLOCK, 3 * BLOCK + 7, 1 << 20):
            data = bytes(rng.getrandbits(8) for _ in range(size)) if size < 70000 \
                else os.urandom(size)
            name = "bin-%s-%d.dat" % (mode, size)
            results.check("%s STOR %d" % (mode, size), store(ftp, name, data).startswith("226"))
            results.check("%s stored bytes %d" % (mode, size),
                          read_file(os.path.join(root, name)) == data)
            results.equal("%s SIZE %d" % (mode, size), ftp.size(name), size)
            results.check("%s RETR %d" % (mode, size), retrieve(ftp, name) == data)

        # APPE onto an existing file and onto a missing one.
        name = "appe-%s.dat" % mode
        store(ftp, name, b"first\n")
        store(ftp, name, b"second\n", command="APPE")
        results.equal("%s APPE appends" % mode, read_file(os.path.join(root, name)),
                      b"first\nsecond\n")
        store(ftp, "appe-new-%s.dat" % mode, b"x", command="APPE")
        results.equal("%s APPE creates" % mode,
                      read_file(os.path.join(root, "appe-new-%s.dat" % mode)), b"x")

        # STOR over an existing file replaces it.
        store(ftp, name, b"short")
        results.equal("%s STOR replaces" % mode, read_file(os.path.join(root, name)), b"short")

        # ASCII: CR LF becomes LF on upload, LF goes out as CR LF, 0x1A is data.
        ftp.voidcmd("TYPE A")
        upload = b"one\r\ntwo\r\n\x1athree\r\nlast"
        conn = ftp.transfercmd("STOR ascii-up-%s.txt" % mode)
        conn.sendall(upload)
        conn.close()
        results.check("%s ASCII STOR reply" % mode, ftp.voidresp().startswith("226"))
        results.equal("%s ASCII STOR stores LF" % mode,
                      read_file(os.path.join(root, "ascii-up-%s.txt" % mode)),
                      b"one\ntwo\n\x1athree\nlast")
        write_file(os.path.join(root, "ascii-down-%s.txt" % mode), b"x\ny\n\x1az\n\nend")
        conn = ftp.transfercmd("RETR ascii-down-%s.txt" % mode)
        wire = read_all(conn)
        results.check("%s ASCII RETR reply" % mode, ftp.voidresp().startswith("226"))
        results.equal("%s ASCII RETR sends CR LF" % mode, wire, b"x\r\ny\r\n\x1az\r\n\r\nend")
        ftp.voidcmd("TYPE I")
        results.equal("%s binary after ASCII" % mode,
                      retrieve(ftp, "ascii-down-%s.txt" % mode), b"x\ny\n\x1az\n\nend")

        # Listings: LIST long lines, NLST bare names, both of a subfolder too.
        sub = "list-%s" % mode
        ftp.mkd(sub)
        store(ftp, sub + "/inner.txt", b"12345")
        lines = []
        ftp.retrlines("LIST", lines.append)
        entries = long_names(lines)
        results.check("%s LIST shows the file" % mode,
                      entries.get("bin-%s-1.dat" % mode, ("", ""))[1] == "1", entries)
        results.check("%s LIST marks the folder" % mode,
                      entries.get(sub, ("",))[0].startswith("d"), entries)
        names = set(ftp.nlst())
        results.check("%s NLST names" % mode,
                      {"bin-%s-0.dat" % mode, sub} <= names and not any("/" in n for n in names),
                      sorted(names))
        lines = []
        ftp.retrlines("LIST " + sub, lines.append)
        results.equal("%s LIST of a subfolder" % mode,
                      long_names(lines).get("inner.txt", ("", ""))[1], "5")
        results.equal("%s NLST of a subfolder names no . or .." % mode, sorted(ftp.nlst(sub)), ["inner.txt"])
        for command in ("LIST", "NLST"):
            try:
                ftp.retrlines(command + " missing-folder", lambda line: None)
                results.check("%s %s of a missing folder is refused" % (mode, command), False)
            except ftplib.error_perm as refused:
                results.equal("%s %s of a missing folder is 550" % (mode, command), str(refused)[:3], "550")

        # A failed RETR leaves the session usable.
        try:
            retrieve(ftp, "no-such-file")
            results.check("%s RETR missing" % mode, False, "no error")
        except ftplib.error_perm as error:
            results.equal("%s RETR missing" % mode, error_code(error), "550")
        try:
            retrieve(ftp, sub)
            results.check("%s RETR a folder" % mode, False, "no error")
        except ftplib.error_perm as error:
            results.equal("%s RETR a folder" % mode, error_code(error), "550")
        results.equal("%s NOOP after failures" % mode, reply_code(ftp, "NOOP"), "200")
        ftp.quit()
    finally:
        ftp.close()


def check_directories(results, server, root):
    ftp = login(server.port)
    try:
        results.equal("MKD", reply_code(ftp, "MKD docs"), "257")
        results.check("MKD made the folder", os.path.isdir(os.path.join(root, "docs")))
        results.equal("MKD existing", reply_code(ftp, "MKD docs"), "550")
        results.equal("MKD missing parent", reply_code(ftp, "MKD no/such"), "550")
        results.equal("CWD", reply_code(ftp, "CWD docs"), "200")
        results.equal("PWD in docs", ftp.pwd(), "/docs")
        results.equal("MKD relative", reply_code(ftp, "MKD deeper"), "257")
        results.check("MKD relative is inside docs",
                      os.path.isdir(os.path.join(root, "docs", "deeper")))
        store(ftp, "deeper/f.txt", b"f")
        results.equal("CWD deeper", reply_code(ftp, "CWD deeper"), "200")
        results.equal("PWD two deep", ftp.pwd(), "/docs/deeper")
        results.equal("CDUP", reply_code(ftp, "CDUP"), "200")
        results.equal("PWD after CDUP", ftp.pwd(), "/docs")
        results.equal("CWD with backslash", reply_code(ftp, "CWD \\docs\\deeper"), "200")
        results.equal("PWD after backslash CWD", ftp.pwd(), "/docs/deeper")
        results.equal("CWD /", reply_code(ftp, "CWD /"), "200")
        results.equal("PWD at the root", ftp.pwd(), "/")
        results.equal("CWD to a file", reply_code(ftp, "CWD docs/deeper/f.txt"), "550")
        results.equal("CWD to nothing", reply_code(ftp, "CWD"), "550")
        results.equal("XPWD", reply_code(ftp, "XPWD"), "257")
        results.equal("RMD non-empty", reply_code(ftp, "RMD docs/deeper"), "550")
        results.equal("RMD of a file", reply_code(ftp, "RMD docs/deeper/f.txt"), "550")
        results.equal("DELE file", reply_code(ftp, "DELE docs/deeper/f.txt"), "250")
        results.check("DELE removed the file",
                      not os.path.exists(os.path.join(root, "docs", "deeper", "f.txt")))
        results.equal("DELE missing", reply_code(ftp, "DELE docs/deeper/f.txt"), "550")
        results.equal("RMD empty", reply_code(ftp, "RMD docs/deeper"), "250")
        results.check("RMD removed the folder",
                      not os.path.exists(os.path.join(root, "docs", "deeper")))
        results.equal("XMKD", reply_code(ftp, "XMKD docs/x"), "257")
        results.equal("DELE of an empty folder", reply_code(ftp, "DELE docs/x"), "250")
        results.check("DELE removed the empty folder",
                      not os.path.exists(os.path.join(root, "docs", "x")))

        # Rename: a file, a folder, never over an existing name.
        store(ftp, "a.txt", b"A")
        store(ftp, "b.txt", b"B")
        results.equal("RNFR", reply_code(ftp, "RNFR a.txt"), "350")
        results.equal("RNTO", reply_code(ftp, "RNTO docs/moved.txt"), "250")
        results.equal("renamed content", read_file(os.path.join(root, "docs", "moved.txt")), b"A")
        results.check("source gone", not os.path.exists(os.path.join(root, "a.txt")))
        results.equal("second RNTO of the same source", reply_code(ftp, "RNTO c.txt"), "550")
        reply_code(ftp, "RNFR docs/moved.txt")
        results.equal("RNTO onto an existing file", reply_code(ftp, "RNTO b.txt"), "550")
        results.equal("existing target kept", read_file(os.path.join(root, "b.txt")), b"B")
        results.check("source kept",
                      os.path.exists(os.path.join(root, "docs", "moved.txt")))
        reply_code(ftp, "RNFR no-such")
        results.equal("RNTO of a missing source", reply_code(ftp, "RNTO d.txt"), "550")
        reply_code(ftp, "RNFR docs")
        results.equal("RNTO of a folder", reply_code(ftp, "RNTO papers"), "250")
        results.check("folder renamed", os.path.isfile(os.path.join(root, "papers", "moved.txt")))

        # A name with blanks stays whole.
        store(ftp, "my file.txt", b"blank")
        results.equal("name with blanks", read_file(os.path.join(root, "my file.txt")), b"blank")
        results.equal("RETR name with blanks", retrieve(ftp, "my file.txt"), b"blank")
        ftp.quit()
    finally:
        ftp.close()


def check_data_connection_rules(results, server, root):
    write_file(os.path.join(root, "big.dat"), os.urandom(32 << 20))
    raw = Raw(server.port)
    try:
        raw.login()
        # Neither PORT nor PASV yet.
        results.equal("RETR without a data connection", raw.command("RETR big.dat")[0], "425")
        # One PASV serves one transfer.
        data = raw.pasv()
        raw.command("TYPE I")
        results.equal("LIST after PASV", raw.command("NLST")[0], "150")
        read_all(data)
        results.equal("LIST ends", raw.reply()[0], "226")
        results.equal("second LIST on a used PASV", raw.command("NLST")[0], "425")
        # A PORT for another host is refused.
        results.equal("PORT to a third host", raw.command("PORT 10,1,2,3,4,5")[0], "501")
        results.equal("PORT with five numbers", raw.command("PORT 127,0,0,1,4")[0], "501")
        # A line on the control connection during a transfer aborts it: 426
        # then 226. The data is not read, so the transfer is still running
        # when the ABOR arrives.
        data = raw.pasv()
        results.equal("RETR big", raw.command("RETR big.dat")[0], "150")
        raw.send("ABOR")
        results.equal("aborted transfer", raw.reply()[0], "426")
        results.equal("aborted transfer ends", raw.reply()[0], "226")
        data.close()
        results.equal("session goes on after ABOR", raw.command("NOOP")[0], "200")
        raw.command("QUIT")
    finally:
        raw.close()


def check_ascii_large(results, server, root):
    """ASCII conversion over many receive and send blocks: a CR LF pair cut
    between two blocks is still one line end; a lone CR is data."""
    line = b"abcde\r\n"  # 7 bytes: block edges fall inside lines, on every offset
    count = (3 << 20) // len(line)
    upload = line * count + b"lone\rcr\r\nlast\r"
    expected = b"abcde\n" * count + b"lone\rcr\nlast\r"
    raw = Raw(server.port)
    try:
        raw.login()
        raw.command("TYPE A")
        data = raw.pasv()
        data.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        results.equal("ASCII STOR large starts", raw.command("STOR ascii-large.txt")[0], "150")
        # Pieces that end between CR and LF.
        middle = len(upload) // 2
        middle -= middle % len(line)
        data.sendall(upload[:middle - 1])
        data.sendall(upload[middle - 1:])
        data.close()
        results.equal("ASCII STOR large ends", raw.reply()[0], "226")
        stored = read_file(os.path.join(root, "ascii-large.txt"))
        results.check("ASCII STOR large stores every line end as LF", stored == expected,
                      "%d bytes stored, %d expected; first difference at %s" % (
                          len(stored), len(expected),
                          next((i for i, (a, b) in enumerate(zip(stored, expected)) if a != b),
                               min(len(stored), len(expected)))))
        data = raw.pasv()
        results.equal("ASCII RETR large starts", raw.command("RETR ascii-large.txt")[0], "150")
        wire = read_all(data)
        results.equal("ASCII RETR large ends", raw.reply()[0], "226")
        results.check("ASCII RETR large sends CR LF", wire == expected.replace(b"\n", b"\r\n"),
                      "%d bytes" % len(wire))
        raw.command("QUIT")
    finally:
        raw.close()


def check_protocol_details(results, server, root):
    raw = Raw(server.port)
    try:
        raw.login()
        # Lines that arrive together are answered one by one, in order.
        raw.send_bytes(b"NOOP\r\nTYPE I\r\nPWD\r\n")
        results.equal("three lines in one packet",
                      [raw.reply()[0] for _ in range(3)], ["200", "200", "257"])
        # ABOR outside a transfer has nothing to abort and says so.
        results.equal("ABOR outside a transfer", raw.command("ABOR")[0], "226")
        results.equal("after ABOR", raw.command("NOOP")[0], "200")
        # A line longer than the engine takes is refused whole, and the
        # session goes on.
        results.equal("over-long line", raw.command("RETR " + "x" * 10000)[0], "500")
        results.equal("after the over-long line", raw.command("NOOP")[0], "200")
        results.equal("TYPE in lower case", raw.command("TYPE i")[0], "501")
        results.equal("TYPE with a form", raw.command("TYPE A N")[0], "200")
        results.equal("lower-case command word", raw.command("noop")[0], "200")
        write_file(os.path.join(root, "stamp.txt"), b"12")
        os.utime(os.path.join(root, "stamp.txt"), (1709629623, 1709629623))
        results.equal("MDTM in UTC", raw.command("MDTM stamp.txt")[1][-1], "213 20240305090703")
        results.equal("SIZE", raw.command("SIZE stamp.txt")[1][-1], "213 2")
        # A data connection from another address than the client's is not
        # taken; the accept gives up after the data time-out.
        code, lines = raw.command("PASV")
        text = lines[-1]
        numbers = text[text.index("(") + 1:text.index(")")].split(",")
        results.equal("PASV announces the address the client reached", ".".join(numbers[:4]),
                      "127.0.0.1")
        stranger = socket.socket()
        stranger.settimeout(20)
        stranger.bind(("127.0.0.2", 0))
        stranger.connect(("127.0.0.1", int(numbers[4]) * 256 + int(numbers[5])))
        results.equal("RETR with a stranger on the data port", raw.command("RETR stamp.txt")[0],
                      "425")
        stranger.settimeout(1)
        try:
            leaked = stranger.recv(100)
        except OSError:
            leaked = b""
        results.equal("the stranger gets no data", leaked, b"")
        stranger.close()
        results.equal("PORT to another address", raw.command("PORT 127,0,0,2,200,10")[0], "501")
        # PORT to a port where nobody listens: the transfer cannot connect.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        results.equal("PORT to a closed port", raw.command("PORT 127,0,0,1,%d,%d" % (
            port // 256, port % 256))[0], "200")
        results.equal("LIST to a closed port", raw.command("LIST")[0], "425")
        results.equal("RETR to a closed port", raw.command("RETR stamp.txt")[0], "425")
        # USER after a login logs the session out.
        results.equal("USER again", raw.command("USER anonymous")[0], "331")
        results.equal("logged out by USER", raw.command("NOOP")[0], "530")
        raw.command("QUIT")
    finally:
        raw.close()


def check_edges(results, server, root):
    """What the RFCs ask at the edges, as a client meets it: MODE and STRU,
    ABOR, MLSD of a file, SIZE in ASCII type, ASCII downloads of CR LF files,
    names with control bytes (never made, never listed), listings that end
    their data connection themselves."""
    write_file(os.path.join(root, "lf.txt"), b"a\nb\nc\n")
    write_file(os.path.join(root, "crlf.txt"), b"a\r\nb\r\n")
    write_file(os.path.join(root, "evil\r\n226 fake.txt"), b"x")
    write_file(os.path.join(root, "esc\x1b[2Jname"), b"x")
    raw = Raw(server.port)
    try:
        raw.login()
        cases = [
            ("MODE S", "200"), ("MODE B", "504"), ("MODE C", "504"), ("MODE", "501"),
            ("STRU F", "200"), ("STRU R", "504"), ("STRU P", "504"),
            ("ABOR", "226"),
            ("MLSD lf.txt", "501"), ("MLSD missing", "550"),
            ("TYPE A", "200"), ("SIZE lf.txt", "213 9"), ("SIZE crlf.txt", "213 6"),
            ("TYPE I", "200"), ("SIZE lf.txt", "213 6"), ("TYPE A", "200"),
            ("MKD tab\there", "553"), ("MKD bell\x07", "553"), ("STOR esc\x1b[31m.txt", "553"),
            ("APPE vt\x0bname", "553"), ("RNFR lf.txt", "350"), ("RNTO new\x7fname", "553"),
        ]
        for line, expected in cases:
            code, lines = raw.command(line)
            seen = lines[-1][:len(expected)] if " " in expected else code
            results.equal(repr(line), seen, expected)
        results.check("no name with a control byte was made",
                      not any(ord(c) < 32 or ord(c) == 127 for name in os.listdir(root)
                              for c in name if name not in ("evil\r\n226 fake.txt", "esc\x1b[2Jname")))
        raw.command("QUIT")
    finally:
        raw.close()
    ftp = login(server.port, encoding="latin-1")
    try:
        ftp.sendcmd("TYPE A")
        lines = []
        ftp.retrlines("RETR crlf.txt", lines.append)
        results.equal("ASCII RETR of a CR LF file", lines, ["a", "b"])
        names = ftp.nlst()
        results.check("NLST leaves control names out", "lf.txt" in names and
                      not any("fake" in n or "\x1b" in n for n in names), repr(names))
        listing = []
        ftp.retrlines("LIST", listing.append)
        results.check("LIST leaves control names out", not any(
            line.startswith("226") or "fake" in line or "\x1b" in line for line in listing),
            repr(listing))
    finally:
        ftp.quit()
    # The listing's 226 comes while the client still holds its data connection.
    raw = Raw(server.port)
    try:
        raw.login()
        data = raw.pasv()
        results.equal("NLST starts", raw.command("NLST")[0], "150")
        read_all(data)
        results.equal("NLST ends before the client closes", raw.reply()[0], "226")
        data.close()
    finally:
        raw.close()


def check_rfc_replies(results, server, root):
    """The replies RFC 959 and RFC 1123 give where clients read the code or
    the text, as a table: rename, active addresses, types, STAT, ALLO, ACCT,
    words that merely hold ABOR, HELP naming what is served."""
    write_file(os.path.join(root, "rfc.txt"), b"12345")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    raw = Raw(server.port)
    try:
        raw.login()
        cases = [
            ("RNFR no-such-name", "550"), ("RNTO never.txt", "550"),
            # Any command but RNTO forgets an RNFR, a refused one too.
            ("RNFR rfc.txt", "350"), ("NOOP", "200"), ("RNTO forgotten.txt", "550"),
            ("RNFR rfc.txt", "350"), ("XNOSUCH", "500"), ("RNTO forgotten.txt", "550"),
            ("RNFR rfc.txt", "350"), ("RNTO rfc-renamed.txt", "250"),
            ("PORT 127,0,0,1,%d,%d" % (port // 256, port % 256), "200"),
            ("EPRT |1|127.0.0.1|%d|" % port, "200"),
            ("TYPE A N", "200"), ("TYPE L 8", "200"), ("TYPE E", "504"), ("TYPE A T", "504"),
            ("TYPE A C", "504"), ("TYPE I", "200"),
            ("ALLO 1000", "202"), ("ACCT anything", "202"),
            ("STAT rfc-renamed.txt", "213"), ("STAT no-such-name", "550"),
            ("XABORT", "500"), ("FOOABORBAR", "500"), ("ABOR", "226"),
            ("SYST", "215 UNIX Type: L8"),
        ]
        for line, expected in cases:
            code, lines = raw.command(line)
            seen = lines[-1] if " " in expected else code
            results.equal(repr(line), seen, expected)
        results.check("the rename happened", os.path.exists(os.path.join(root, "rfc-renamed.txt")) and
                      not os.path.exists(os.path.join(root, "forgotten.txt")))
        code, lines = raw.command("STAT")
        results.check("STAT tells the session's status", code == "211" and
                      " Logged in as anonymous" in lines and " TYPE: BINARY" in lines and
                      any(line.startswith(" Data connection: active, to 127.0.0.1") for line in lines), lines)
        code, lines = raw.command("HELP")
        words = set(" ".join(lines[1:-1]).split()) - {"214-"}
        results.check("HELP names what is served", code == "214" and {
            "FEAT", "OPTS", "EPSV", "EPRT", "MLSD", "MLST", "STAT", "ALLO", "ACCT", "ABOR"} <= words, words)
        data = raw.pasv()
        results.equal("NLST's 150 names NLST", raw.command("NLST rfc-renamed.txt")[1][-1],
                      "150 Opening ASCII mode data connection for NLST (17 bytes).")
        read_all(data)
        results.equal("NLST ends", raw.reply()[0], "226")
        raw.command("QUIT")
    finally:
        raw.close()
        listener.close()


def check_refused_before_the_wait(results, server):
    """What can be refused is refused before the data connection is waited
    for: a client that has not connected yet gets 550 (or 554) at once, no
    150, and the offer of a data connection goes with it. The server's data
    time-out here is far longer than a client's patience."""
    raw = Raw(server.port)
    try:
        raw.login()
        raw.command("TYPE I")
        for restart, line, expected in [(None, "RETR no-such-file", "550"), (None, "RETR .", "550"),
                                         ("REST 100", "RETR rfc-renamed.txt", "554"),
                                         (None, "LIST no-such-folder", "550"), (None, "NLST no-such-folder", "550"),
                                         (None, "NLST *.no-such-kind", "550")]:
            for offer in ("PASV", "EPSV"):
                results.equal("%s offered" % offer, raw.command(offer)[0], "227" if offer == "PASV" else "229")
                if restart:
                    raw.command(restart)
                results.equal("%s after %s, never connected" % (line, offer), raw.command(line)[0], expected)
        results.equal("the session goes on", raw.command("NOOP")[0], "200")
        raw.command("QUIT")
    finally:
        raw.close()


def check_japanese_names(results, server, root):
    """Names are Shift_JIS on the wire and UTF-8 on disk; a trail byte 0x5C
    ("表") is no separator."""
    ftp = login(server.port, encoding="cp932")
    try:
        for name in ("表.txt", "日本語のファイル.dat", "ソフト"):
            if name.endswith("ト"):
                results.equal("MKD %s" % name, reply_code(ftp, "MKD " + name), "257")
                results.check("folder on disk %s" % name, os.path.isdir(os.path.join(root, name)))
                continue
            store(ftp, name, name.encode("utf-8"))
            results.equal("stored under its name %s" % name,
                          read_file(os.path.join(root, name)), name.encode("utf-8"))
            results.equal("RETR %s" % name, retrieve(ftp, name), name.encode("utf-8"))
        names = set(ftp.nlst())
        results.check("NLST gives Shift_JIS names", {"表.txt", "日本語のファイル.dat", "ソフト"} <= names,
                      sorted(names))
        ftp.quit()
    finally:
        ftp.close()


def main():
    arguments = parse_arguments()
    results = Results("ftp_commands")
    base, root, _ = make_tree()
    with base:
        with Server(arguments.server, root, control_timeout=20000, data_timeout=10000,
                    results=results) as server:
            results.run("login", check_login, results, server)
            results.run("passive transfers", check_transfers, results, server, root, True)
            results.run("active transfers", check_transfers, results, server, root, False)
            results.run("directories", check_directories, results, server, root)
            results.run("data connections", check_data_connection_rules, results, server, root)
            results.run("ASCII across blocks", check_ascii_large, results, server, root)
            results.run("protocol details", check_protocol_details, results, server, root)
            results.run("Japanese names", check_japanese_names, results, server, root)
            results.run("edges", check_edges, results, server, root)
            results.run("RFC replies", check_rfc_replies, results, server, root)
        with Server(arguments.server, root, control_timeout=600000, data_timeout=600000,
                    results=results) as server:
            results.run("refused before the wait", check_refused_before_the_wait, results, server)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
