"""HAProxy in front of several servers on loopback, as docs/site.md's "Many
machines" sets it up: the control port balanced over the nodes with a
PROXY protocol v2 header, each node's passive range forwarded to that node
alone, an FTP-level health check; where the nodes serve SFTP, its port
balanced the same way with a check that waits for SSH's version line. Started and stopped by the test (Debian's
haproxy, in the foreground, with an admin socket to read the servers'
states).

Every wait is bounded and waits for what HAProxy reports, never a fixed
time.
"""

import os
import shutil
import signal
import socket
import subprocess
import time

# The balancer's own address towards the nodes, the one the nodes trust.
BALANCER_SOURCE = "127.0.0.5"
# Where clients reach the site: PASV names it.
SITE_ADDRESS = "127.0.0.1"


def node_address(number):
    """The loopback address node number (1, 2, ...) listens on."""
    return "127.0.0.%d" % (10 + number)


def find_haproxy():
    return shutil.which("haproxy") or ("/usr/sbin/haproxy" if os.path.exists("/usr/sbin/haproxy") else None)


class Node:
    """What HAProxy needs of one node: its address, control port and
    passive range (first, last), and its SFTP port (None: no SFTP)."""

    def __init__(self, name, address, port, passive_first, passive_last, sftp_port=None):
        self.name = name
        self.address = address
        self.port = port
        self.passive_first = passive_first
        self.passive_last = passive_last
        self.sftp_port = sftp_port


# The backends' names in the configuration and in HAProxy's stats.
FTP_BACKEND = "nodes"
SFTP_BACKEND = "sftp_nodes"


def sftp_lines(front_port, nodes):
    """docs/site.md's SFTP frontend and backend: the check's own connection
    sends a PROXY header of type LOCAL (check-send-proxy) and waits for the
    node's version line, which a node that cannot serve never sends."""
    lines = [
        "frontend sftp",
        "    bind %s:%d" % (SITE_ADDRESS, front_port),
        "    default_backend %s" % SFTP_BACKEND,
        "backend %s" % SFTP_BACKEND,
        "    balance roundrobin",
        "    option tcp-check",
        "    timeout check 20s",
        "    tcp-check expect string SSH-2.0-",
    ]
    for node in nodes:
        lines.append("    server %s %s:%d send-proxy-v2 check check-send-proxy inter 500ms fall 3 rise 2"
                     % (node.name, node.address, node.sftp_port))
    return lines


def configuration(folder, front_port, nodes, send_proxy=True, check=True, check_noop=False, sftp_front=None):
    """check_noop: the check sends a FEAT before its QUIT, which makes it a
    session the node records (docs/site.md's check is counted, not recorded).
    sftp_front: the site's SFTP port (None: no SFTP)."""
    proxy = " send-proxy-v2" if send_proxy else ""
    lines = [
        "global",
        "    stats socket %s mode 600 level admin" % os.path.join(folder, "admin.sock"),
        "    maxconn 4000",
        # A port another HAProxy holds is refused, not shared: shared, the
        # kernel would hand that one some of this one's connections.
        "    noreuseport",
        "defaults",
        "    mode tcp",
        "    timeout connect 10s",
        "    timeout client 300s",
        "    timeout server 300s",
        "    source %s" % BALANCER_SOURCE,
        # docs/site.md's: a connection a dead node refused goes to another.
        "    option redispatch",
        "    retries 2",
        "frontend control",
        "    bind %s:%d" % (SITE_ADDRESS, front_port),
        "    default_backend nodes",
        "backend nodes",
        "    balance roundrobin",
    ]
    if check:
        # Ready means greeting: the node's listener is up and its sessions
        # are served. The check's own connection (no explicit connect rule)
        # sends the header too (check-send-proxy), as a node requires.
        lines += [
            "    option tcp-check",
            # Longer than docs/site.md's 2s: a loaded test machine may be slow to greet.
            "    timeout check 20s",
            "    tcp-check expect string 220",
        ] + ([
            '    tcp-check send "FEAT\\r\\n"',
            "    tcp-check expect string 211",
        ] if check_noop else []) + [
            '    tcp-check send "QUIT\\r\\n"',
            "    tcp-check expect string 221",
        ]
    for node in nodes:
        lines.append("    server %s %s:%d%s%s" % (node.name, node.address, node.port, proxy,
                                                  " check check-send-proxy inter 500ms fall 3 rise 2"
                                                  if check else ""))
    for node in nodes:
        # The passive range of a node goes to that node, port for port.
        lines += [
            "frontend passive_%s" % node.name,
            "    bind %s:%d-%d" % (SITE_ADDRESS, node.passive_first, node.passive_last),
            "    default_backend passive_%s" % node.name,
            "backend passive_%s" % node.name,
            "    server %s %s%s" % (node.name, node.address, proxy),
        ]
    if sftp_front is not None:
        lines += sftp_lines(sftp_front, nodes)
    return "\n".join(lines) + "\n"


class Haproxy:
    def __init__(self, program, folder, front_port, nodes, **options):
        self.program = program
        self.folder = folder
        self.front_port = front_port
        self.nodes = nodes
        self.path = os.path.join(folder, "haproxy.cfg")
        with open(self.path, "w") as f:
            f.write(configuration(folder, front_port, nodes, **options))
        self.process = None

    def start(self, limit=60.0):
        checked = subprocess.run([self.program, "-c", "-q", "-f", self.path], capture_output=True, timeout=limit)
        if checked.returncode != 0:
            raise RuntimeError("haproxy -c: %r" % checked.stderr)
        self.process = subprocess.Popen([self.program, "-db", "-f", self.path], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("haproxy ended: %r" % self.process.stderr.read())
            try:
                self.states()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("haproxy's admin socket did not answer")

    def command(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(os.path.join(self.folder, "admin.sock"))
            s.sendall(line.encode() + b"\n")
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return answer.decode()
                answer += chunk

    def states(self, backend=FTP_BACKEND):
        """{server name: "UP" or "DOWN" (or another state)} of the control
        backend (or another), as its health checks see them."""
        found = {}
        for line in self.command("show stat").splitlines():
            fields = line.split(",")
            if len(fields) > 17 and fields[0] == backend and fields[1] not in ("FRONTEND", "BACKEND"):
                found[fields[1]] = fields[17].split(" ")[0]
        return found

    def sessions(self, backend=FTP_BACKEND):
        """{server name: the connections HAProxy forwards to it now} of the
        control backend (or another)."""
        found = {}
        for line in self.command("show stat").splitlines():
            fields = line.split(",")
            if len(fields) > 17 and fields[0] == backend and fields[1] not in ("FRONTEND", "BACKEND"):
                found[fields[1]] = int(fields[4] or 0)
        return found

    def wait_states(self, wanted, limit=60.0, backend=FTP_BACKEND):
        """Waits until the control backend's (or another's) servers are in
        these states."""
        deadline = time.monotonic() + limit
        seen = None
        while time.monotonic() < deadline:
            seen = self.states(backend)
            if all(seen.get(name) == state for name, state in wanted.items()):
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        if self.process is None:
            return None
        # A soft stop: the listeners go, and HAProxy ends (0) once the
        # connections it still forwards have ended.
        self.process.send_signal(signal.SIGUSR1)
        try:
            return self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
            return None
        finally:
            self.process.stderr.close()
            self.process = None
