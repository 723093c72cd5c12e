"""litmus, the WebDAV protocol's own test suite (basic, copymove, props,
locks, http), against the installed server run as a service on a home on
the local disk. Each suite must pass at least as many of its tests as the
server is known to (SCORES): what litmus fails beyond them is a
conformance lost. Its summaries are printed; skipped, saying why, when
litmus is not installed."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = "litmus-pw"
# The tests of each suite the server passes (of those litmus runs); a
# suite whose dead properties are not kept fails the rest.
SCORES = {"basic": 16, "copymove": 13, "props": 11, "locks": 31, "http": 3}


def run_litmus(port, folder):
    """{suite: (run, passed)} and litmus's whole output (its own logs in
    folder)."""
    done = subprocess.run(["litmus", "-k", "https://127.0.0.1:%d/dav/" % port, "litmus", PASSWORD], cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                          env=dict(os.environ, TESTS="basic copymove props locks http"))
    output = done.stdout.decode(errors="replace")
    scores = {}
    for suite, run, passed in re.findall(r"<- summary for `(\w+)': of (\d+) tests run: (\d+) passed", output):
        scores[suite] = (int(run), int(passed))
    return scores, output


def main():
    if shutil.which("litmus") is None:
        print("SKIP: litmus is not installed (scripts/deps installs it)")
        return 77
    options = s.parse_arguments()
    results = h.Results("web_litmus")
    tree = h.Tree(options, [h.Account("litmus", PASSWORD, "/litmus")], tls={})
    os.makedirs(os.path.join(tree.root, "litmus"), exist_ok=True)
    service = None
    try:
        service, port = w.start(options, tree)
        scores, output = run_litmus(port, tree.base)
        print(output, flush=True)
        for suite, least in SCORES.items():
            run, passed = scores.get(suite, (0, 0))
            print("litmus %s: %d of %d passed" % (suite, passed, run), flush=True)
            results.check("litmus %s passes at least %d tests" % (suite, least), passed >= least, (passed, run))
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
