"""The admin API's account groups with real clients, on the data folder's
files and on a PostgreSQL store the test starts: a group added, shown,
listed with its accounts, changed, renamed and removed; bad input refused at
its member with nothing changed. An account of the group is answered with
where each value comes from, and an FTP client logging in right after a
change meets the group's new quota, with no reload. A removed group is
warned of for each account that still names it, as the admin command does,
and the account's answer names it missing. Every change is a record naming
who asked."""

import json
import os
import sys

import serviceharness as s
from serviceharness import h
from service_api import curl_json
from service_api_edits import login_code, run_service

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "store"))
from pgharness import Postgres  # noqa: E402

ALICE = "alice-pw"
CAROL = "carol-pw-1"
CHANGED = 2000130

# Bad requests: (what, method, target, body, status, member refused).
REFUSED = (
    ("a name taken", "POST", "/groups", {"name": "partners"}, 409, "name"),
    ("an account's own field", "POST", "/groups", {"name": "other", "storage": "local"}, 400, "storage"),
    ("a quota that is no number", "POST", "/groups", {"name": "other", "quota_bytes": "lots"}, 400, "quota_bytes"),
    ("a member no group has", "POST", "/groups", {"name": "other", "colour": "blue"}, 400, "colour"),
    ("a name with a comma", "POST", "/groups", {"name": "a,b"}, 400, "name"),
    ("a list where a text goes", "PATCH", "/groups/partners", {"dir": {"at": "/x"}}, 400, "dir"),
    ("a home pattern above the root", "PATCH", "/groups/partners", {"dir": "../%u"}, 400, "dir"),
    ("no such group", "PATCH", "/groups/nobody", {"quota_bytes": 1}, 404, "name"),
    ("a change of nothing", "PATCH", "/groups/partners", {}, 400, None),
    ("a rename onto another group", "PATCH", "/groups/partners", {"name": "staff"}, 409, "name"),
)


def request(tree, method, target, body=None):
    return curl_json(tree, method, target, None if body is None else json.dumps(body))


def state(tree):
    """What a refused request must leave as it was: the groups as the API
    answers them and the group file."""
    seen = {"groups": request(tree, "GET", "/groups")}
    path = os.path.join(tree.data, "dat", "group.xml")
    if os.path.exists(path):
        with open(path, "rb") as f:
            seen["file"] = f.read()
    return seen


def upload_code(tree, size):
    """carol's upload of size bytes on a new login: 226, or 552 at her quota."""
    ftp = h.login(tree.port, "carol", CAROL)
    try:
        return h.store_code(ftp, "/f%d.bin" % size, b"x" * size)
    finally:
        ftp.close()


def check_groups(results, tree):
    code, made = request(tree, "POST", "/groups", {"name": "partners", "dir": "/partners/%u", "quota_bytes": 4000,
                                                   "deny": ["delete", "rename"], "protocols": ["ftp"]})
    results.check("a group is added, 201, with its fields by the account's members (%s)" % made,
                  code == 201 and made.get("dir") == "/partners/%u" and made.get("quota_bytes") == 4000
                  and made.get("deny") == ["delete", "rename"] and made.get("members") == []
                  and "group partners added" in made.get("told", []))
    code, made = request(tree, "POST", "/groups", {"name": "staff"})
    results.equal("a second one with nothing set (%s)" % made, code, 201)

    for what, method, target, body, status, member in REFUSED:
        before = state(tree)
        code, answer = request(tree, method, target, body)
        results.check("%s: %d at %s (%s)" % (what, status, member, answer),
                      code == status and isinstance(answer, dict) and answer.get("field") == member
                      and bool(answer.get("error")))
        results.check("%s: nothing changed" % what, state(tree) == before)

    os.makedirs(os.path.join(tree.root, "partners", "carol"), exist_ok=True)
    code, made = request(tree, "POST", "/accounts", {"name": "carol", "password": CAROL, "group": "partners"})
    results.equal("an account of the group is added (%s)" % made, code, 201)
    code, shown = request(tree, "GET", "/accounts/carol")
    results.check("its answer says what the group gives (%s)" % shown,
                  shown.get("sources", {}).get("quota_bytes") == "group partners"
                  and shown.get("sources", {}).get("deny") == "group partners"
                  and shown.get("sources", {}).get("upload_limit") == "default"
                  and shown.get("effective", {}).get("quota_bytes") == 4000
                  and shown.get("home") == "/partners/carol" and shown.get("missing_groups") == [])
    code, listed = request(tree, "GET", "/groups")
    results.check("the list names each group's accounts (%s)" % listed,
                  [(g["name"], g["members"]) for g in listed.get("groups", [])]
                  == [("partners", ["carol"]), ("staff", [])])

    results.equal("carol uploads 3000 bytes below the group's quota", upload_code(tree, 3000), "226")
    code, changed = request(tree, "PATCH", "/groups/partners", {"quota_bytes": 2000})
    results.check("the group's quota is changed, 200 (%s)" % changed,
                  code == 200 and changed.get("quota_bytes") == 2000 and changed.get("members") == ["carol"])
    results.equal("her next upload meets the new quota at once: 552", upload_code(tree, 100), "552")
    code, shown = request(tree, "GET", "/accounts/carol")
    results.equal("her answer gives the new quota", shown.get("effective", {}).get("quota_bytes"), 2000)
    code, changed = request(tree, "PATCH", "/groups/partners", {"protocols": "sftp"})
    results.check("a group limited to SFTP (%s)" % changed, code == 200 and changed.get("protocols") == ["sftp"])
    results.check("turns her FTP login away at once", login_code(tree, "carol", CAROL) != "230")
    request(tree, "PATCH", "/groups/partners", {"protocols": ""})
    results.equal("and lets it in once the group allows every protocol", login_code(tree, "carol", CAROL), "230")

    code, renamed = request(tree, "PATCH", "/groups/partners", {"name": "vendors"})
    results.check("a rename answers the new name (%s)" % renamed, code == 200 and renamed.get("name") == "vendors")
    code, shown = request(tree, "GET", "/accounts/carol")
    results.equal("the account that names the old name finds it missing", shown.get("missing_groups"), ["partners"])
    code, renamed = request(tree, "PATCH", "/groups/vendors", {"name": "partners"})
    results.equal("and back (%s)" % renamed, code, 200)

    code, removed = request(tree, "DELETE", "/groups/partners")
    results.check("a group its accounts name is removed, each account warned of as the command line does (%s)"
                  % removed, code == 200 and any("carol" in w and "partners" in w for w in removed.get("warnings", [])))
    code, gone = request(tree, "GET", "/groups/partners")
    results.equal("it is gone", code, 404)
    code, shown = request(tree, "GET", "/accounts/carol")
    results.check("the account keeps its name and finds it missing (%s)" % shown,
                  shown.get("group") == ["partners"] and shown.get("missing_groups") == ["partners"])
    code, answer = request(tree, "DELETE", "/groups/partners")
    results.check("removing it again is 404 at its name (%s)" % answer, code == 404 and answer.get("field") == "name")

    records = [r.message for r in tree.log_records() if r.code == CHANGED]
    results.check("every change is a record naming who asked",
                  any("group partners added" in r for r in records) and any("group partners changed" in r for r in records)
                  and any("group partners removed" in r for r in records) and all("要求元=[uid=" in r for r in records),
                  records[-5:])


def main():
    options = s.parse_arguments()
    results = h.Results("service_api_groups")
    run_service(results, options, "the files", None, check_groups, "the group routes")
    pg = Postgres()
    try:
        run_service(results, options, "a PostgreSQL store", pg, check_groups, "the group routes")
    finally:
        pg.close()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
