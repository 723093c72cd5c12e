"""The Debian packages made by CPack from the build (as the package target
makes them): orva-ftpd, the server for a host without a desktop, and
orva-ftpd-desktop, its settings window. Each holds its files, dpkg -I shows
dependencies without a desktop library for the server, lintian finds
nothing to warn about in either, and every program and the module are
built hardened. Unpacked with dpkg-deb into a scratch folder, the server
package alone lays out a data folder as a new installation's postinst does
(TLS on and required for logins, a self-signed certificate made as the
server makes one), its admin command adds an account, its server serves it
as a service and, started for a window on a display, goes on headless and
says the desktop view is not there; the desktop package's module finds
every symbol it needs in that server.

A real dpkg install (and the maintainer scripts' user and enable) would
change this shared machine: it is not done here."""

import argparse
import datetime
import ftplib
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import serviceharness as s
from serviceharness import h

SERVER = "orva-ftpd"
DESKTOP = "orva-ftpd-desktop"
PROGRAM_DIR = "usr/lib/orva-ftpd"
MODULE = PROGRAM_DIR + "/lib/OrvaGtkView.so"

# What each package holds (among other files).
FILES = {
    SERVER: [
        PROGRAM_DIR + "/bin/OrvaFtpServer",
        PROGRAM_DIR + "/bin/orva-ftpd-admin",
        PROGRAM_DIR + "/cnf/initial.xml",
        PROGRAM_DIR + "/make-data-folder",
        "usr/share/orva-ftpd/appData/cnf/LogMessage.xml",
        "usr/bin/orva-ftpd-admin",
        "lib/systemd/system/orva-ftpd.service",
        "usr/share/man/man1/orva-ftpd-admin.1.gz",
        "usr/share/man/man8/OrvaFtpServer.8.gz",
        "usr/share/doc/orva-ftpd/copyright",
        "usr/share/doc/orva-ftpd/changelog.gz",
    ],
    DESKTOP: [
        MODULE,
        "usr/share/doc/orva-ftpd-desktop/copyright",
        "usr/share/doc/orva-ftpd-desktop/changelog.gz",
    ],
}

# The ELF files of the packages, each built hardened.
ELF_FILES = [PROGRAM_DIR + "/bin/OrvaFtpServer", PROGRAM_DIR + "/bin/orva-ftpd-admin", MODULE]

# What a desktop brings: none of it may reach a host through orva-ftpd.
DESKTOP_LIBRARY = re.compile(r"gtk|gdk|cairo|pango|x11|libxcb|libxext|libxi\b|fontconfig|harfbuzz|atk|"
                             r"libglib|libgobject|gio-2", re.IGNORECASE)


def run(command, **keywords):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600, **keywords)


def text_of(command):
    return run(command).stdout.decode(errors="replace")


def control_field(deb, field):
    return text_of(["dpkg-deb", "-f", deb, field]).strip()


def build_packages(results, build, scratch):
    """{package name: .deb path}"""
    done = run(["cpack", "-G", "DEB", "-B", scratch, "--config", os.path.join(build, "CPackConfig.cmake")])
    results.equal("cpack makes the packages (%s)" % done.stdout.decode(errors="replace")[-2000:],
                  done.returncode, 0)
    debs = {control_field(deb, "Package"): deb for deb in glob.glob(os.path.join(scratch, "*.deb"))}
    results.equal("two packages", sorted(debs), [SERVER, DESKTOP])
    return debs


def check_contents(results, debs):
    version = control_field(debs[SERVER], "Version")
    for package, deb in debs.items():
        listing = text_of(["dpkg-deb", "-c", deb])
        for path in FILES[package]:
            results.check("%s holds %s" % (package, path), (" ./" + path) in listing, listing)
        results.equal("%s is of the same version" % package, control_field(deb, "Version"), version)
    server_listing = text_of(["dpkg-deb", "-c", debs[SERVER]])
    results.check("the server package holds no desktop view", "OrvaGtkView" not in server_listing, server_listing)
    control = text_of(["dpkg-deb", "-I", debs[SERVER]])
    for script in ("postinst", "prerm", "postrm"):
        results.check("the server package has its %s" % script, script in control, control)
    postinst = text_of(["dpkg-deb", "-I", debs[SERVER], "postinst"])
    results.check("its postinst makes no admin API token", "api-token" not in postinst and "apiToken" not in postinst,
                  postinst)


def check_dependencies(results, debs):
    """dpkg -I of both: the server's dependencies, taken from its programs'
    libraries, hold no desktop library; the desktop's name the server of
    its own version and GTK."""
    server = control_field(debs[SERVER], "Depends")
    names = [part.split()[0] for part in re.split(r"[,|]", server) if part.strip()]
    results.check("the server depends on its programs' libraries", "libc6" in names and "libssl3" in names, server)
    results.check("... on openssl, which makes its certificate at install", "openssl" in names, server)
    results.equal("... and on no desktop library", [n for n in names if DESKTOP_LIBRARY.search(n)], [])
    results.equal("the server suggests the desktop package", control_field(debs[SERVER], "Suggests"), DESKTOP)
    results.check("the server's dpkg -I says all that", server in text_of(["dpkg-deb", "-I", debs[SERVER]]))
    desktop = control_field(debs[DESKTOP], "Depends")
    version = control_field(debs[SERVER], "Version")
    results.check("the desktop package depends on the server of its own version",
                  "%s (= %s)" % (SERVER, version) in desktop, desktop)
    results.check("... and on GTK 3", "libgtk-3-0" in desktop, desktop)


def sanitizer_build(build):
    """A build under the sanitizers, which check faults their own way and
    leave Debian's hardening out: no build a package is released from."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return any(line.strip() == "ORVA_SANITIZE:BOOL=ON" for line in f)


def check_lintian(results, debs, hardened):
    for package, deb in sorted(debs.items()):
        done = run(["lintian", "--allow-root", "--tag-display-limit", "0", "--display-info", deb])
        text = done.stdout.decode(errors="replace")
        complaints = [line for line in text.splitlines()
                      if line.startswith(("E:", "W:")) or (hardened and line.startswith("I:") and "hardening" in line)]
        results.equal("lintian finds no error, warning or missing hardening in %s (%s)" % (package, text[-3000:]),
                      complaints, [])


def dynamic_symbols(path, defined):
    option = "--defined-only" if defined else "--undefined-only"
    return {line.split()[-1].split("@")[0] for line in text_of(["nm", "-D", option, path]).splitlines()
            if line.strip()}


def check_hardening(results, root):
    """What hardening-check looks at, read with readelf: position-independent
    code, a read-only GOT once loaded (relro and bind-now), stack
    protection and fortified libc calls."""
    for name in ELF_FILES:
        path = os.path.join(root, name)
        header = text_of(["readelf", "-h", path])
        dynamic = text_of(["readelf", "-d", path])
        segments = text_of(["readelf", "-l", path])
        imported = dynamic_symbols(path, defined=False)
        results.check("%s is position-independent" % name, "DYN (" in header, header)
        results.check("%s is linked with relro" % name, "GNU_RELRO" in segments, segments)
        results.check("%s is linked with bind-now" % name, "BIND_NOW" in dynamic or " NOW" in dynamic, dynamic)
        results.check("%s has stack protection" % name, "__stack_chk_fail" in imported, sorted(imported))
        results.check("%s calls libc's fortified functions" % name,
                      any(re.fullmatch(r"__\w+_chk", symbol) for symbol in imported), sorted(imported))


def check_no_desktop(results, root):
    """The server and the admin command need no desktop library, directly
    or through another library."""
    for name in (PROGRAM_DIR + "/bin/OrvaFtpServer", PROGRAM_DIR + "/bin/orva-ftpd-admin"):
        path = os.path.join(root, name)
        needed = re.findall(r"Shared library: \[([^]]+)\]", text_of(["readelf", "-d", path]))
        results.check("%s names its libraries" % name, "libc.so.6" in needed, needed)
        results.equal("%s needs no desktop library" % name, [n for n in needed if DESKTOP_LIBRARY.search(n)], [])
        loaded = [line.split()[0] for line in text_of(["ldd", path]).splitlines() if "=>" in line]
        results.equal("%s loads none through another library" % name,
                      [n for n in loaded if DESKTOP_LIBRARY.search(n)], [])


def certificate_facts(path):
    """(key curve, days of validity, subject) of a PEM certificate."""
    text = text_of(["openssl", "x509", "-in", path, "-noout", "-text"])
    curve = re.search(r"ASN1 OID: (\S+)", text)
    dates = text_of(["openssl", "x509", "-in", path, "-noout", "-startdate", "-enddate"])
    parsed = [datetime.datetime.strptime(value.strip().replace(" GMT", ""), "%b %d %H:%M:%S %Y")
              for value in re.findall(r"=(.*)", dates)]
    subject = text_of(["openssl", "x509", "-in", path, "-noout", "-subject"]).strip()
    return (curve.group(1) if curve else text[:400], (parsed[1] - parsed[0]).days, subject)


def make_data_folder(root, data, ftproot, port, *options):
    program = os.path.join(root, PROGRAM_DIR)
    return run([os.path.join(program, "make-data-folder")] + list(options) +
               [os.path.join(root, "usr/share/orva-ftpd/appData"), program, data, ftproot, str(port)])


def check_new_installation(results, root, scratch, tree):
    done = make_data_folder(root, tree.data, tree.ftproot, tree.port, "--tls")
    results.equal("make-data-folder --tls lays out a new data folder (%s)" % done.stdout, done.returncode, 0)
    tls = {child.tag: child.text for child in h.parse_xml(tree.tls_path).find("tls")}
    results.equal("TLS is on and required for logins",
                  (tls.get("enabled"), tls.get("requireLogin")), ("TRUE", "TRUE"))
    curve, days, subject = certificate_facts(tree.certificate_path)
    results.equal("the certificate is made as the server makes one (P-256, 825 days)", (curve, days),
                  ("prime256v1", 825))
    results.check("... for this host", os.uname().nodename in subject or "localhost" in subject, subject)
    # The admin API's TCP listener stays off and no token is made: the
    # administrator makes one with api-token when turning it on.
    network_path = os.path.join(tree.data, "cnf", "network.xml")
    network = {child.tag: (child.text or "") for child in h.parse_xml(network_path).find("network")} \
        if os.path.exists(network_path) else {}
    results.check("a new installation has the API's TCP listener off and no token",
                  network.get("apiTcpEnabled", "FALSE").upper() != "TRUE" and not network.get("apiTokenHash"),
                  network)
    results.check("make-data-folder prints no token", not re.search(rb"\b[0-9a-f]{64}\b", done.stdout), done.stdout)
    results.equal("its key is readable by its owner alone", os.stat(tree.key_path).st_mode & 0o777, 0o600)
    with open(tree.certificate_path, "rb") as f:
        made = f.read()
    # An upgrade lays the folder out again and keeps what it holds.
    done = make_data_folder(root, tree.data, tree.ftproot, tree.port)
    results.equal("make-data-folder again, as an upgrade (%s)" % done.stdout, done.returncode, 0)
    with open(tree.certificate_path, "rb") as f:
        results.check("the upgrade keeps the certificate", f.read() == made)
    # The package's initial.xml names /var/lib/orva-ftpd: this trial names
    # its own.
    initial = os.path.join(root, PROGRAM_DIR, "cnf", "initial.xml")
    with open(initial, "rb") as f:
        text = f.read().replace(b"C:\\var\\lib\\orva-ftpd", h.win32_path(tree.data).encode())
    with open(initial, "wb") as f:
        f.write(text)
    os.makedirs(os.path.join(tree.ftproot, "alice"))
    done = subprocess.run([os.path.join(root, "usr/bin/orva-ftpd-admin"), "account", "add", "alice", "--dir",
                           "/alice", "--password-stdin"],
                          input=b"alice-pw\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          start_new_session=True)
    results.equal("the package's admin command adds an account (%s)" % done.stderr, done.returncode, 0)
    results.check("... without a word about TLS, which is on", b"TLS" not in done.stderr, done.stderr)


def check_service(results, root, scratch, tree):
    notify = s.NotifySocket(scratch)
    env = dict(os.environ)
    env["NOTIFY_SOCKET"] = notify.path
    env.pop("ORVA_HEADLESS", None)
    process = subprocess.Popen([tree.service_program, "--service"], cwd=os.path.dirname(tree.service_program),
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        notify.wait_for("READY=1")
        results.equal("a login in clear is refused", h.login_code(h.connect(tree.port), "alice", "alice-pw"), "530")
        ftp = h.login_tls(tree.port, "alice", "alice-pw")
        h.store(ftp, "hello.txt", b"hello")
        ftp.quit()
        results.check("the unpacked server serves the account inside TLS",
                      os.path.exists(os.path.join(tree.ftproot, "alice", "hello.txt")))
        shown = subprocess.run([os.path.join(root, "usr/bin/orva-ftpd-admin"), "fingerprint"],
                               stdout=subprocess.PIPE, timeout=60).stdout.decode().strip()
        results.equal("s_client sees the certificate made at install", "SHA-256 " + s.served_fingerprint(tree.port),
                      shown)
    finally:
        process.terminate()
        results.equal("the unpacked service stops cleanly", process.wait(s.WAIT), 0)
        notify.close()


def check_window_without_desktop(results, scratch, tree):
    """Started for its window on a display, without the desktop package."""
    runtime = os.path.join(scratch, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=":93", XDG_RUNTIME_DIR=runtime, ORVA_DESKTOP="orvapackage%d" % os.getpid())
    env.pop("ORVA_HEADLESS", None)
    errors = os.path.join(scratch, "window-stderr.txt")
    with open(errors, "wb") as sink:
        process = subprocess.Popen([tree.service_program], cwd=os.path.dirname(tree.service_program), env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=sink)
    try:
        ftp = first_login(tree.port)
        results.check("without the desktop view the server still serves", ftp is not None)
        if ftp is not None:
            ftp.quit()
    finally:
        process.send_signal(signal.SIGTERM)
        code = process.wait(s.WAIT)
    with open(errors, "rb") as f:
        said = f.read().decode(errors="replace")
    module = os.path.join(os.path.dirname(os.path.dirname(tree.service_program)), "lib", "OrvaGtkView.so")
    results.check("it says once that the desktop view is not there",
                  said.count("no desktop view at %s (not installed)" % module) == 1, said)
    results.equal("SIGTERM ends it after writing its files back", code, 1)


def first_login(port):
    """alice inside TLS once the server serves; None when it does not by
    the deadline."""
    deadline = time.monotonic() + s.WAIT
    while True:
        try:
            return h.login_tls(port, "alice", "alice-pw")
        except ftplib.all_errors:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.1)


def check_module_symbols(results, root):
    """The desktop package's module takes the window core from the packaged
    server: every symbol it needs is the server's or its libraries'."""
    module = os.path.join(root, MODULE)
    server = os.path.join(root, PROGRAM_DIR, "bin", "OrvaFtpServer")
    provided = dynamic_symbols(server, defined=True)
    for line in text_of(["ldd", module]).splitlines():
        parts = line.split("=>")
        if len(parts) == 2 and parts[1].split():
            provided |= dynamic_symbols(parts[1].split()[0], defined=True)
    # Weak references the loader answers itself.
    optional = {"__gmon_start__", "_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable", "__tls_get_addr"}
    missing = sorted(dynamic_symbols(module, defined=False) - provided - optional)
    results.equal("the module finds every symbol in the packaged server", missing[:20], [])
    results.check("... among them the window core's", any("win32" in name or name.startswith("_ZN5win32")
                                                          for name in dynamic_symbols(module, defined=False)))


def check_unit(results, root, scratch):
    """The unit as packaged, with the man page it names."""
    program = os.path.join(root, PROGRAM_DIR)
    man = os.path.join(scratch, "man", "man1")
    os.makedirs(man)
    shutil.copy(os.path.join(root, "usr/share/man/man1/orva-ftpd-admin.1.gz"), man)
    unit = os.path.join(scratch, "orva-ftpd.service")
    with open(os.path.join(root, "lib/systemd/system/orva-ftpd.service")) as f:
        text = f.read().replace("/usr/lib/orva-ftpd", program)
    with open(unit, "w") as f:
        f.write(text)
    env = dict(os.environ)
    env["MANPATH"] = os.path.join(scratch, "man")
    done = run(["systemd-analyze", "verify", unit], env=env)
    results.equal("systemd-analyze verify passes the packaged unit (%s)" % done.stdout, done.returncode, 0)


def check_unpacked(results, debs, scratch, hardened):
    root = os.path.join(scratch, "root")
    results.equal("dpkg-deb unpacks the server package", run(["dpkg-deb", "-x", debs[SERVER], root]).returncode, 0)
    data = os.path.join(scratch, "var-lib")
    tree = argparse.Namespace(data=data, ftproot=os.path.join(data, "ftproot"), port=h.free_port(),
                              service_program=os.path.join(root, PROGRAM_DIR, "bin", "OrvaFtpServer"),
                              tls_path=os.path.join(data, "cnf", "tls.xml"),
                              certificate_path=os.path.join(data, "cnf", "OrvaFtpServer.crt"),
                              key_path=os.path.join(data, "cnf", "OrvaFtpServer.key"))
    results.run("no desktop library", check_no_desktop, results, root)
    results.run("a new installation", check_new_installation, results, root, scratch, tree)
    results.run("the service", check_service, results, root, scratch, tree)
    results.run("a window without the desktop package", check_window_without_desktop, results, scratch, tree)
    results.run("the unit", check_unit, results, root, scratch)
    results.equal("dpkg-deb unpacks the desktop package beside it",
                  run(["dpkg-deb", "-x", debs[DESKTOP], root]).returncode, 0)
    if hardened:
        results.run("hardening", check_hardening, results, root)
    else:
        print("a sanitizer build: its hardening is not checked")
    results.run("the module's symbols", check_module_symbols, results, root)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder (its CPackConfig.cmake)")
    options = parser.parse_args()
    for tool in ("cpack", "dpkg-deb", "lintian", "systemd-analyze", "openssl", "readelf", "nm"):
        if shutil.which(tool) is None:
            print("skipped: no %s here" % tool)
            return 77
    results = h.Results("service_package")
    with tempfile.TemporaryDirectory(prefix="orvapackage-") as scratch:
        os.chmod(scratch, 0o755)
        debs = None
        try:
            debs = build_packages(results, options.build, os.path.join(scratch, "cpack"))
        except Exception:
            results.check("the packages are made", False, sys.exc_info())
        if debs is not None and sorted(debs) == [SERVER, DESKTOP]:
            results.run("contents", check_contents, results, debs)
            results.run("dependencies", check_dependencies, results, debs)
            hardened = not sanitizer_build(options.build)
            results.run("lintian", check_lintian, results, debs, hardened)
            results.run("unpacked", check_unpacked, results, debs, scratch, hardened)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
