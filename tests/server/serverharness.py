"""Shared helpers of the server's whole-system tests.

A Tree lays out an installed server in a temporary folder from the
repository's dist/ trees: the program folder (bin, cnf with initial.xml,
res), the data folder (cnf with config.xml, dat with account.xml and
failure.xml, log), an FTP root and a folder beside it that no session may
reach. The accounts are written by OrvaFtpServerCoreDev's helper mode, so
their passwords are stored by the program's own code. The server runs from
the program's bin folder and stops when its standard input closes.

Every wait is bounded: sockets carry a time-out, the server's start and stop
have deadlines, and waits for the server to notice something poll until a
deadline instead of sleeping a fixed time.
"""

import argparse
import ftplib
import io
import os
import re
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import xml.etree.ElementTree as ET

HOST = "127.0.0.1"
# Bound for one reply, one connect, one data read: far above any machine's pace.
IO_TIMEOUT = 60.0
# Bound for the server to start or stop.
PROCESS_TIMEOUT = 60.0
# The settings' time-outs, in seconds: short, but far above a reply's time
# (a login's salted hash takes up to a second on a heavily loaded machine,
# and a test may log thirty sessions in one after the other before it uses
# them).
CONTROL_TIMEOUT = 30
DATA_TIMEOUT = 4


def parse_arguments(parser=None):
    """The options; parser: one with more arguments, --server, --dist,
    --curl and --lftp among them."""
    if parser is None:
        parser = argparse.ArgumentParser()
        parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev")
        parser.add_argument("--dist", required=True, help="the repository's dist folder")
        parser.add_argument("--curl", default="", help="path of curl (empty: not found)")
        parser.add_argument("--lftp", default="", help="path of lftp (empty: not found)")
    options = parser.parse_args()
    options.server = os.path.abspath(options.server)
    try:
        with socket.socket() as s:
            s.bind((HOST, 0))
    except OSError as error:
        print("skipped: no loopback network here (%s)" % error, flush=True)
        sys.exit(77)
    return options


def win32_path(path):
    """The program's own form of a Linux path: C: is the Linux root."""
    return "C:" + os.path.abspath(path).replace("/", "\\")


# free_run's ports come in blocks, each claimed by a lock file that the
# claiming test holds while it lives: tests running side by side (both
# suites at once too) probe the same ports, and a run that is free when
# probed may be bound by another test's server before ours binds it.
RUN_FIRST, RUN_END, RUN_BLOCK = 21000, 32000, 50
RUN_LOCKS = os.path.join(tempfile.gettempdir(), "orva-test-ports")
_claimed_runs = []


def _claim_blocks(base, count):
    """Lock files of the blocks covering count ports from base, held, or
    None when another test holds one of them."""
    import fcntl
    if not os.path.isdir(RUN_LOCKS):
        os.makedirs(RUN_LOCKS, exist_ok=True)
        try:
            # Every user's tests claim ports here.
            os.chmod(RUN_LOCKS, 0o1777)
        except OSError:
            pass
    held = []
    for block in range(base, base + count, RUN_BLOCK):
        try:
            descriptor = os.open(os.path.join(RUN_LOCKS, "%d" % block), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
        except PermissionError:
            # Another user's lock file: its tests are not ours to keep out.
            continue
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(descriptor)
            for other in held:
                os.close(other)
            return None
        held.append(descriptor)
    return held


def free_run(count):
    """count free ports in a row below the system's ephemeral ports, kept
    from every other test's free_run while this process lives."""
    import random
    bases = list(range(RUN_FIRST, RUN_END - count, RUN_BLOCK))
    random.shuffle(bases)
    for base in bases:
        held = _claim_blocks(base, count)
        if held is None:
            continue
        holders = []
        try:
            for port in range(base, base + count):
                s = socket.socket()
                holders.append(s)
                s.bind(("", port))
            _claimed_runs.extend(held)
            return base
        except OSError:
            for descriptor in held:
                os.close(descriptor)
            continue
        finally:
            for s in holders:
                s.close()
    raise RuntimeError("no free ports in a row")


def free_port(address=""):
    """A free port below the system's ephemeral ports and below free_run's:
    a port the system hands out could become some client connection's own
    before the server under test binds it."""
    import random
    for _ in range(1000):
        port = random.randrange(10000, 21000)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind((address, port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port")


# --- XML files of the tree ---------------------------------------------------

def parse_xml(path):
    """A Shift_JIS data file as an element tree (expat knows no Shift_JIS)."""
    with open(path, "rb") as f:
        text = f.read().decode("cp932")
    text = re.sub(r"^\s*<\?xml[^>]*\?>", "", text)
    return ET.fromstring(text)


def write_xml(path, root):
    body = ET.tostring(root, encoding="unicode")
    with open(path, "wb") as f:
        f.write(('<?xml version="1.0" encoding="Shift_JIS"?>\r\n' + body + "\r\n").encode("cp932"))


def config_values(path):
    """The settings of a config.xml or initial.xml: {name: text}."""
    root = parse_xml(path)
    config = root.find("config")
    return {child.tag: (child.text or "") for child in config} if config is not None else {}


def records_of(path, tag):
    """maxId and the records of account.xml or failure.xml: each record a
    dict of its fields, its id attribute as a number under "@id"."""
    root = parse_xml(path)
    max_id = root.findtext("maxId")
    records = []
    for element in root.findall(tag):
        record = {child.tag: (child.text or "") for child in element}
        record["@id"] = int(element.get("id", "-1"))
        records.append(record)
    return (int(max_id) if max_id is not None else None), records


class Rule:
    """One failure rule as failure.xml stores it."""

    def __init__(self, name, request_type, code=0, message="", response_type=0, method="",
                 option="", user="", address="", enabled=True):
        self.fields = [
            ("isEnable", "TRUE" if enabled else "FALSE"),
            ("name", name),
            ("condUserName", user),
            ("condTime", "0"),
            ("condIpAddress", address),
            ("requestType", str(request_type)),
            ("method", method),
            ("option", option),
            ("responseType", str(response_type)),
            ("code", str(code)),
            # failure.xml keeps a line break as the text "&#xA".
            ("message", message.replace("\r\n", "&#xA")),
        ]


class Account:
    def __init__(self, name, password, user_dir, login_dir="", status=1):
        self.name = name
        self.password = password
        self.user_dir = user_dir
        self.login_dir = login_dir
        self.status = status


# One log line: date-time, level, code, source(method|line), ":" and the text.
LOG_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} (\S+)\s+C(\d{7}) "
                      r"\S+?\((\S*)\|\d+\) :(.*)$")


class Record:
    def __init__(self, code, method, message):
        self.code = code
        self.method = method
        self.message = message

    def __repr__(self):
        return "C%07d %s %r" % (self.code, self.method, self.message[:80])


def write_log_settings(data, values):
    """cnf/log.xml of the data folder with these settings."""
    root = ET.Element("application")
    group = ET.SubElement(root, "log")
    for name, value in values.items():
        ET.SubElement(group, name).text = str(value)
    write_xml(os.path.join(data, "cnf", "log.xml"), root)


def write_defender_settings(data, values):
    """cnf/defender.xml of the data folder with these settings."""
    root = ET.Element("application")
    group = ET.SubElement(root, "defender")
    for name, value in values.items():
        ET.SubElement(group, name).text = str(value)
    write_xml(os.path.join(data, "cnf", "defender.xml"), root)


def write_key_file(path):
    """A password key file of its own, in the form the install writes:
    an origin and 201 keys of printable characters, as hex digits."""
    import secrets
    alphabet = "".join(chr(c) for c in range(0x21, 0x7F))

    def text(length):
        return "".join(secrets.choice(alphabet) for _ in range(length)).encode("ascii").hex()

    lines = ["# a test tree's own key", "origin " + text(18)] + [text(32) for _ in range(201)]
    with open(path, "w", newline="\n", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


# --- the installed tree and its server ----------------------------------------

class Tree:
    """An installed server in a temporary folder."""

    def __init__(self, options, accounts, rules=(), user_number=10, is_failure=True,
                 root_name="ftproot", root_suffix="", base=None, tls=None, published_key=False,
                 defender=False, control_timeout=CONTROL_TIMEOUT, data_timeout=DATA_TIMEOUT,
                 record_bound=False):
        """base: an empty folder to lay the tree out in, which the caller
        removes; None: a temporary folder that cleanup() removes. tls: the
        settings of cnf/tls.xml ({name: text}; the certificate and key in the
        data folder's cnf unless given), None: no tls.xml (TLS off).
        published_key: keep the distribution's password key, which the
        server replaces at its start; else the tree gets a key of its own, as
        an installation does. defender: keep the defender at its defaults
        (cnf/defender.xml); else it is off (tests fail logins and end
        sessions without one on purpose, from several loopback addresses).
        record_bound: keep the default bound on the records an account (or
        every session before its login) may write a second; else there is
        none.
        control_timeout, data_timeout: the settings' time-outs in seconds."""
        self.options = options
        self.control_timeout = control_timeout
        self.data_timeout = data_timeout
        self.base_holder = tempfile.TemporaryDirectory(prefix="orvaserver-") if base is None else None
        self.base = self.base_holder.name if base is None else base
        self.program = os.path.join(self.base, "prog")
        self.data = os.path.join(self.base, "data")
        self.root = os.path.join(self.base, root_name)
        self.outside = os.path.join(self.base, "outside")
        shutil.copytree(os.path.join(options.dist, "appProg"), self.program)
        shutil.copytree(os.path.join(options.dist, "appData"), self.data)
        for folder in (os.path.join(self.program, "bin"), os.path.join(self.program, "cnf"),
                       os.path.join(self.data, "dat"), os.path.join(self.data, "log"),
                       self.root, self.outside):
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(self.outside, "secret.txt"), "wb") as f:
            f.write(b"outside the root\n")
        self.config_path = os.path.join(self.data, "cnf", "config.xml")
        self.account_path = os.path.join(self.data, "dat", "account.xml")
        self.failure_path = os.path.join(self.data, "dat", "failure.xml")
        self.log_path = os.path.join(self.data, "log", "OrvaFtpServer.log")
        self.security_log_path = os.path.join(self.data, "log", "OrvaFtpSecurity.log")
        self.tls_path = os.path.join(self.data, "cnf", "tls.xml")
        self.network_path = os.path.join(self.data, "cnf", "network.xml")
        self.certificate_path = os.path.join(self.data, "cnf", "OrvaFtpServer.crt")
        self.key_path = os.path.join(self.data, "cnf", "OrvaFtpServer.key")
        self.user_number = user_number
        # Written after the root's path in config.xml ("\\" for a trailing separator).
        self.root_suffix = root_suffix
        self.is_failure = is_failure
        self.port = None
        self.process = None
        self._write_initial()
        if not published_key:
            write_key_file(os.path.join(self.data, "cnf", "OrvaPasswordKey.txt"))
        if not defender:
            write_defender_settings(self.data, {"enabled": "FALSE"})
        log_settings = {}
        if not record_bound:
            # And make many records quickly on purpose.
            log_settings["recordsPerSecond"] = 0
        if log_settings:
            write_log_settings(self.data, log_settings)
        self._write_accounts(accounts)
        self._write_rules(rules)
        if tls is not None:
            self.write_tls(tls)

    def write_tls(self, settings):
        """cnf/tls.xml with the settings given over TLS on and the default
        file names; what it holds, as written."""
        values = {"enabled": "TRUE", "requireLogin": "FALSE", "requireData": "FALSE",
                  "certificateFile": win32_path(self.certificate_path), "keyFile": win32_path(self.key_path)}
        values.update(settings)
        root = ET.Element("application")
        group = ET.SubElement(root, "tls")
        for name in ["enabled", "requireLogin", "requireData", "certificateFile", "keyFile"] + \
                [name for name in settings if name not in values or name not in
                 ("enabled", "requireLogin", "requireData", "certificateFile", "keyFile")]:
            ET.SubElement(group, name).text = values[name]
        write_xml(self.tls_path, root)
        return values

    def write_network(self, settings):
        """cnf/network.xml holding these settings ({name: text}) only."""
        root = ET.Element("application")
        group = ET.SubElement(root, "network")
        for name, value in settings.items():
            ET.SubElement(group, name).text = value
        write_xml(self.network_path, root)

    def network_values(self):
        """The settings network.xml holds: {name: text}."""
        group = parse_xml(self.network_path).find("network")
        return {child.tag: (child.text or "") for child in group}

    def _write_initial(self):
        root = ET.Element("application")
        config = ET.SubElement(root, "config")
        for name, value in (("programDir", win32_path(self.program)),
                            ("dataDir", win32_path(self.data))):
            ET.SubElement(config, name).text = value
        write_xml(os.path.join(self.program, "cnf", "initial.xml"), root)

    def write_config(self):
        """config.xml with a free port; what it holds, as written."""
        self.port = free_port()
        values = [
            ("port", str(self.port)),
            ("programDir", win32_path(self.program)),
            ("dataDir", win32_path(self.data)),
            ("rootDir", win32_path(self.root) + self.root_suffix),
            ("controlTimeout", str(self.control_timeout)),
            ("dataTimeout", str(self.data_timeout)),
            ("userNumber", str(self.user_number)),
            ("initStart", "TRUE"),
            ("initTaskIn", "FALSE"),
            ("isFailure", "TRUE" if self.is_failure else "FALSE"),
            ("confirmClose", "TRUE"),
        ]
        root = ET.Element("application")
        config = ET.SubElement(root, "config")
        for name, value in values:
            ET.SubElement(config, name).text = value
        write_xml(self.config_path, root)
        return dict(values)

    def _write_accounts(self, accounts):
        lines = "".join("%s\t%s\t%d\t%s\t%s\n" % (a.name, a.password, a.status, a.user_dir,
                                                 a.login_dir) for a in accounts)
        done = subprocess.run([self.options.server, "--write-accounts", self.account_path,
                               os.path.join(self.data, "cnf", "OrvaPasswordKey.txt")],
                              input=lines.encode("cp932"), timeout=PROCESS_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError("the account helper ended with %d" % done.returncode)

    def _write_rules(self, rules):
        root = ET.Element("failures")
        ET.SubElement(root, "maxId").text = str(len(rules))
        for number, rule in enumerate(rules, 1):
            element = ET.SubElement(root, "failure", id=str(number))
            for name, value in rule.fields:
                ET.SubElement(element, name).text = value
        write_xml(self.failure_path, root)

    def start(self):
        """Starts the server on a free port (a port taken meanwhile is tried
        again with another)."""
        for _ in range(3):
            self.written_config = self.write_config()
            self.identities_at_start = self.data_file_identities()
            self.process = subprocess.Popen([self.options.server],
                                            cwd=os.path.join(self.program, "bin"),
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            line = self._first_line()
            if line is not None:
                if ("port %d" % self.port).encode() not in line:
                    self.kill()
                    raise RuntimeError("unexpected first line: %r" % line)
                return self
            code = self.process.wait(PROCESS_TIMEOUT)
            self.process.stdout.close()
            self.process.stdin.close()
            self.process = None
            if code != 1:
                raise RuntimeError("OrvaFtpServerCoreDev did not start: exit code %r" % code)
        raise RuntimeError("OrvaFtpServerCoreDev found no free port")

    def data_file_identities(self):
        """(device, inode, time written) of config.xml, account.xml and
        failure.xml: the server writes a file anew (temporary file and
        rename), so a file it wrote back is another file. The time too: a
        file written anew twice (an admin command, then the shutdown) may get
        the first one's freed inode number back."""
        identities = []
        for path in (self.config_path, self.account_path, self.failure_path):
            status = os.stat(path)
            identities.append((status.st_dev, status.st_ino, status.st_mtime_ns))
        return identities

    def _first_line(self):
        """The listening line, or None when the process ended without it."""
        deadline = time.monotonic() + PROCESS_TIMEOUT
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                raise RuntimeError("OrvaFtpServerCoreDev did not report listening: %r" % line)
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1)
                if not chunk:
                    return None
                line += chunk
        return line

    def stop(self, by_signal=False):
        """Closes stdin (or sends SIGTERM) and waits; the exit code, None
        when it had to be killed."""
        if self.process is None:
            return None
        if by_signal:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            return self.process.wait(PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.kill()
            return None
        finally:
            self.process.stdout.close()
            self.process = None

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)

    def cleanup(self):
        self.kill()
        if self.base_holder is not None:
            self.base_holder.cleanup()

    def log_records(self, path=None):
        """The log file's records (or another log file's, in the same form)
        as Record objects, continuation lines joined."""
        path = self.log_path if path is None else path
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            text = f.read().decode("cp932", errors="replace")
        records = []
        for line in text.split("\n"):
            line = line.rstrip("\r")
            match = LOG_LINE.match(line)
            if match:
                records.append(Record(int(match.group(2)), match.group(3), match.group(4)))
            elif records and line:
                records[-1].message += "\n" + line
        return records

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read()


# --- checks -------------------------------------------------------------------

class Results:
    """Counts checks; a failing check prints what was expected and seen."""

    def __init__(self, title):
        self.title = title
        self.passed = 0
        self.failed = 0
        self.lock = threading.Lock()

    def check(self, name, condition, detail=""):
        with self.lock:
            if condition:
                self.passed += 1
            else:
                self.failed += 1
                print("FAIL %s%s" % (name, (": " + str(detail)) if detail else ""), flush=True)
        return condition

    def equal(self, name, seen, expected):
        return self.check(name, seen == expected, "expected %r, got %r" % (expected, seen))

    def run(self, name, function, *arguments):
        """Runs one group of checks; an exception counts as one failure."""
        try:
            function(*arguments)
        except Exception:
            self.check(name, False, "exception:\n" + traceback.format_exc())

    def finish(self):
        print("%s: %d passed, %d failed" % (self.title, self.passed, self.failed), flush=True)
        return 0 if self.failed == 0 and self.passed > 0 else 1


def check_stopped(results, tree):
    results.equal("the server stops cleanly (exit code; None: killed)", tree.stop(), 0)


def check_rewritten(results, tree):
    """The shutdown wrote the three data files back (each is a new file)."""
    after = tree.data_file_identities()
    for name, before, now in zip(("config.xml", "account.xml", "failure.xml"),
                                 tree.identities_at_start, after):
        results.check("the shutdown wrote %s back" % name, before != now)


def check_no_password(results, tree, passwords):
    """The log holds no password text (the PASS lines show "****")."""
    text = tree.log_text()
    for password in passwords:
        results.check("no password %r in the log" % password,
                      password.encode("cp932") not in text)


def check_sequence(results, name, codes, expected):
    """expected appears in codes in this order (other codes may lie between)."""
    position = 0
    for code in codes:
        if position < len(expected) and code == expected[position]:
            position += 1
    return results.check(name, position == len(expected),
                         "expected %r in order within %r" % (expected, codes))


def check_rules_written_back(results, tree, before):
    """failure.xml as written back holds the rules as they were laid out
    (the writer adds the record stamps, which the tree left out)."""
    max_id, rules = records_of(tree.failure_path, "failure")
    results.equal("failure.xml keeps maxId", max_id, before[0])
    stamps = {"createUid", "createDate", "updateUid", "updateDate"}
    results.equal("failure.xml adds only the record stamps",
                  [sorted(set(r) - set(b)) for r, b in zip(rules, before[1])],
                  [sorted(stamps - set(b)) for b in before[1]])
    results.equal("failure.xml reloads equal",
                  [{k: v for k, v in r.items() if k in b} for r, b in zip(rules, before[1])],
                  before[1])
    results.equal("failure.xml keeps every rule", len(rules), len(before[1]))


# --- clients ------------------------------------------------------------------

def connect(port, source=None, encoding="cp932"):
    ftp = ftplib.FTP(encoding=encoding)
    if source is not None:
        ftp.source_address = (source, 0)
    ftp.connect(HOST, port, timeout=IO_TIMEOUT)
    return ftp


def login(port, user, password, passive=True, limit=PROCESS_TIMEOUT):
    """A logged-in client. Sessions whose clients have just closed still
    count towards the connection limit until their threads see the close,
    which a loaded machine can delay: a 421 greeting is retried until the
    deadline."""
    deadline = time.monotonic() + limit
    while True:
        ftp = ftplib.FTP(encoding="cp932")
        try:
            ftp.connect(HOST, port, timeout=IO_TIMEOUT)
            break
        except ftplib.error_temp as error:
            ftp.close()
            if not str(error).startswith("421") or time.monotonic() >= deadline:
                raise
            time.sleep(0.05)
    ftp.login(user, password)
    ftp.set_pasv(passive)
    return ftp


def tls_context():
    """A client's TLS context that takes the server's self-signed
    certificate, as curl -k and lftp's ssl:verify-certificate no do."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class FTP_TLS(ftplib.FTP_TLS):
    """ftplib's FTP_TLS resuming the control connection's TLS session on
    every data connection, as a server that keeps its data connections from
    being taken over requires. The standard class shakes hands afresh on
    each one, which such servers refuse."""

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size


def connect_tls(port):
    """A client whose control connection runs TLS (AUTH TLS), not logged in."""
    ftp = FTP_TLS(context=tls_context(), encoding="cp932")
    ftp.connect(HOST, port, timeout=IO_TIMEOUT)
    ftp.auth()
    return ftp


def login_tls(port, user, password, protect=True, passive=True):
    """A client logged in inside TLS (AUTH TLS first), with PROT P when
    protect, else PROT C."""
    ftp = connect_tls(port)
    ftp.login(user, password)
    if protect:
        ftp.prot_p()
    else:
        # ftplib's prot_c leaves out the PBSZ that PROT needs first.
        ftp.voidcmd("PBSZ 0")
        ftp.prot_c()
    ftp.set_pasv(passive)
    return ftp


def login_code(ftp, user, password):
    """Logs in; "230", or the refusal's code (the connection is then closed)."""
    try:
        ftp.login(user, password)
        return "230"
    except ftplib.error_perm as error:
        ftp.close()
        return error_code(error)


def error_code(error):
    return str(error)[:3]


def reply_code(ftp, command):
    """Sends one command; its reply code whether it is an error or not."""
    try:
        return ftp.sendcmd(command)[:3]
    except ftplib.all_errors as error:
        return error_code(error)


def retrieve(ftp, path):
    chunks = []
    ftp.retrbinary("RETR " + path, chunks.append, blocksize=65536)
    return b"".join(chunks)


def retrieve_code(ftp, path):
    """RETR with a data connection: "226" when it succeeded, else the code."""
    try:
        retrieve(ftp, path)
        return "226"
    except ftplib.all_errors as error:
        return error_code(error)


def store_code(ftp, path, data):
    try:
        return store(ftp, path, data)[:3]
    except OSError as error:
        # The server cut the data connection while the client still wrote
        # (a quota or a refusal mid-upload): its reply waits on the control
        # connection, and it is that reply the caller asks for.
        try:
            return ftp.getresp()[:3]
        except ftplib.Error as reply:
            return error_code(reply)
        except (OSError, EOFError):
            return error_code(error)
    except ftplib.all_errors as error:
        return error_code(error)


def store(ftp, path, data):
    return ftp.storbinary("STOR " + path, io.BytesIO(data), blocksize=65536)


def read_to_end(sock):
    """Everything a data connection brings until the server closes it."""
    received = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return received
        received += chunk


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Raw:
    """A control connection without ftplib: exact lines, exact replies."""

    def __init__(self, port, source=None, timeout=IO_TIMEOUT, host=HOST):
        self.sock = socket.create_connection(
            (host, port), timeout=timeout,
            source_address=(source, 0) if source is not None else None)
        self.buffer = b""

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\r\n")

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("control connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("latin-1")

    def reply(self):
        """One whole reply: (code, [lines without their LF])."""
        first = self.line()
        lines = [first]
        if len(first) >= 4 and first[3] == "-":
            code = first[:3]
            while True:
                line = self.line()
                lines.append(line)
                if line.startswith(code + " "):
                    break
        return first[:3], lines

    def command(self, line):
        self.send(line)
        return self.reply()

    def pasv(self):
        """PASV; a data connection to the address it names."""
        code, lines = self.command("PASV")
        if code != "227":
            raise RuntimeError("PASV answered %r" % lines)
        text = lines[-1]
        numbers = text[text.index("(") + 1:text.index(")")].split(",")
        return socket.create_connection((".".join(numbers[:4]),
                                         int(numbers[4]) * 256 + int(numbers[5])),
                                        timeout=IO_TIMEOUT)

    def closed_within(self, limit):
        """True when the server closes the connection within limit seconds
        (anything it still sends is kept in the buffer)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                return False
            except OSError:
                return True
            if not chunk:
                return True
            self.buffer += chunk
        return False

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def wrong_passwords(raw, count, user="nobody"):
    """Up to count wrong passwords on a greeted connection; their replies,
    up to a ban's 421, after which the session is over. The name is no
    account's, so that no account is locked by them."""
    codes = []
    for _ in range(count):
        raw.command("USER " + user)
        codes.append(raw.command("PASS wrong")[0])
        if codes[-1] == "421":
            break
    return codes


def fail_logins(tree, source, count, user="nobody"):
    """wrong_passwords in one new session of the tree's from the source."""
    raw = Raw(tree.port, source=source)
    try:
        raw.reply()
        return wrong_passwords(raw, count, user)
    finally:
        raw.close()


def refused_at_accept(port, source):
    """True when the server closes a connection from the source without a
    greeting."""
    raw = Raw(port, source=source)
    try:
        raw.reply()
        return False
    except (EOFError, ConnectionResetError):
        return True
    finally:
        raw.close()


class SlowLog:
    """A server's writes to its log held back at their start by strace
    attached to it, as a busy disk holds them: a reply sent before its
    command's records were written reaches the client while they are still
    on their way. What strace saw of those writes goes to trace."""

    # Microseconds each write to the log waits.
    DELAY = 200000

    def __init__(self, pid, log, folder):
        self.pid, self.log = pid, log
        self.trace = os.path.join(folder, "log-writes.trace")
        self.said = os.path.join(folder, "log-writes.strace")

    def __enter__(self):
        with open(self.said, "wb") as said:
            self.process = subprocess.Popen(
                ["strace", "-f", "-p", str(self.pid), "-P", self.log, "-s", "200", "-e", "trace=write",
                 "-e", "inject=write:delay_enter=%d" % self.DELAY, "-o", self.trace],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=said, start_new_session=True)
        return self

    def __exit__(self, *failure):
        # strace lets the service go on as it was when it leaves.
        self.process.send_signal(signal.SIGINT)
        self.process.wait(PROCESS_TIMEOUT)

    def told(self):
        with open(self.said, "rb") as said:
            return said.read().decode(errors="replace")

    def holds_every_thread(self):
        """Each thread the service has is traced: strace names the process
        once it has taken all of its threads (and follows a thread it
        starts later from its start)."""
        said = re.search(r"Process %d attached( with \d+ threads)?\n" % self.pid, self.told())
        return self.process.poll() is None and said is not None

    def saw(self, text):
        """A write to the log holding text was traced (so was held back)."""
        if not os.path.exists(self.trace):
            return False
        with open(self.trace, "rb") as trace:
            return text.encode() in trace.read()


def wait_until(predicate, limit, pause=0.05):
    """Polls predicate until it is true or limit seconds have passed."""
    deadline = time.monotonic() + limit
    while True:
        if predicate():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(pause)


def main_guard(function):
    """Runs a test script's main; a crash outside the checks fails the test."""
    try:
        sys.exit(function())
    except Exception:
        traceback.print_exc()
        print("0 passed, 1 failed", flush=True)
        sys.exit(1)
