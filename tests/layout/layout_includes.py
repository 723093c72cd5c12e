"""The source tree's layout, read from its #include lines (tests/ folders
left out: a test may reach across to what it checks):

- the server program's folders (programs/OrvaFtpServer/*) include each
  other in one direction only: every #include "../x/..." is an edge from
  the file's folder to x, and the edges make no circle;
- neither do the class library's modules (library/orva3: the groups of its
  CMakeLists.txt, each a few folders), by their #include "orva3/..." lines;
- the SFTP engine (library/orva3/sftp) includes nothing of the FTP engine
  (library/orva3/ftp), its tests included;
- the records (programs/OrvaFtpServer/records), which the setup and removal
  wizards link, include nothing of the SFTP engine nor libssh.

    layout_includes.py SOURCE_DIR

Prints each fault (a circle named folder by folder, with a line that makes
each step of it) and ends with 1; ends with 0 when there is none."""

import os
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)
GROUP = re.compile(r'orva_group\(\s*(\w+)\s+DIRS\s+(.*?)(?:\s+LINKS\b[^)]*)?\)', re.S)


def sources(folder, with_tests=False):
    """The .h and .cpp files below folder, in a stable order."""
    for path in sorted(folder.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        if not with_tests and "tests" in path.relative_to(folder).parts:
            continue
        yield path


def includes(path):
    """Each #include of the file: (quoted, the name as written)."""
    text = path.read_text(encoding="utf-8", errors="replace")
    return [(mark == '"', name) for mark, name in INCLUDE.findall(text)]


def resolved(path, name, library):
    """The file a quoted #include names: beside the including file first,
    then below library/ (the one include folder every target has)."""
    beside = Path(os.path.normpath(path.parent / name))
    if beside.exists():
        return beside
    return Path(os.path.normpath(library / name))


def inside(path, folder):
    try:
        return path.relative_to(folder)
    except ValueError:
        return None


def find_circle(edges):
    """A circle of the graph (its nodes, the first repeated at the end), or
    None. edges: {node: {next: why}}."""
    state = {}
    trail = []

    def visit(node):
        state[node] = "open"
        trail.append(node)
        for following in sorted(edges.get(node, {})):
            if state.get(following) == "open":
                return trail[trail.index(following):] + [following]
            if following not in state:
                circle = visit(following)
                if circle:
                    return circle
        trail.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            circle = visit(node)
            if circle:
                return circle
    return None


def circle_fault(what, edges):
    circle = find_circle(edges)
    if circle is None:
        return []
    steps = ["  %s -> %s: %s" % (a, b, edges[a][b]) for a, b in zip(circle, circle[1:])]
    return ["an include circle among %s: %s" % (what, " -> ".join(circle))] + steps


def program_folder_edges(source, library):
    """{folder: {folder it includes: an example}} of the server program."""
    program = source / "programs" / "OrvaFtpServer"
    edges = {}
    for path in sources(program):
        folder = path.relative_to(program).parts[0]
        for quoted, name in includes(path):
            if not quoted or not name.startswith("../"):
                continue
            target = inside(resolved(path, name, library), program)
            if target is None or len(target.parts) < 2 or target.parts[0] == folder:
                continue
            edges.setdefault(folder, {}).setdefault(
                target.parts[0], "%s includes \"%s\"" % (path.relative_to(source), name))
    return edges


def library_modules(orva3):
    """[(folder below library/orva3, module)], the longest folder first;
    "." holds only the files directly in library/orva3."""
    text = (orva3 / "CMakeLists.txt").read_text(encoding="utf-8")
    text = re.sub(r"#[^\n]*", "", text)
    folders = []
    for module, dirs in GROUP.findall(text):
        folders += [(folder, module) for folder in dirs.split()]
    return sorted(folders, key=lambda entry: -len(entry[0]))


def module_of(relative, modules):
    folder = relative.parent.as_posix()
    for dirs, module in modules:
        if dirs == "." and folder == ".":
            return module
        if dirs != "." and (folder == dirs or folder.startswith(dirs + "/")):
            return module
    # A folder no group names (a library of its own): by its own name.
    return folder


def library_module_edges(source, library):
    orva3 = library / "orva3"
    modules = library_modules(orva3)
    edges = {}
    for path in sources(orva3):
        module = module_of(path.relative_to(orva3), modules)
        for quoted, name in includes(path):
            if not quoted:
                continue
            target = inside(resolved(path, name, library), orva3)
            if target is None:
                continue
            other = module_of(target, modules)
            if other != module:
                edges.setdefault(module, {}).setdefault(
                    other, "%s includes \"%s\"" % (path.relative_to(source), name))
    return edges


def forbidden(source, library, folder, what, reaches):
    """Each include of a file below folder (tests included) that reaches."""
    faults = []
    for path in sources(folder, with_tests=True):
        for quoted, name in includes(path):
            if reaches(path, quoted, name):
                faults.append("%s includes %s: %s" % (path.relative_to(source), what, name))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = Path(sys.argv[1]).resolve()
    library = source / "library"
    orva3 = library / "orva3"

    def into(folder):
        return lambda path, quoted, name: quoted and inside(resolved(path, name, library), folder) is not None

    faults = circle_fault("the server program's folders", program_folder_edges(source, library))
    faults += circle_fault("library/orva3's modules", library_module_edges(source, library))
    faults += forbidden(source, library, orva3 / "sftp", "the FTP engine", into(orva3 / "ftp"))
    records = source / "programs" / "OrvaFtpServer" / "records"
    engine = into(orva3 / "sftp")
    faults += forbidden(source, library, records, "the SFTP engine or libssh",
                        lambda path, quoted, name: engine(path, quoted, name) or name.startswith("libssh/"))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
