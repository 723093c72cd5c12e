"""The network settings of cnf/network.xml through the server core: PASV
names the configured address and a port of the configured range, and the
implicit FTPS port serves curl's ftps:// (list, get, put) and a client of
Python's ssl module with TLS before the greeting and data protected; the
port is not served, and the log says why, while TLS is off."""

import os
import socket
import ssl
import subprocess
import xml.etree.ElementTree as ET

import serverharness as h

PASSWORD = "net-pw"
# A loopback address of its own: any 127.x.y.z reaches the listener, so a
# PASV naming it can be followed, and it is not the control connection's.
PUBLIC_ADDRESS = "127.0.0.2"


def records(tree, code):
    return [r.message for r in tree.log_records() if r.code == code]


def write_network(tree, **settings):
    """cnf/network.xml: the defaults with these settings over them."""
    values = {"utf8Names": "TRUE", "passivePortFirst": "49152", "passivePortLast": "65534",
              "passiveAddress": "", "downloadLimit": "0", "uploadLimit": "0", "serverLimit": "0",
              "implicitTlsEnabled": "FALSE", "implicitTlsPort": "990"}
    values.update({name: str(value) for name, value in settings.items()})
    root = ET.Element("application")
    group = ET.SubElement(root, "network")
    for name in ("utf8Names", "passivePortFirst", "passivePortLast", "passiveAddress", "downloadLimit",
                 "uploadLimit", "serverLimit", "implicitTlsEnabled", "implicitTlsPort"):
        ET.SubElement(group, name).text = values[name]
    h.write_xml(os.path.join(tree.data, "cnf", "network.xml"), root)


def read_all(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


def check_passive(results, tree, first):
    ftp = h.login(tree.port, "alice", PASSWORD)
    answer = ftp.sendcmd("PASV")
    numbers = [int(n) for n in answer[answer.index("(") + 1:answer.index(")")].split(",")]
    address = ".".join(str(n) for n in numbers[:4])
    port = numbers[4] * 256 + numbers[5]
    results.equal("PASV names the configured address", address, PUBLIC_ADDRESS)
    results.check("PASV's port is in the configured range", first <= port <= first + 2, port)
    data = socket.create_connection((address, port), timeout=h.IO_TIMEOUT)
    ftp.putcmd("NLST")
    results.check("150 for the listing", ftp.getresp().startswith("150"))
    results.check("the listing comes through the named address", b"hello.txt" in read_all(data))
    data.close()
    results.check("226 after it", ftp.voidresp().startswith("226"))
    extended = ftp.sendcmd("EPSV")
    port = int(extended.split("|||")[1].split("|")[0])
    results.check("EPSV's port is in the range too", first <= port <= first + 2, extended)
    ftp.quit()


def curl(options, *arguments):
    done = subprocess.run([options.curl, "--silent", "--show-error", "--max-time", "60", "-k"] + list(arguments),
                          capture_output=True, timeout=h.PROCESS_TIMEOUT)
    return done.returncode, done.stdout, done.stderr


def check_curl_implicit(results, tree, options, implicit):
    if not options.curl:
        print("note: curl not found; its ftps:// transfers not tried")
        return
    base = "ftps://127.0.0.1:%d" % implicit
    user = "alice:" + PASSWORD
    data = os.urandom(200000)
    source = os.path.join(tree.base, "up.bin")
    h.write_file(source, data)
    code, _, error = curl(options, "--user", user, "-T", source, base + "/up.bin")
    results.equal("curl ftps:// upload", (code, error), (0, b""))
    results.equal("curl's uploaded bytes", h.read_file(os.path.join(tree.root, "alice", "up.bin")), data)
    code, body, error = curl(options, "--user", user, base + "/up.bin")
    results.equal("curl ftps:// download", (code, error, body == data), (0, b"", True))
    code, listing, error = curl(options, "--user", user, base + "/")
    results.check("curl ftps:// lists the home", code == 0 and b"up.bin" in listing, (code, error))


class TlsLines:
    """A control connection over TLS from its first byte."""

    def __init__(self, port, context):
        raw = socket.create_connection(("127.0.0.1", port), timeout=h.IO_TIMEOUT)
        self.sock = context.wrap_socket(raw)
        self.buffer = b""

    def reply(self):
        while True:
            end = self.buffer.find(b"\r\n")
            if end < 0:
                chunk = self.sock.recv(4096)
                if not chunk:
                    return ""
                self.buffer += chunk
                continue
            line = self.buffer[:end].decode("cp932")
            self.buffer = self.buffer[end + 2:]
            if len(line) >= 4 and line[3] == " ":
                return line

    def ask(self, line):
        self.sock.sendall(line.encode("cp932") + b"\r\n")
        return self.reply()


def check_python_implicit(results, tree, implicit):
    context = h.tls_context()
    control = TlsLines(implicit, context)
    results.check("the greeting comes inside TLS", control.reply().startswith("220 "))
    results.equal("AUTH on the secured connection", control.ask("AUTH TLS")[:3], "503")
    control.ask("USER alice")
    results.check("login inside TLS", control.ask("PASS " + PASSWORD).startswith("230 "))
    # No PBSZ, no PROT: data is protected already.
    answer = control.ask("EPSV")
    port = int(answer.split("|||")[1].split("|")[0])
    raw = socket.create_connection(("127.0.0.1", port), timeout=h.IO_TIMEOUT)
    control.sock.sendall(b"NLST\r\n")
    results.check("150 for the listing", control.reply().startswith("150"))
    data = context.wrap_socket(raw, session=control.sock.session)
    results.check("the data connection resumed the control connection's session", data.session_reused)
    results.check("the listing comes inside TLS", b"up.bin" in read_all(data))
    data.close()
    results.check("226 after it", control.reply().startswith("226"))
    control.ask("QUIT")
    control.sock.close()
    served = records(tree, 2000050)
    results.check("the start logs the implicit port", any("[%d]" % implicit in m for m in served), served)
    results.check("TLS begun is logged", len(records(tree, 2000032)) >= 1)


def run_configured(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={})
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello\n")
        first = h.free_run(3)
        implicit = h.free_run(1)
        write_network(tree, passiveAddress=PUBLIC_ADDRESS, passivePortFirst=first, passivePortLast=first + 2,
                      implicitTlsEnabled="TRUE", implicitTlsPort=implicit)
        tree.start()
        results.run("passive address and range", check_passive, results, tree, first)
        results.run("curl ftps://", check_curl_implicit, results, tree, options, implicit)
        results.run("Python ssl on the implicit port", check_python_implicit, results, tree, implicit)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def implicit_tree(options, **tree_options):
    """alice's tree with the implicit FTPS port on a free port, not started:
    (tree, port)."""
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], **tree_options)
    os.makedirs(os.path.join(tree.root, "alice"))
    implicit = h.free_run(1)
    write_network(tree, implicitTlsEnabled="TRUE", implicitTlsPort=implicit)
    return tree, implicit


def run_implicit_over_limit(results, options):
    """With the connection limit reached, the implicit FTPS port closes a
    new connection before any handshake (a 421 could not be read without
    TLS): the client's handshake fails on a closed connection, the log has
    the limit's record and no failed handshake, and once a session is free
    the port serves again."""
    tree, implicit = implicit_tree(options, tls={}, user_number=1)
    try:
        tree.start()
        holder = h.login(tree.port, "alice", PASSWORD)
        raw = socket.create_connection(("127.0.0.1", implicit), timeout=h.IO_TIMEOUT)
        try:
            h.tls_context().wrap_socket(raw)
            shaken = True
        except (ssl.SSLError, OSError):
            shaken = False
        finally:
            raw.close()
        results.check("over the limit no handshake is made", not shaken)
        results.check("the limit's record is written",
                      h.wait_until(lambda: any("最大接続数=[1]" in m for m in records(tree, 3000001)), h.IO_TIMEOUT),
                      records(tree, 3000001))
        results.equal("no failed handshake is logged for it", records(tree, 3000012), [])
        holder.quit()
        context = h.tls_context()

        def greeted():
            try:
                control = TlsLines(implicit, context)
            except (ssl.SSLError, OSError):
                return False
            try:
                return control.reply().startswith("220 ")
            finally:
                control.sock.close()

        results.check("with the session gone the implicit port greets again", h.wait_until(greeted, h.IO_TIMEOUT))
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def run_without_tls(results, options):
    tree, implicit = implicit_tree(options)
    try:
        tree.start()
        ftp = h.login(tree.port, "alice", PASSWORD)
        results.check("the main port serves", ftp.sendcmd("NOOP").startswith("200"))
        ftp.quit()
        try:
            socket.create_connection(("127.0.0.1", implicit), timeout=h.IO_TIMEOUT).close()
            listening = True
        except OSError:
            listening = False
        results.check("no implicit port without TLS", not listening)
        refused = records(tree, 3000050)
        results.check("the log says why", any("[%d]" % implicit in m for m in refused), refused)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_network")
    results.run("configured", run_configured, results, options)
    results.run("implicit FTPS without TLS", run_without_tls, results, options)
    results.run("implicit FTPS over the connection limit", run_implicit_over_limit, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
