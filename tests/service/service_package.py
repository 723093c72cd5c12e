"""The Debian package: made by CPack from the build (as the package target
makes it), checked by lintian (no error), its unit checked by
systemd-analyze verify, then unpacked with dpkg-deb into a scratch folder
where its own make-data-folder lays out a data folder, its admin command
adds an account and its server runs as a service and serves that account.

A real dpkg install (and the maintainer scripts' user and enable) would
change this shared machine: it is not done here."""

import argparse
import ftplib
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile

import serviceharness as s
from serviceharness import h

EXPECTED = [
    "./usr/lib/orva-ftpd/bin/OrvaFtpServer",
    "./usr/lib/orva-ftpd/bin/orva-ftpd-admin",
    "./usr/lib/orva-ftpd/cnf/initial.xml",
    "./usr/lib/orva-ftpd/make-data-folder",
    "./usr/share/orva-ftpd/appData/cnf/LogMessage.xml",
    "./usr/bin/orva-ftpd-admin",
    "./lib/systemd/system/orva-ftpd.service",
    "./usr/share/man/man1/orva-ftpd-admin.1.gz",
    "./usr/share/doc/orva-ftpd/copyright",
]


def run(command, **keywords):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600, **keywords)


def build_package(results, build, scratch):
    done = run(["cpack", "-G", "DEB", "-B", scratch, "--config", os.path.join(build, "CPackConfig.cmake")])
    results.equal("cpack makes the package (%s)" % done.stdout.decode(errors="replace")[-2000:],
                  done.returncode, 0)
    debs = glob.glob(os.path.join(scratch, "*.deb"))
    results.equal("one package", len(debs), 1)
    return debs[0]


def check_contents(results, deb):
    listing = run(["dpkg-deb", "-c", deb]).stdout.decode()
    for path in EXPECTED:
        results.check("the package holds %s" % path, (" " + path) in listing, listing)
    control = run(["dpkg-deb", "-I", deb]).stdout.decode()
    for script in ("postinst", "prerm", "postrm"):
        results.check("the package has its %s" % script, script in control, control)
    results.check("its dependencies come from the programs' libraries", "libc6" in control, control)


def check_lintian(results, deb):
    done = run(["lintian", "--allow-root", "--no-tag-display-limit", deb])
    text = done.stdout.decode(errors="replace")
    errors = [line for line in text.splitlines() if line.startswith("E:")]
    results.equal("lintian reports no error (%s)" % text[-3000:], errors, [])


def check_unpacked(results, deb, scratch, options):
    root = os.path.join(scratch, "root")
    results.equal("dpkg-deb unpacks it", run(["dpkg-deb", "-x", deb, root]).returncode, 0)
    program = os.path.join(root, "usr/lib/orva-ftpd")
    data = os.path.join(scratch, "var-lib")
    ftproot = os.path.join(data, "ftproot")
    port = h.free_port()
    done = run([os.path.join(program, "make-data-folder"), os.path.join(root, "usr/share/orva-ftpd/appData"),
                program, data, ftproot, str(port)])
    results.equal("make-data-folder lays out the data folder (%s)" % done.stdout, done.returncode, 0)
    # The package's initial.xml names /var/lib/orva-ftpd: this trial names
    # its own.
    initial = os.path.join(program, "cnf", "initial.xml")
    with open(initial, "rb") as f:
        text = f.read().replace(b"C:\\var\\lib\\orva-ftpd", h.win32_path(data).encode())
    with open(initial, "wb") as f:
        f.write(text)
    os.makedirs(os.path.join(ftproot, "alice"))
    admin = os.path.join(root, "usr/bin/orva-ftpd-admin")
    done = subprocess.run([admin, "account", "add", "alice", "--dir", "/alice", "--password-stdin"],
                          input=b"alice-pw\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          start_new_session=True)
    results.equal("the package's admin command adds an account (%s)" % done.stderr, done.returncode, 0)

    tree = argparse.Namespace(program=program, data=data, base=scratch,
                              service_program=os.path.join(program, "bin", "OrvaFtpServer"))
    tree.config_path = os.path.join(data, "cnf", "config.xml")
    tree.account_path = os.path.join(data, "dat", "account.xml")
    tree.failure_path = os.path.join(data, "dat", "failure.xml")
    tree.log_path = os.path.join(data, "log", "OrvaFtpServer.log")
    notify = s.NotifySocket(scratch)
    env = dict(os.environ)
    env["NOTIFY_SOCKET"] = notify.path
    env.pop("ORVA_HEADLESS", None)
    process = subprocess.Popen([tree.service_program, "--service"], cwd=os.path.join(program, "bin"),
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        notify.wait_for("READY=1")
        ftp = h.login(port, "alice", "alice-pw")
        ftp.storbinary("STOR hello.txt", io.BytesIO(b"hello"))
        ftp.quit()
        results.check("the unpacked server serves the account",
                      os.path.exists(os.path.join(ftproot, "alice", "hello.txt")))
    finally:
        process.terminate()
        results.equal("the unpacked service stops cleanly", process.wait(s.WAIT), 0)
        notify.close()

    # The unit as packaged, with the man page it names.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder (its CPackConfig.cmake)")
    parser.add_argument("--server", default="")
    parser.add_argument("--program", default="")
    parser.add_argument("--admin", default="")
    parser.add_argument("--dist", default="")
    options = parser.parse_args()
    for tool in ("cpack", "dpkg-deb", "lintian", "systemd-analyze"):
        if shutil.which(tool) is None:
            print("skipped: no %s here" % tool)
            return 77
    results = h.Results("service_package")
    with tempfile.TemporaryDirectory(prefix="orvapackage-") as scratch:
        os.chmod(scratch, 0o755)
        deb = None
        try:
            deb = build_package(results, options.build, os.path.join(scratch, "cpack"))
        except Exception:
            results.check("the package is made", False, sys.exc_info())
        if deb is not None:
            results.run("contents", check_contents, results, deb)
            results.run("lintian", check_lintian, results, deb)
            results.run("unpacked", check_unpacked, results, deb, scratch, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
