"""One site on several servers behind HAProxy (Debian's haproxy, started
here on loopback): two nodes, each listening on an address of its own,
with its own passive range, both announcing the balancer's address, taking
the client's address from HAProxy's PROXY protocol v2 header. Sessions
through the balancer reach both nodes and every record names the client,
not the balancer; PORT's check and the passive accept's check use the
client's address; the FTP-level health check sees a node go. A header from
an address the settings do not trust is refused, so are malformed headers
over the wire (the parser's own table is ProxyHeaderTest), and a header
split over several reads is taken whole. Behind the balancer the
defender counts, scores and bans the clients the header names, never the
balancer itself.

Besides: two server processes on one folder hold an upload's name against
each other (426 for the second upload), and a rename or delete of a file
being uploaded behaves as it does between two sessions of one server."""

import ftplib
import io
import os
import socket
import struct
import tempfile
import threading

import balancer as b
import serverharness as h

PASSWORD = "proxy-pw"
# The client's own address, so that records can tell it from the balancer's.
CLIENT = "127.0.0.77"
# An address no setting trusts, for headers sent straight to a node.
STRANGER = "127.0.0.99"
RANGE = 4
# The defender behind the balancer: three failed logins ban a client (the
# health checks would ban the balancer in two seconds were they scored),
# two sessions of one client at once, nobody on the allow list.
DEFENDED = {"threshold": 3, "banTimes": "600", "allowList": "", "perAddressLimit": 2}
OTHER_CLIENT = "127.0.0.78"
GUESSER = "127.0.0.79"
# The nodes' proxy-header-seconds.
HEADER_SECONDS = 2
BANNED = 3000080
OVER_ADDRESS_LIMIT = 3000081


def records(tree, code):
    return [r.message for r in tree.log_records() if r.code == code]


def write_network(tree, **settings):
    values = {"passivePortFirst": "49152", "passivePortLast": "65534", "passiveAddress": ""}
    values.update({name: str(value) for name, value in settings.items()})
    tree.write_network(values)


class Site:
    """Two nodes on one FTP root behind HAProxy."""

    def __init__(self, options, haproxy_program, required=True, nodes=2, defender=None,
                 control_timeout=h.CONTROL_TIMEOUT, check_noop=False):
        self.check_noop = check_noop
        self.base = tempfile.TemporaryDirectory(prefix="orvasite-")
        self.nodes = []
        self.trees = []
        shared_root = None
        # All ranges from one run of free ports: apart, they could meet.
        ranges = h.free_run(nodes * RANGE)
        for number in range(1, nodes + 1):
            folder = os.path.join(self.base.name, "node%d" % number)
            os.mkdir(folder)
            tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], base=folder,
                          defender=defender is not None, control_timeout=control_timeout)
            if defender is not None:
                h.write_defender_settings(tree.data, defender)
            if shared_root is None:
                shared_root = tree.root
                os.makedirs(os.path.join(shared_root, "alice"))
            tree.root = shared_root
            first = ranges + (number - 1) * RANGE
            write_network(tree, listenAddress=b.node_address(number), passivePortFirst=first,
                          passivePortLast=first + RANGE - 1, passiveAddress=b.SITE_ADDRESS,
                          proxyTrusted=b.BALANCER_SOURCE, proxyRequired="TRUE" if required else "FALSE",
                          proxyHeaderSeconds=HEADER_SECONDS)
            tree.passive_first = first
            self.trees.append(tree)
        self.root = shared_root
        self.front = h.free_port(b.SITE_ADDRESS)
        self.haproxy_program = haproxy_program
        self.haproxy = None

    def start(self):
        for number, tree in enumerate(self.trees, 1):
            tree.start()
            self.nodes.append(b.Node("n%d" % number, b.node_address(number), tree.port, tree.passive_first,
                                     tree.passive_first + RANGE - 1))
        self.haproxy = b.Haproxy(self.haproxy_program, self.base.name, self.front, self.nodes,
                                 check_noop=self.check_noop).start()
        return self

    def cleanup(self):
        if self.haproxy is not None:
            self.haproxy.stop()
        for tree in self.trees:
            tree.kill()
        self.base.cleanup()


def client(port, host=b.SITE_ADDRESS, source=CLIENT):
    ftp = ftplib.FTP(encoding="cp932")
    ftp.source_address = (source, 0)
    ftp.connect(host, port, timeout=h.IO_TIMEOUT)
    return ftp


def greeting_or_close(sock):
    """The first bytes a node sends, b"" when it closes without any."""
    received = b""
    try:
        while b"\r\n" not in received:
            chunk = sock.recv(4096)
            if not chunk:
                break
            received += chunk
    except OSError:
        pass
    return received


def raw_to_node(tree, number, source):
    return socket.create_connection((b.node_address(number), tree.port), timeout=h.IO_TIMEOUT,
                                    source_address=(source, 0))


def v2_header(client_address, client_port, node_address, node_port, version_command=0x21):
    block = socket.inet_aton(client_address) + socket.inet_aton(node_address) + struct.pack(
        "!HH", client_port, node_port)
    return b"\r\n\r\n\x00\r\nQUIT\n" + bytes([version_command, 0x11]) + struct.pack("!H", len(block)) + block


def check_sessions_spread(results, site):
    """Logged-in sessions through the balancer land on both nodes, move
    files both ways in passive (PASV, EPSV) and active mode (PORT to the
    client's own address), and every record names the client."""
    data = os.urandom(300000)
    for index in range(4):
        ftp = client(site.front)
        ftp.login("alice", PASSWORD)
        name = "spread%d.bin" % index
        ftp.set_pasv(True)
        results.check("a passive upload through the balancer (%d)" % index,
                      ftp.storbinary("STOR " + name, io.BytesIO(data)).startswith("226"))
        results.equal("a passive download through the balancer (%d)" % index, h.retrieve(ftp, name), data)
        results.check("EPSV through the balancer (%d)" % index, ftp.sendcmd("EPSV").startswith("229"))
        ftp.sendcmd("ABOR")
        # Active mode: the node connects to the client itself; PORT must
        # name the client's own address, which the header gave.
        ftp.set_pasv(False)
        results.equal("an active download to the client's address (%d)" % index, h.retrieve(ftp, name), data)
        ftp.quit()
    for tree in site.trees:
        logins = records(tree, 2000004)
        results.check("node %s served sessions of the client" % tree.base,
                      any("[%s:" % CLIENT in m for m in logins), logins[:4])
        balancer_named = [r for r in tree.log_records() if "[%s:" % b.BALANCER_SOURCE in r.message
                          and r.code not in (2000004, 1000004, 1000005, 2000007)]
        results.equal("no session record of node %s names the balancer" % tree.base, balancer_named, [])
        results.equal("no refused header on node %s" % tree.base, records(tree, 3000060), [])


def check_port_to_another_address(results, site):
    """PORT naming the balancer's address (not the client's) is refused as
    before: the check sees the client."""
    ftp = client(site.front)
    ftp.login("alice", PASSWORD)
    numbers = b.BALANCER_SOURCE.replace(".", ",")
    results.check("PORT to the balancer's address is refused",
                  h.reply_code(ftp, "PORT %s,200,10" % numbers)[0] in "45")
    results.equal("PORT to the client's address", h.reply_code(ftp, "PORT %s,200,10" % CLIENT.replace(".", ",")),
                  "200")
    ftp.quit()


def check_curl(results, site, options):
    if not options.curl:
        print("note: curl not found; not tried through the balancer")
        return
    import subprocess
    source = os.path.join(site.base.name, "curl.bin")
    data = os.urandom(100000)
    h.write_file(source, data)
    base = "ftp://%s:%d" % (b.SITE_ADDRESS, site.front)
    done = subprocess.run([options.curl, "--silent", "--show-error", "--max-time", "60", "--interface", CLIENT,
                           "--user", "alice:" + PASSWORD, "-T", source, base + "/curl.bin"],
                          capture_output=True, timeout=h.PROCESS_TIMEOUT)
    results.equal("curl uploads through the balancer", (done.returncode, done.stderr), (0, b""))
    done = subprocess.run([options.curl, "--silent", "--show-error", "--max-time", "60", "--interface", CLIENT,
                           "--user", "alice:" + PASSWORD, base + "/curl.bin"],
                          capture_output=True, timeout=h.PROCESS_TIMEOUT)
    results.equal("curl downloads through the balancer", (done.returncode, done.stdout == data), (0, True))


def check_untrusted_headers(results, site):
    """A header sent straight to a node from an address the settings do not
    trust closes the connection with a record; without a header the same
    address is served as any client."""
    tree = site.trees[0]
    for name, header in (("v1", b"PROXY TCP4 192.0.2.7 127.0.0.11 50000 21\r\n"),
                         ("v2", v2_header("192.0.2.7", 50000, b.node_address(1), tree.port))):
        sock = raw_to_node(tree, 1, STRANGER)
        greeting = greeting_or_close(sock)
        results.check("a stranger is greeted first (%s)" % name, greeting.startswith(b"220"), greeting)
        sock.sendall(header + b"USER alice\r\n")
        results.equal("its header closes the connection, unanswered (%s)" % name, greeting_or_close(sock), b"")
        sock.close()
    refused = [m for m in records(tree, 3000060) if "[%s:" % STRANGER in m]
    results.equal("each untrusted header leaves a record naming the sender", len(refused), 2)
    results.check("the record says why", all("信頼するプロキシでない" in m for m in refused), refused)
    results.check("and no session of 192.0.2.7 began",
                  not any("192.0.2.7" in r.message for r in tree.log_records() if r.code != 3000060))
    ftp = client(tree.port, host=b.node_address(1), source=STRANGER)
    results.check("a stranger without a header is served", ftp.login("alice", PASSWORD).startswith("230"))
    ftp.quit()


# Malformed headers from the trusted address, over the wire: each closes
# the connection before the greeting, with a record and its reason.
MALFORMED = [
    ("v1 port out of range", b"PROXY TCP4 192.0.2.7 127.0.0.11 70000 21\r\n", "ポート"),
    ("v1 family mismatch", b"PROXY TCP6 192.0.2.7 127.0.0.11 50000 21\r\n", "アドレス"),
    ("v1 without CR", b"PROXY TCP4 192.0.2.7 127.0.0.11 50000 21\n", "形式"),
    ("v1 too long", b"PROXY TCP4 " + b"1" * 120, "107"),
    ("v2 version 1", None, "バージョン"),
    ("v2 over UDP", None, "TCP"),
    ("no header at all", b"USER alice\r\n", "ヘッダがない"),
]


def check_malformed_over_the_wire(results, site):
    tree = site.trees[0]
    good = v2_header("192.0.2.7", 50000, b.node_address(1), tree.port)
    before = len(records(tree, 3000060))
    for name, header, reason in MALFORMED:
        if name == "v2 version 1":
            header = good[:12] + b"\x11" + good[13:]
        elif name == "v2 over UDP":
            header = good[:13] + b"\x12" + good[14:]
        sock = raw_to_node(tree, 1, b.BALANCER_SOURCE)
        sock.sendall(header)
        results.equal("closed before any greeting: " + name, greeting_or_close(sock), b"")
        sock.close()
        results.check("recorded with its reason: " + name,
                      h.wait_until(lambda: any(reason in m for m in records(tree, 3000060)[before:]), h.IO_TIMEOUT),
                      records(tree, 3000060)[before:])
    results.equal("one record each", len(records(tree, 3000060)) - before, len(MALFORMED))


def check_half_headers(results, site):
    """More half headers from the trusted balancer than the node takes
    sessions: each is cut at the header's own deadline, far sooner than the
    control time-out, with a record, and the node serves again."""
    tree = site.trees[0]
    half = v2_header("192.0.2.45", 50124, b.node_address(1), tree.port)[:20]
    before = len(records(tree, 3000060))
    held = []
    try:
        for _ in range(tree.user_number + 2):
            sock = raw_to_node(tree, 1, b.BALANCER_SOURCE)
            sock.sendall(half)
            held.append(sock)
        results.check("each half header is cut unanswered (the control time-out is %d s)" % tree.control_timeout,
                      all(greeting_or_close(sock) == b"" for sock in held))
    finally:
        for sock in held:
            sock.close()
    cut = records(tree, 3000060)[before:]
    results.check("each with a record saying the header never ended",
                  len(cut) == len(held) and all("ヘッダが途中で終わった" in m for m in cut), cut[-2:])
    served = []

    def greets():
        # The cut sessions leave the count as their threads end.
        try:
            ftp = client(tree.port, host=b.node_address(1), source=STRANGER)
        except ftplib.error_temp:
            return False
        served.append(ftp.login("alice", PASSWORD))
        ftp.quit()
        return True
    results.check("the node serves again", h.wait_until(greets, h.IO_TIMEOUT) and served[0].startswith("230"))


def check_split_header(results, site):
    """A v2 header in three pieces, the client's first line in the same
    segment as its last piece: taken whole, the line kept for the FTP
    parser, the client named."""
    tree = site.trees[1]
    header = v2_header("192.0.2.44", 50123, b.node_address(2), tree.port)
    sock = raw_to_node(tree, 2, b.BALANCER_SOURCE)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    lines = h.Raw.__new__(h.Raw)
    lines.sock = sock
    lines.buffer = b""
    sock.sendall(header[:5])
    sock.sendall(header[5:20])
    sock.sendall(header[20:] + b"USER alice\r\n")
    code, _ = lines.reply()
    results.equal("greeted once the header is whole", code, "220")
    results.equal("the line sent with the header's end is served", lines.reply()[0], "331")
    results.equal("and the login", lines.command("PASS " + PASSWORD)[0], "230")
    lines.command("QUIT")
    sock.close()
    results.check("the client the header named is in the log",
                  any("[192.0.2.44:50123]" in m for m in records(tree, 2000008) + records(tree, 2000005)
                      + records(tree, 2000004)),
                  records(tree, 2000004)[-3:])


def check_health(results, site):
    """HAProxy's FTP-level check sees both nodes up, and one down once it
    stops; new sessions then all go to the other. The checks (docs/site.md's:
    greeting, QUIT) leave no record on the nodes."""
    results.check("both nodes up", site.haproxy.wait_states({"n1": "UP", "n2": "UP"}), site.haproxy.states())
    for tree in site.trees:
        from_balancer = [r.message for r in tree.log_records()
                         if r.code in (1000004, 1000005, 2000004) and "[%s:" % b.BALANCER_SOURCE in r.message]
        results.equal("the health checks leave no record", from_balancer[:3], [])
    site.trees[1].stop()
    results.check("the stopped node is seen down", site.haproxy.wait_states({"n2": "DOWN"}), site.haproxy.states())
    for _ in range(3):
        ftp = client(site.front)
        results.check("a session reaches the node left", ftp.login("alice", PASSWORD).startswith("230"))
        ftp.quit()


def through_balancer(site, source):
    """A raw control connection through the balancer from the source."""
    return h.Raw(site.front, source=source)


def check_limit_counts_clients(results, site):
    """The per-address limit (two) counts each client the header names:
    a client's third session at once is refused, another client's first is
    not, though the node sees every one from the balancer."""
    tree = site.trees[0]
    held = [through_balancer(site, CLIENT) for _ in range(2)]
    try:
        results.equal("two sessions of one client", [raw.reply()[0] for raw in held], ["220", "220"])
        third = through_balancer(site, CLIENT)
        results.equal("its third at once is answered 421", third.reply()[0], "421")
        third.close()
        results.check("with the limit's record naming the client",
                      h.wait_until(lambda: any("[%s:" % CLIENT in m for m in records(tree, OVER_ADDRESS_LIMIT)),
                                   h.IO_TIMEOUT), records(tree, OVER_ADDRESS_LIMIT))
        other = through_balancer(site, OTHER_CLIENT)
        results.equal("another client meanwhile", other.reply()[0], "220")
        other.close()
        results.check("the balancer is never over the limit",
                      not any("[%s:" % b.BALANCER_SOURCE in m for m in records(tree, OVER_ADDRESS_LIMIT)))
    finally:
        for raw in held:
            raw.close()


def check_ban_names_the_client(results, site):
    """A client that guesses through the balancer is banned by the address
    its header names; its next connection is closed right after the header,
    before a greeting, while another client logs in."""
    tree = site.trees[0]
    raw = through_balancer(site, GUESSER)
    try:
        raw.reply()
        codes = h.wrong_passwords(raw, DEFENDED["threshold"])
        results.equal("the wrong passwords are answered", codes, ["530"] * DEFENDED["threshold"])
    finally:
        raw.close()
    results.check("the ban's record names the client",
                  h.wait_until(lambda: any("[%s]" % GUESSER in m for m in records(tree, BANNED)), h.PROCESS_TIMEOUT),
                  records(tree, BANNED))
    greeted = len([m for m in records(tree, 2000004) if "[%s:" % GUESSER in m])
    for _ in range(3):
        sock = socket.create_connection((b.SITE_ADDRESS, site.front), timeout=h.IO_TIMEOUT,
                                        source_address=(GUESSER, 0))
        try:
            results.equal("the banned client gets no greeting through the balancer", greeting_or_close(sock), b"")
        finally:
            sock.close()
    results.equal("and leaves no record of a greeting",
                  len([m for m in records(tree, 2000004) if "[%s:" % GUESSER in m]), greeted)
    ftp = client(site.front, source=OTHER_CLIENT)
    results.check("another client logs in meanwhile", ftp.login("alice", PASSWORD).startswith("230"))
    ftp.quit()


def check_balancer_never_banned(results, site):
    """The health checks (a LOCAL header: the balancer's own connections,
    which never log in) are neither scored nor banned: more of them than
    the threshold pass, and the node stays up. (Here each sends a FEAT
    before its QUIT, so that the node records it and the test can count
    them; docs/site.md's check is counted in /metrics instead.)"""
    tree = site.trees[0]

    def checks():
        return len([m for m in records(tree, 2000004) if "[%s:" % b.BALANCER_SOURCE in m])

    wanted = checks() + DEFENDED["threshold"] + 2
    results.check("health checks beyond the threshold", h.wait_until(lambda: checks() >= wanted, h.PROCESS_TIMEOUT),
                  checks())
    results.equal("no ban names the balancer", [m for m in records(tree, BANNED) if b.BALANCER_SOURCE in m], [])
    results.check("the node is still up", site.haproxy.wait_states({"n1": "UP"}), site.haproxy.states())
    with open(os.path.join(tree.data, "dat", "ban.txt"), encoding="cp932") as f:
        listed = [line.split("\t")[0] for line in f if not line.startswith("#")]
    results.equal("the ban list holds the client alone", listed, [GUESSER])


def run_defended_site(results, options, haproxy_program):
    site = Site(options, haproxy_program, nodes=1, defender=DEFENDED, check_noop=True)
    try:
        site.start()
        results.check("the balancer sees the node up", site.haproxy.wait_states({"n1": "UP"}), site.haproxy.states())
        results.run("the per-address limit", check_limit_counts_clients, results, site)
        results.run("a ban through the balancer", check_ban_names_the_client, results, site)
        results.run("the balancer itself", check_balancer_never_banned, results, site)
        h.check_stopped(results, site.trees[0])
    finally:
        site.cleanup()


def run_site(results, options, haproxy_program):
    # A control time-out far above any wait of the test: only the header's
    # own deadline can end a header that never ends.
    site = Site(options, haproxy_program, control_timeout=600)
    try:
        site.start()
        results.check("the balancer sees both nodes up", site.haproxy.wait_states({"n1": "UP", "n2": "UP"}),
                      site.haproxy.states())
        results.run("sessions over both nodes", check_sessions_spread, results, site)
        results.run("PORT's check", check_port_to_another_address, results, site)
        results.run("curl", check_curl, results, site, options)
        results.run("untrusted headers", check_untrusted_headers, results, site)
        results.run("malformed headers", check_malformed_over_the_wire, results, site)
        results.run("a split header", check_split_header, results, site)
        results.run("half headers", check_half_headers, results, site)
        results.run("health check", check_health, results, site)
        results.equal("the balancer stops", site.haproxy.stop(), 0)
        site.haproxy = None
        h.check_stopped(results, site.trees[0])
    finally:
        site.cleanup()


def run_not_required(results, options, haproxy_program):
    """With proxy-required off, the trusted address without a header is
    served as itself."""
    site = Site(options, haproxy_program, required=False)
    try:
        for tree in site.trees[:1]:
            tree.start()
        tree = site.trees[0]
        ftp = client(tree.port, host=b.node_address(1), source=b.BALANCER_SOURCE)
        results.check("served without a header", ftp.login("alice", PASSWORD).startswith("230"))
        ftp.quit()
        results.check("as the balancer's own address",
                      any("[%s:" % b.BALANCER_SOURCE in m for m in records(tree, 2000008) + records(tree, 2000004)))
        h.check_stopped(results, tree)
    finally:
        site.cleanup()


def run_implicit(results, options):
    """The implicit FTPS port takes the header before TLS: the handshake
    and the greeting follow it, and the log names the header's client; a
    malformed one ends the connection before any handshake."""
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={})
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        implicit = h.free_run(1)
        write_network(tree, implicitTlsEnabled="TRUE", implicitTlsPort=implicit, proxyTrusted=b.BALANCER_SOURCE)
        tree.start()
        raw = socket.create_connection((h.HOST, implicit), timeout=h.IO_TIMEOUT,
                                       source_address=(b.BALANCER_SOURCE, 0))
        raw.sendall(v2_header("192.0.2.8", 40001, h.HOST, implicit))
        secure = h.tls_context().wrap_socket(raw)
        lines = h.Raw.__new__(h.Raw)
        lines.sock = secure
        lines.buffer = b""
        results.equal("greeted inside TLS after the header", lines.reply()[0], "220")
        results.equal("and served", lines.command("USER alice")[0], "331")
        lines.command("QUIT")
        secure.close()
        results.check("the log names the header's client",
                      h.wait_until(lambda: any("[192.0.2.8:40001]" in m for m in records(tree, 2000004)),
                                   h.IO_TIMEOUT), records(tree, 2000004))
        raw = socket.create_connection((h.HOST, implicit), timeout=h.IO_TIMEOUT,
                                       source_address=(b.BALANCER_SOURCE, 0))
        raw.sendall(b"PROXY TCP4 192.0.2.8 127.0.0.1 40001 990\n")
        results.equal("a malformed header ends it before any handshake", greeting_or_close(raw), b"")
        raw.close()
        results.check("with its record", h.wait_until(lambda: len(records(tree, 3000060)) == 1, h.IO_TIMEOUT),
                      records(tree, 3000060))
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


# --- two processes on one folder ---------------------------------------------

class HeldUpload:
    """An upload begun on one session and held open (150 read, some bytes
    sent) until finish()."""

    def __init__(self, ftp, name, data, folder):
        self.ftp = ftp
        self.data = data
        ftp.voidcmd("TYPE I")
        self.conn = ftp.transfercmd("STOR " + name)
        self.conn.sendall(data[:len(data) // 2])
        # The server holds the file once it has written what was sent: only
        # then does a rival's command meet an upload under way.
        path = os.path.join(folder, name)
        h.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) >= len(data) // 2, 120)

    def finish(self):
        self.conn.sendall(self.data[len(self.data) // 2:])
        self.conn.close()
        try:
            return self.ftp.voidresp()[:3]
        except ftplib.all_errors as error:
            return h.error_code(error)


def second_upload_code(ftp, name, data):
    ftp.voidcmd("TYPE I")
    try:
        conn = ftp.transfercmd("STOR " + name)
    except ftplib.all_errors as error:
        return h.error_code(error)
    try:
        conn.sendall(data)
    except OSError:
        pass
    conn.close()
    try:
        return ftp.voidresp()[:3]
    except ftplib.all_errors as error:
        return h.error_code(error)


def run_shared_folder(results, options):
    """Two server processes on one FTP root: one upload of a name holds it
    against the other process as against another session of its own."""
    base = tempfile.TemporaryDirectory(prefix="orvashared-")
    trees = []
    try:
        for number in (1, 2):
            folder = os.path.join(base.name, "node%d" % number)
            os.mkdir(folder)
            tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], base=folder)
            if trees:
                tree.root = trees[0].root
            else:
                os.makedirs(os.path.join(tree.root, "alice"))
            trees.append(tree.start())
        folder = os.path.join(trees[0].root, "alice")
        first = os.urandom(400000)
        second = os.urandom(300000)
        for where, other in (("one server", trees[0]), ("two servers", trees[1])):
            name = "same-%s.bin" % where.replace(" ", "-")
            holder = HeldUpload(h.login(trees[0].port, "alice", PASSWORD), name, first, folder)
            rival = h.login(other.port, "alice", PASSWORD)
            results.equal("the second upload of the name fails (%s)" % where, second_upload_code(rival, name, second),
                          "426")
            results.equal("the first completes (%s)" % where, holder.finish(), "226")
            results.equal("the file is the first upload, whole (%s)" % where,
                          h.read_file(os.path.join(folder, name)) == first, True)
            results.equal("once it is done the name is free again (%s)" % where,
                          second_upload_code(rival, name, second), "226")
            holder.ftp.quit()
            rival.quit()
        # A rename and a delete of a file being uploaded: the same replies
        # and the same files left from another process as from a session
        # of the same one.
        outcomes = {}
        for where, other in (("one server", trees[0]), ("two servers", trees[1])):
            tag = where.replace(" ", "-")
            holder = HeldUpload(h.login(trees[0].port, "alice", PASSWORD), "moving-%s.bin" % tag, first, folder)
            rival = h.login(other.port, "alice", PASSWORD)
            rnfr = h.reply_code(rival, "RNFR moving-%s.bin" % tag)
            rnto = h.reply_code(rival, "RNTO moved-%s.bin" % tag)
            finished = holder.finish()
            moved = [h.read_file(os.path.join(folder, n)) == first if os.path.exists(os.path.join(folder, n))
                     else None for n in ("moving-%s.bin" % tag, "moved-%s.bin" % tag)]
            holder.ftp.quit()
            holder = HeldUpload(h.login(trees[0].port, "alice", PASSWORD), "gone-%s.bin" % tag, first, folder)
            dele = h.reply_code(rival, "DELE gone-%s.bin" % tag)
            gone_finished = holder.finish()
            left = os.path.exists(os.path.join(folder, "gone-%s.bin" % tag))
            holder.ftp.quit()
            rival.quit()
            outcomes[where] = (rnfr, rnto, finished, moved, dele, gone_finished, left)
        results.equal("rename and delete of an upload: another server as one", outcomes["two servers"],
                      outcomes["one server"])
        for tree in trees:
            h.check_stopped(results, tree)
    finally:
        for tree in trees:
            tree.kill()
        base.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_proxy")
    results.run("two processes on one folder", run_shared_folder, results, options)
    results.run("the implicit FTPS port behind a balancer", run_implicit, results, options)
    haproxy_program = b.find_haproxy()
    if haproxy_program is None:
        print("note: haproxy not found (scripts/deps installs it); the balanced site not tried")
    else:
        results.run("a site behind HAProxy", run_site, results, options, haproxy_program)
        results.run("a trusted address without a header, not required", run_not_required, results, options,
                    haproxy_program)
        results.run("the defender behind HAProxy", run_defended_site, results, options, haproxy_program)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
