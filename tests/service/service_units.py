"""The unit files of dist/appProg/cnf, filled in as the setup wizard and the
package fill them (a system unit with ProtectHome on and off, the user
unit), pass systemd-analyze verify, the man page they name included."""

import argparse
import os
import shutil
import subprocess
import tempfile

from serviceharness import h


def fill(template, names):
    with open(template) as f:
        text = f.read()
    for name, value in names.items():
        text = text.replace("@%s@" % name, value)
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--program", required=True, help="path of OrvaFtpServer")
    parser.add_argument("--man", required=True, help="the built man page")
    options = parser.parse_args()
    if shutil.which("systemd-analyze") is None:
        print("skipped: no systemd-analyze here")
        return 77
    results = h.Results("service_units")
    with tempfile.TemporaryDirectory(prefix="orvaunits-") as scratch:
        bin_folder = os.path.join(scratch, "prog", "bin")
        os.makedirs(bin_folder)
        shutil.copy2(options.program, bin_folder)
        os.makedirs(os.path.join(scratch, "man", "man1"))
        shutil.copy(options.man, os.path.join(scratch, "man", "man1"))
        runtime = os.path.join(scratch, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, MANPATH=os.path.join(scratch, "man"), XDG_RUNTIME_DIR=runtime)
        system = os.path.join(options.dist, "appProg", "cnf", "orva-ftpd.service")
        user = os.path.join(options.dist, "appProg", "cnf", "orva-ftpd-user.service")
        cases = [
            ("system unit", system, [], {"ORVA_PROTECT_HOME": "yes"}),
            ("system unit, FTP root under /home", system, [], {"ORVA_PROTECT_HOME": "no"}),
            ("user unit", user, ["--user"], {}),
        ]
        for name, template, mode, extra in cases:
            names = {"ORVA_USER": "orva-ftpd", "ORVA_BIN_DIR": bin_folder,
                     "ORVA_DATA_DIR": os.path.join(scratch, "data"),
                     "ORVA_ROOT_DIR": os.path.join(scratch, "root")}
            names.update(extra)
            text = fill(template, names)
            settings = [line for line in text.splitlines() if not line.startswith("#")]
            results.check("%s: every name filled in" % name, not any("@" in line for line in settings), text)
            folder = os.path.join(scratch, name.replace(" ", "_").replace(",", "").replace("/", ""))
            os.makedirs(folder)
            unit = os.path.join(folder, "orva-ftpd.service")
            with open(unit, "w") as f:
                f.write(text)
            done = subprocess.run(["systemd-analyze"] + mode + ["verify", unit], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            results.equal("%s passes systemd-analyze verify (%s)" % (name, done.stdout.decode()),
                          done.returncode, 0)
        with open(system) as f:
            text = f.read()
        for line in ("Type=notify", "AmbientCapabilities=CAP_NET_BIND_SERVICE",
                     "CapabilityBoundingSet=CAP_NET_BIND_SERVICE", "NoNewPrivileges=yes",
                     "ProtectSystem=strict", "PrivateTmp=yes", "ExecReload=/bin/kill -HUP $MAINPID"):
            results.check("the system unit has %s" % line, line in text.splitlines())
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
