"""scripts/cluster's ports as asked for: the site started the way the script
starts it (clustersite.py as a program, one node) with --port and
--passive answers on that port, says both, hands out passive ports of that
range only, and stops at SIGINT leaving nothing behind; a --port that is
taken is refused at once with a line that names it, nothing made."""

import ftplib
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clustersite.py")


def made_folders():
    return {name for name in os.listdir(tempfile.gettempdir()) if name.startswith("orvacluster-")}


def run_site(options, *words):
    arguments = [sys.executable, SITE, "--nodes", "1"] + list(words) + [
        "--server", options.server, "--program", options.program, "--admin", options.admin, "--dist", options.dist]
    return subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))


def check_taken_port(results, options):
    holder = socket.socket()
    holder.bind((b.SITE_ADDRESS, 0))
    holder.listen(1)
    port = holder.getsockname()[1]
    before = made_folders()
    try:
        site = run_site(options, "--port", str(port))
        out, err = site.communicate(timeout=h.PROCESS_TIMEOUT)
    finally:
        holder.close()
    results.equal("a taken --port stops the start", site.returncode, 2)
    results.check("its line names the port", ("--port %d: the port is taken" % port) in err.decode(), err)
    results.equal("nothing is made", made_folders() - before, set())


def check_chosen_ports(results, options):
    port = h.free_port(b.SITE_ADDRESS)
    first = h.free_run(10)
    site = run_site(options, "--port", str(port), "--passive", "%d-%d" % (first, first + 9))
    lines = []
    ready = threading.Event()

    def read():
        for raw in iter(site.stdout.readline, b""):
            lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
            if lines[-1].startswith("Press Ctrl-C"):
                ready.set()
        ready.set()
    errors = []

    def read_errors():
        for raw in iter(site.stderr.readline, b""):
            errors.append(raw.decode("utf-8", "replace").rstrip("\n"))
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    threading.Thread(target=read_errors, daemon=True).start()
    try:
        started = ready.wait(h.PROCESS_TIMEOUT) and site.poll() is None
        if not results.check("the site starts", started, "\n".join(lines + errors[-30:])):
            return
        said = "\n".join(lines)
        results.check("it says its address with the port asked for", "Address    %s:%d" % (b.SITE_ADDRESS, port) in said,
                      said)
        results.check("it says the node's passive range", "passive %d-%d" % (first, first + 9) in said, said)
        password = next(line.split()[-1] for line in lines if line.strip().startswith("Password"))
        ftp = ftplib.FTP()
        ftp.connect(b.SITE_ADDRESS, port, timeout=h.IO_TIMEOUT)
        ftp.login(c.ACCOUNT, password)
        for _ in range(3):
            _, passive = ftp.makepasv()
            results.check("a passive port of the range asked for", first <= passive <= first + 9, passive)
        ftp.quit()
    finally:
        if site.poll() is None:
            site.send_signal(signal.SIGINT)
        try:
            site.wait(h.PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired:
            site.kill()
            site.wait()
    reader.join(h.PROCESS_TIMEOUT)  # the last lines, to the pipe's end
    results.equal("SIGINT stops the site", site.returncode, 0)
    results.check("it says so", any("nothing left running" in line for line in lines), lines)


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_ports")
    if b.find_haproxy() is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    results.run("a taken port", check_taken_port, results, options)
    results.run("ports asked for", check_chosen_ports, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
