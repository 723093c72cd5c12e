"""cnf/network.xml as the server keeps it: the values it holds are read at
the start and written back at the exit in the settings files' form, so they
survive a restart; a missing file means the defaults (and is written with
them); one that does not read stops the start, naming it, and stays as it
was; values out of their range are taken as their defaults, each with its
record in the log."""

import os
import subprocess

import serverharness as h

DEFAULTS = {"utf8Names": "TRUE", "passivePortFirst": "49152", "passivePortLast": "65534", "passiveAddress": "",
            "downloadLimit": "0", "uploadLimit": "0", "serverLimit": "0", "implicitTlsEnabled": "FALSE",
            "implicitTlsPort": "990", "listenAddress": "", "proxyTrusted": "", "proxyRequired": "TRUE",
            "drainSeconds": "30", "drainIdleSeconds": "5", "proxyHeaderSeconds": "5", "nodeName": ""}
# The admin API's TCP listener, off, as every file written back holds it.
API = {"apiTcpEnabled": "FALSE", "apiTcpAddress": "", "apiTcpPort": "8321", "apiTokenHash": ""}
DEFAULTS.update(API)
# The web console, off, at the end of every file written back.
CONSOLE = {"consoleEnabled": "FALSE", "consoleAddress": "", "consolePort": "8443"}
DEFAULTS.update(CONSOLE)
CHANGED = {"utf8Names": "FALSE", "passivePortFirst": "50000", "passivePortLast": "50099",
           "passiveAddress": "203.0.113.7", "downloadLimit": "512", "uploadLimit": "256", "serverLimit": "4096",
           "implicitTlsEnabled": "TRUE", "implicitTlsPort": "9990", "listenAddress": "127.0.0.1",
           "proxyTrusted": "192.0.2.0/24, 2001:db8::/32", "proxyRequired": "FALSE", "drainSeconds": "5",
           "drainIdleSeconds": "7", "proxyHeaderSeconds": "3", "nodeName": "ftp1-east"}
# The elements in the order of the file's rows: the admin API's before the
# listen address and the balancers'.
ORDER = list(CHANGED)[:9] + list(API) + list(CHANGED)[9:] + list(CONSOLE)


def run_once(results, tree, what):
    """One start and stop; the file is written anew at the exit."""
    before = os.stat(tree.network_path).st_ino if os.path.exists(tree.network_path) else None
    tree.start()
    ftp = h.login(tree.port, "alice", "alice-pw")
    ftp.quit()
    h.check_stopped(results, tree)
    results.check("%s: network.xml is written back" % what,
                  os.path.exists(tree.network_path) and os.stat(tree.network_path).st_ino != before)


def check_restart(results, tree):
    tree.write_network(CHANGED)
    for run in ("first run", "second run"):
        run_once(results, tree, run)
        results.equal("%s: network.xml keeps every value" % run, tree.network_values(),
                      dict(CHANGED, **API, **CONSOLE))
    written = h.read_file(tree.network_path)
    results.check("in the settings files' form (Shift_JIS declaration, CR LF, the elements in order)",
                  written.startswith(b'<?xml version="1.0" encoding="shift-jis"')
                  and b"<network>\r\n" in written and b"\n\n" not in written
                  and [line.strip().split(b">")[0].rstrip(b"/") for line in written.split(b"\r\n")
                       if line.strip().startswith(b"<") and not line.strip().startswith((b"</", b"<?"))][2:]
                  == [("<" + name).encode() for name in ORDER], written)


def check_missing_and_out_of_range(results, tree):
    os.remove(tree.network_path)
    run_once(results, tree, "no file")
    results.equal("a missing file is written with the defaults", tree.network_values(), DEFAULTS)
    tree.write_network({"passivePortFirst": "60000", "passivePortLast": "50000", "passiveAddress": "ftp.example",
                        "downloadLimit": "4194304", "uploadLimit": "100", "implicitTlsPort": "0",
                        "drainSeconds": "86401", "proxyHeaderSeconds": "0", "nodeName": "two words"})
    run_once(results, tree, "values out of range")
    results.equal("values out of their range come back as their defaults", tree.network_values(),
                  dict(DEFAULTS, uploadLimit="100"))
    named = sorted(m.split("設定=[")[1].split("]")[0] for m in
                   (r.message for r in tree.log_records() if r.code == 3000042))
    results.equal("the start records each value it did not take (C3000042)", named,
                  ["downloadLimit", "drainSeconds", "implicitTlsPort", "nodeName", "passiveAddress", "passivePortFirst",
                   "passivePortLast", "proxyHeaderSeconds"])


def check_broken(results, tree, options):
    broken = b"<application><network><uploadLimit>5"
    h.write_file(tree.network_path, broken)
    tree.write_config()
    done = subprocess.run([options.server], cwd=os.path.join(tree.program, "bin"), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=h.PROCESS_TIMEOUT)
    results.equal("a broken network.xml stops the start", done.returncode, 3)
    results.check("... naming the file", b"network.xml" in done.stderr, done.stderr)
    results.equal("... and leaves it as it was", h.read_file(tree.network_path), broken)


def main():
    options = h.parse_arguments()
    results = h.Results("server_network_settings")
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/alice")])
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        results.run("restart", check_restart, results, tree)
        results.run("missing and out of range", check_missing_and_out_of_range, results, tree)
        results.run("broken", check_broken, results, tree, options)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
