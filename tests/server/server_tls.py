"""Explicit FTPS through the server core with real clients: Python's
ftplib.FTP_TLS, curl --ssl-reqd, lftp with ftp:ssl-force and
ftp:ssl-protect-data, and openssl s_client -starttls ftp. The server makes
its own certificate at its start and logs its fingerprint; logins and data
connections that TLS is required for are refused in clear text; a data
connection that does not resume its control connection's TLS session is
refused; garbage or silence where a handshake belongs ends that session
only. A server without tls.xml answers the TLS commands as unknown and
writes the file at exit; a broken one stops the start."""

import ftplib
import hashlib
import io
import os
import random
import shutil
import socket
import ssl
import stat
import struct
import subprocess

import serverharness as h

PASSWORD = "s3cure-pw"
FILE_SIZE = 300000


def payload(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


def fingerprint_of(path):
    """SHA-256 of the certificate as openssl and curl print it."""
    with open(path, encoding="ascii") as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    digest = hashlib.sha256(der).hexdigest().upper()
    return ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def records(tree, code):
    return [r.message for r in tree.log_records() if r.code == code]


def home(tree):
    return os.path.join(tree.root, "alice")


def check_start(results, tree):
    results.check("the certificate was made at the start", os.path.exists(tree.certificate_path))
    mode = stat.S_IMODE(os.stat(tree.key_path).st_mode)
    results.equal("the key is readable by its owner alone", mode, 0o600)
    fingerprint = fingerprint_of(tree.certificate_path)
    made = records(tree, 2000030)
    results.check("its making is logged with its fingerprint",
                  len(made) == 1 and fingerprint in made[0], made)
    ready = records(tree, 2000031)
    results.check("the start logs the certificate in use and its fingerprint",
                  len(ready) == 1 and fingerprint in ready[0] and "CN=" in ready[0], ready)
    with open(tree.key_path, "rb") as f:
        key_lines = [line for line in f.read().splitlines() if line and not line.startswith(b"-----")]
    results.check("no line of the key is in the log", not any(line in tree.log_text() for line in key_lines))


def check_ftplib(results, tree):
    ftp = h.login_tls(tree.port, "alice", PASSWORD)
    data = payload(FILE_SIZE, 1)
    results.equal("FTP_TLS STOR under PROT P", h.store(ftp, "up.bin", data)[:3], "226")
    results.equal("the stored bytes", h.read_file(os.path.join(home(tree), "up.bin")), data)
    results.equal("FTP_TLS RETR under PROT P", h.retrieve(ftp, "up.bin"), data)
    tail = payload(1000, 2)
    results.equal("FTP_TLS APPE", ftp.storbinary("APPE up.bin", io.BytesIO(tail))[:3], "226")
    results.equal("appended", h.read_file(os.path.join(home(tree), "up.bin")), data + tail)
    results.check("FTP_TLS NLST", "up.bin" in ftp.nlst())
    lines = []
    ftp.retrlines("LIST", lines.append)
    results.check("FTP_TLS LIST", any(line.endswith(" up.bin") for line in lines), lines)
    # A listing longer than the part it is sent in goes out under TLS as it
    # is made, every entry once.
    many = os.path.join(home(tree), "many")
    os.makedirs(many)
    names = {"entry-%04d-%s.txt" % (index, "n" * 60) for index in range(1500)}
    for name in names:
        h.write_file(os.path.join(many, name), b"m")
    lines = []
    results.equal("FTP_TLS LIST of a folder longer than a part", ftp.retrlines("LIST many", lines.append)[:3], "226")
    results.equal("... every entry once", sorted(line.rsplit(" ", 1)[1] for line in lines),
                  sorted(names | {".", ".."}))
    results.equal("FTP_TLS MLSD of it", sorted(name for name, _ in ftp.mlsd("many")), sorted(names | {"."}))
    ftp.set_pasv(False)
    results.equal("FTP_TLS RETR in active mode", h.retrieve(ftp, "up.bin"), data + tail)
    results.equal("AUTH again inside TLS is out of sequence", h.reply_code(ftp, "AUTH TLS"), "503")
    results.equal("PROT S is no level of TLS", h.reply_code(ftp, "PROT S"), "536")
    results.equal("PBSZ wants a number", h.reply_code(ftp, "PBSZ x"), "501")
    ftp.quit()
    started = records(tree, 2000032)
    results.check("AUTH's record names the protocol", any("TLSv1.3" in m for m in started), started)
    results.check("PBSZ and PROT leave records", records(tree, 2000033) and
                  any("[P]" in m for m in records(tree, 2000034)))
    passes = [r.message for r in tree.log_records() if r.code == 1000004 and "PASS" in r.message]
    results.check("a PASS sent inside TLS is masked", passes and all("PASS ****" in m for m in passes), passes)


def check_clear_text_refused(results, tree):
    raw = h.Raw(tree.port)
    raw.reply()
    code, lines = raw.command("USER alice")
    results.equal("USER before AUTH TLS is refused", code, "530")
    results.check("... with the reason", "TLS" in lines[0], lines)
    results.equal("so is PASS", raw.command("PASS " + PASSWORD)[0], "530")
    # Clear text behind AUTH in the same packet: AUTH is refused, and the
    # line behind it is read in clear text like any other.
    raw.sock.sendall(b"AUTH TLS\r\nUSER alice\r\n")
    results.equal("AUTH with clear text behind it is refused", raw.reply()[0], "503")
    results.equal("... and the line behind it answered in clear", raw.reply()[0], "530")
    results.equal("PBSZ before AUTH is out of sequence", raw.command("PBSZ 0")[0], "503")
    raw.command("QUIT")
    raw.close()
    refused = records(tree, 3000013)
    results.check("the refusals are logged", any("[USER]" in m and "[530]" in m for m in refused), refused)
    h.check_no_password(results, tree, [PASSWORD])


def check_data_required(results, tree):
    ftp = h.login_tls(tree.port, "alice", PASSWORD, protect=False)
    results.equal("PROT C is accepted", ftp.lastresp, "200")
    results.equal("RETR under PROT C is refused", h.retrieve_code(ftp, "up.bin"), "521")
    results.equal("LIST under PROT C is refused", h.reply_code(ftp, "LIST"), "521")
    results.equal("STOR under PROT C is refused", h.store_code(ftp, "clear.bin", b"x"), "521")
    results.check("nothing was stored", not os.path.exists(os.path.join(home(tree), "clear.bin")))
    ftp.prot_p()
    results.equal("after PROT P it is served", h.retrieve_code(ftp, "up.bin"), "226")
    ftp.quit()
    refused = records(tree, 3000013)
    results.check("the data refusal is logged", any("[RETR]" in m and "[521]" in m for m in refused), refused)


def check_data_without_reuse(results, tree):
    """The data connection shakes hands with a fresh context: no session of
    the control connection is offered."""
    ftp = h.login_tls(tree.port, "alice", PASSWORD)
    connection, _ = ftplib.FTP.ntransfercmd(ftp, "RETR up.bin")
    try:
        fresh = h.tls_context().wrap_socket(connection, server_hostname=h.HOST)
        received = fresh.recv(65536)
        results.equal("no byte reaches a data connection that did not resume", received, b"")
        fresh.close()
    except (ssl.SSLError, OSError):
        connection.close()
    try:
        ftp.getresp()
        code = "2xx"
    except ftplib.all_errors as error:
        code = h.error_code(error)
    results.equal("it is answered 425", code, "425")
    results.equal("the session goes on: a resumed data connection works",
                  h.retrieve_code(ftp, "up.bin"), "226")
    ftp.quit()
    failed = records(tree, 3000012)
    results.check("the refusal is logged with its reason",
                  any("[RETR]" in m and "resume" in m for m in failed), failed)


def check_abort_during_data_handshake(results, tree):
    """A client that sends ABOR instead of shaking hands on its PROT P data
    connection is answered at once, 426 then 226, and the session goes on."""
    ftp = h.login_tls(tree.port, "alice", PASSWORD)
    connection, _ = ftplib.FTP.ntransfercmd(ftp, "RETR up.bin")
    ftp.putcmd("ABOR")
    replies = []
    for _ in range(2):
        try:
            replies.append(ftp.getresp()[:3])
        except ftplib.all_errors as error:
            replies.append(h.error_code(error))
    results.equal("ABOR during the data handshake", replies, ["426", "226"])
    connection.close()
    results.equal("the session goes on", ftp.voidcmd("NOOP")[:3], "200")
    ftp.quit()


def check_handshake_garbage(results, tree):
    bystander = h.login_tls(tree.port, "alice", PASSWORD)
    raw = h.Raw(tree.port)
    raw.reply()
    results.equal("AUTH TLS is accepted", raw.command("AUTH TLS")[0], "234")
    raw.sock.sendall(b"GET / HTTP/1.0\r\n\r\n")
    results.check("garbage for a handshake ends that session", raw.closed_within(h.IO_TIMEOUT))
    raw.close()
    results.check("another session is untouched", "up.bin" in bystander.nlst())
    bystander.quit()
    silent = h.Raw(tree.port)
    silent.reply()
    silent.command("AUTH SSL")
    results.check("silence ends it within the control time-out",
                  silent.closed_within(h.CONTROL_TIMEOUT + h.IO_TIMEOUT))
    silent.close()
    again = h.login_tls(tree.port, "alice", PASSWORD)
    results.check("and new ones are served", "up.bin" in again.nlst())
    again.quit()
    failed = [m for m in records(tree, 3000012) if "[AUTH]" in m]
    results.check("both failed handshakes are logged", len(failed) >= 2, failed)


def cut_upload(ftp, name, data):
    """STOR under PROT P whose data connection ends with TCP's close and no
    close_notify, as a cut cable or an attacker on the path ends it: the
    reply's code."""
    ftp.voidcmd("TYPE I")
    connection = ftp.transfercmd("STOR " + name)
    connection.sendall(data)
    # Closed without unwrap(): no close_notify goes out.
    raw = socket.socket(fileno=connection.detach())
    raw.close()
    try:
        ftp.voidresp()
        return "226"
    except ftplib.all_errors as error:
        return h.error_code(error)


def check_truncated_upload(results, tree):
    ftp = h.login_tls(tree.port, "alice", PASSWORD)
    data = payload(FILE_SIZE, 5)
    code = cut_upload(ftp, "cut.bin", data)
    results.check("an upload cut short without close_notify fails (426 or 451)", code in ("426", "451"), code)
    kept = h.read_file(os.path.join(home(tree), "cut.bin"))
    results.check("the part that arrived stays", data.startswith(kept), len(kept))
    results.equal("the session goes on", h.store_code(ftp, "whole.bin", data), "226")
    results.equal("an upload with close_notify is whole", h.read_file(os.path.join(home(tree), "whole.bin")), data)
    ftp.quit()
    completed = [m for m in records(tree, 2000013) if "cut.bin" in m]
    results.equal("the cut upload is not logged as completed", completed, [])
    failed = [m for m in records(tree, 3000006) if "cut.bin" in m]
    results.check("it is logged as failed", len(failed) == 1, failed)


def handshake_with(tree, ciphers, maximum=ssl.TLSVersion.TLSv1_2):
    """The TLS 1.2 cipher the server agrees to among these, or the error."""
    context = h.tls_context()
    context.maximum_version = maximum
    context.set_ciphers(ciphers)
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("AUTH TLS")
        with context.wrap_socket(raw.sock, server_hostname=h.HOST) as wrapped:
            return wrapped.cipher()[0]
    except (ssl.SSLError, OSError) as error:
        return "refused: %s" % error
    finally:
        raw.close()


def check_ciphers(results, tree):
    for cbc in ("ECDHE-ECDSA-AES128-SHA", "ECDHE-ECDSA-AES256-SHA", "ECDHE-ECDSA-AES128-SHA256",
                "ECDHE-ECDSA-AES256-SHA384"):
        agreed = handshake_with(tree, cbc)
        results.check("TLS 1.2 refuses the CBC suite %s" % cbc, agreed.startswith("refused"), agreed)
    for aead in ("ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-CHACHA20-POLY1305"):
        results.equal("TLS 1.2 agrees to %s" % aead, handshake_with(tree, aead), aead)


def curl(options, *arguments):
    done = subprocess.run([options.curl, "--silent", "--show-error", "--max-time", "60", "-k"] + list(arguments),
                          capture_output=True, timeout=h.PROCESS_TIMEOUT)
    return done.returncode, done.stdout, done.stderr


def check_curl(results, tree, options):
    if not options.curl:
        print("note: curl not found; its transfers not tried")
        return
    base = "ftp://127.0.0.1:%d" % tree.port
    user = "alice:" + PASSWORD
    data = payload(FILE_SIZE, 3)
    source = os.path.join(tree.base, "curl-up.bin")
    h.write_file(source, data)
    # Passive only: curl 7.88 never begins TLS on a data connection it
    # accepted itself (active mode); ftplib covers that mode.
    code, _, error = curl(options, "--ssl-reqd", "--user", user, "-T", source, base + "/curl.bin")
    results.equal("curl --ssl-reqd upload", (code, error), (0, b""))
    results.equal("curl uploaded bytes", h.read_file(os.path.join(home(tree), "curl.bin")), data)
    code, body, error = curl(options, "--ssl-reqd", "--user", user, base + "/curl.bin")
    results.equal("curl --ssl-reqd download", (code, error, body == data), (0, b"", True))
    code, listing, error = curl(options, "--ssl-reqd", "--user", user, base + "/")
    results.check("curl --ssl-reqd lists the home", code == 0 and b"curl.bin" in listing, (code, error))
    code, _, _ = curl(options, "--user", user, base + "/")
    results.check("curl without TLS is refused its login", code != 0, code)


def check_lftp(results, tree):
    lftp = shutil.which("lftp")
    if not lftp:
        print("note: lftp not found; its transfers not tried")
        return
    data = payload(FILE_SIZE, 4)
    source = os.path.join(tree.base, "lftp-up.bin")
    target = os.path.join(tree.base, "lftp-down")
    os.makedirs(target, exist_ok=True)
    h.write_file(source, data)
    script = ("set ssl:verify-certificate no; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
              "set net:max-retries 1; set net:timeout 20; put %s -o lftp.bin; get lftp.bin -o %s/lftp.bin; "
              "cls -1; bye" % (source, target))
    done = subprocess.run([lftp, "-u", "alice," + PASSWORD, "-e", script, "ftp://127.0.0.1:%d" % tree.port],
                          capture_output=True, timeout=h.PROCESS_TIMEOUT)
    results.equal("lftp with ftp:ssl-force ends well", (done.returncode, done.stderr), (0, b""))
    results.equal("lftp uploaded", h.read_file(os.path.join(home(tree), "lftp.bin")), data)
    results.equal("lftp downloaded", h.read_file(os.path.join(target, "lftp.bin")), data)
    results.check("lftp listed", b"lftp.bin" in done.stdout.split(), done.stdout)


def check_openssl(results, tree):
    openssl = shutil.which("openssl")
    if not openssl:
        print("note: openssl not found; s_client not tried")
        return
    for flags, expected in ((["-tls1_3"], "TLSv1.3"), (["-tls1_2"], "TLSv1.2"),
                            (["-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"], None)):
        done = subprocess.run([openssl, "s_client", "-starttls", "ftp", "-connect", "127.0.0.1:%d" % tree.port,
                               "-brief"] + flags, input=b"QUIT\r\n", capture_output=True, timeout=h.PROCESS_TIMEOUT)
        said = (done.stdout + done.stderr).decode("utf-8", "replace")
        if expected:
            results.check("openssl s_client %s shows the protocol" % flags[0],
                          "Protocol version: %s" % expected in said, said)
        else:
            results.check("TLS 1.1 is refused", done.returncode != 0 and "Protocol version" not in said, said)


def check_rule_on_auth(results, tree):
    try:
        raw = h.Raw(tree.port, source="127.0.0.2")
    except OSError:
        print("note: 127.0.0.2 not usable here; the rule on AUTH not tried")
        return
    raw.reply()
    code, lines = raw.command("AUTH TLS")
    results.equal("a failure rule answers AUTH from its address", lines, ["502 No TLS from here.\r"])
    raw.close()
    # The record follows the reply.
    results.check("the rule's record",
                  h.wait_until(lambda: any("[502]" in m for m in records(tree, 2000020)), h.IO_TIMEOUT))


def check_required_server(results, options):
    accounts = [h.Account("alice", PASSWORD, "/alice")]
    rules = [h.Rule("TLSなし", 7, 502, "No TLS from here.", method="AUTH", address="127.0.0.2")]
    tree = h.Tree(options, accounts, rules=rules, tls={"requireLogin": "TRUE", "requireData": "TRUE"})
    try:
        os.makedirs(home(tree))
        tree.start()
        results.run("start", check_start, results, tree)
        results.run("ftplib", check_ftplib, results, tree)
        results.run("clear text refused", check_clear_text_refused, results, tree)
        results.run("data required", check_data_required, results, tree)
        results.run("data without reuse", check_data_without_reuse, results, tree)
        results.run("handshake garbage", check_handshake_garbage, results, tree)
        results.run("truncated upload", check_truncated_upload, results, tree)
        results.run("ciphers", check_ciphers, results, tree)
        results.run("abort during the data handshake", check_abort_during_data_handshake, results, tree)
        results.run("curl", check_curl, results, tree, options)
        results.run("lftp", check_lftp, results, tree)
        results.run("openssl", check_openssl, results, tree)
        results.run("rule on AUTH", check_rule_on_auth, results, tree)
        before = os.stat(tree.tls_path).st_ino
        h.check_stopped(results, tree)
        results.check("tls.xml is written back", os.stat(tree.tls_path).st_ino != before)
        written = h.read_file(tree.tls_path)
        results.check("... in the settings files' form",
                      written.startswith(b'<?xml version="1.0" encoding="shift-jis"') and b"</tls>\r\n" in written,
                      written)
        settings = h.parse_xml(tree.tls_path).find("tls")
        results.equal("... with what it held", {child.tag: child.text for child in settings},
                      {"enabled": "TRUE", "requireLogin": "TRUE", "requireData": "TRUE",
                       "certificateFile": h.win32_path(tree.certificate_path), "keyFile": h.win32_path(tree.key_path),
                       "allowTruncatedUpload": "FALSE", "requireSessionReuse": "TRUE", "tls12CipherList": None,
                       "certificateKeyType": "P-256"})
        h.check_no_password(results, tree, [PASSWORD])
    finally:
        tree.cleanup()


def check_lenient_server(results, options):
    """The switches turned the other way: no session reuse on data
    connections, cut uploads allowed, an RSA certificate made at start."""
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")],
                  tls={"requireLogin": "TRUE", "requireSessionReuse": "FALSE", "allowTruncatedUpload": "TRUE",
                       "certificateKeyType": "RSA-3072"})
    try:
        os.makedirs(home(tree))
        tree.start()
        with open(tree.certificate_path, encoding="ascii") as f:
            pem = f.read()
        openssl = shutil.which("openssl")
        if openssl:
            text = subprocess.run([openssl, "x509", "-noout", "-text"], input=pem.encode(), capture_output=True,
                                  timeout=h.PROCESS_TIMEOUT).stdout.decode()
            results.check("the certificate made has an RSA 3072-bit key",
                          "rsaEncryption" in text and "3072 bit" in text, text[:400])
        agreed = handshake_with(tree, "ECDHE-RSA-AES128-GCM-SHA256")
        results.equal("a TLS 1.2 client of RSA certificates only connects", agreed, "ECDHE-RSA-AES128-GCM-SHA256")
        # ftplib's own FTP_TLS offers no session on its data connections.
        ftp = ftplib.FTP_TLS(context=h.tls_context(), encoding="cp932")
        ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
        ftp.auth()
        ftp.login("alice", PASSWORD)
        ftp.prot_p()
        data = payload(FILE_SIZE, 6)
        ftp.storbinary("STOR fresh.bin", io.BytesIO(data))
        results.equal("a data connection with a fresh TLS session is served",
                      h.read_file(os.path.join(home(tree), "fresh.bin")), data)
        results.equal("a cut upload is taken as the end of the file", cut_upload(ftp, "cut.bin", data), "226")
        ftp.quit()
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def check_reset_server(results, options):
    tree = h.Tree(options, [h.Account("bob", PASSWORD, "/bob")], tls={"requireLogin": "TRUE"})
    try:
        os.makedirs(os.path.join(tree.root, "bob"))
        tree.start()
        results.run("control reset during an upload", check_control_reset_during_upload, results, tree)
    finally:
        tree.cleanup()


def check_control_reset_during_upload(results, tree):
    """The control connection reset under its TLS while an upload runs: the
    upload is logged as failed, and the reply that cannot go out is not
    taken for a time-out."""
    ftp = h.login_tls(tree.port, "bob", PASSWORD)
    ftp.voidcmd("TYPE I")
    connection = ftp.transfercmd("STOR reset.bin")
    connection.sendall(payload(FILE_SIZE, 7))
    control = socket.socket(fileno=ftp.sock.detach())
    control.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    control.close()
    failed = lambda: [m for m in records(tree, 3000006) if "reset.bin" in m]
    results.check("the cut upload is logged as failed", h.wait_until(failed, h.IO_TIMEOUT), records(tree, 3000006))
    connection.close()
    h.check_stopped(results, tree)
    timed_out = [m for m in records(tree, 3000005) if "bob" in m]
    results.equal("no control time-out is logged for it", timed_out, [])


def check_abort_of_stopped_download(results, options):
    """RFC 959's abort under PROT P: the client stops reading a download and
    sends ABOR, leaving the data connection to the server. 426 and then 226
    come within IO_TIMEOUT, where the data time-out is ten times as long:
    the server ends the data connection at once, without waiting to send
    close_notify into a window the client never opens again."""
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={},
                  data_timeout=int(10 * h.IO_TIMEOUT))
    try:
        os.makedirs(home(tree))
        h.write_file(os.path.join(home(tree), "big.bin"), os.urandom(64 << 20))
        tree.start()
        for passive in (True, False):
            mode = "passive" if passive else "active"
            ftp = h.login_tls(tree.port, "alice", PASSWORD, passive=passive)
            try:
                ftp.voidcmd("TYPE I")
                connection = ftp.transfercmd("RETR big.bin")
                results.check("%s: the download begins" % mode, len(connection.recv(65536)) > 0)
                # Nothing more is read; the server's buffers fill.
                reply = ftp.abort()
                results.check("%s: ABOR is answered 426" % mode, reply.startswith("426"), reply)
                results.check("%s: then 226" % mode, ftp.getresp().startswith("226"))
                results.equal("%s: the session goes on" % mode, ftp.voidcmd("NOOP")[:3], "200")
                connection.close()
                ftp.quit()
            finally:
                ftp.close()
        h.check_stopped(results, tree)
        failed = [m for m in records(tree, 3000006) if "big.bin" in m]
        results.equal("both aborted downloads are logged as failed", len(failed), 2)
    finally:
        tree.cleanup()


def check_server_without_tls(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")])
    try:
        os.makedirs(home(tree))
        tree.start()
        ftp = h.login(tree.port, "alice", PASSWORD)
        for command in ("AUTH TLS", "PBSZ 0", "PROT P"):
            results.equal("without TLS %s is unknown" % command, h.reply_code(ftp, command), "500")
        ftp.quit()
        h.check_stopped(results, tree)
        settings = h.parse_xml(tree.tls_path).find("tls")
        results.equal("tls.xml is written at exit with TLS off", settings.findtext("enabled"), "FALSE")
        results.equal("... and the default certificate", settings.findtext("certificateFile"),
                      h.win32_path(tree.certificate_path))
        results.check("no certificate was made", not os.path.exists(tree.certificate_path))

        # A tls.xml that does not read stops the start: no server that
        # should require TLS runs without it.
        h.write_file(tree.tls_path, b"<application><tls><enabled>TRUE")
        tree.write_config()
        done = subprocess.run([options.server], cwd=os.path.join(tree.program, "bin"), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=h.PROCESS_TIMEOUT)
        results.equal("a broken tls.xml stops the start", done.returncode, 3)
        results.check("... naming the file", b"tls.xml" in done.stderr, done.stderr)
        results.equal("... and leaves it as it was", h.read_file(tree.tls_path), b"<application><tls><enabled>TRUE")
    finally:
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_tls")
    results.run("TLS required", check_required_server, results, options)
    results.run("TLS switches turned", check_lenient_server, results, options)
    results.run("TLS off", check_server_without_tls, results, options)
    results.run("TLS control reset", check_reset_server, results, options)
    results.run("ABOR of a download the client stopped reading", check_abort_of_stopped_download, results,
                options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
