#!/usr/bin/env python3
"""The references say what the programs have, taken from the programs
themselves, never from a copy:

- docs/settings.md and docs/api.md are what the build makes of the code's
  tables (cmake --build build --target update_references writes them);
- every setting of the settings files' tables (gen_reference_tables, run
  here) has its row in docs/settings.md and in both man pages;
- every route of the admin API's route table has its entry in docs/api.md;
- every command orva-ftpd-admin --help lists is one the program takes, and
  it and every option --help names are in orva-ftpd-admin(1); every option
  OrvaFtpServer --help lists is in OrvaFtpServer(8);
- every command line of README.md and docs/*.md's code blocks that runs
  OrvaFtpServer or orva-ftpd-admin names only options the program lists
  for that command.

  docs_references.py ROOT --tables PROGRAM --admin PROGRAM --server PROGRAM --references DIR
"""
import argparse
import difflib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None
OPTION = re.compile(r'--[a-z0-9][a-z0-9-]*')
# A route table's "{}" segment, as the description names it ("{name}").
SEGMENT = re.compile(r'\{[^}]*\}')


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def run(command, **keywords):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, text=True,
                          **keywords)


def tables():
    done = run([ARGS.tables])
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def man_text(page):
    """The page as man shows it, wide enough that no line is broken."""
    env = dict(os.environ, MANWIDTH='400', MAN_KEEP_FORMATTING='', LC_ALL='C.UTF-8')
    done = run(['man', '-P', 'cat', '-l', page], env=env)
    assert done.returncode == 0, done.stderr
    return done.stdout


def help_text(program):
    done = run([program, '--help'])
    assert done.returncode == 0, done.stderr
    return done.stdout


def admin_commands(text):
    """The commands --help lists: the words that open each line indented by
    two blanks, a group's alternatives ("store init | migrate") each their
    own."""
    commands = []
    for line in text.split('\n'):
        m = re.match(r'  ([a-z][a-z-]*)((?: [a-z][a-z-]*)*)(.*)$', line)
        if not m:
            continue
        words = [m.group(1)] + m.group(2).split()
        commands.append(words)
        alternatives = re.match(r'((?:\s*\|\s*[a-z][a-z-]*)+)(\s|$)', m.group(3))
        if alternatives and len(words) > 1:
            for word in re.findall(r'[a-z][a-z-]*', alternatives.group(1)):
                commands.append(words[:-1] + [word])
    return commands


def admin_options(text):
    """{command's words: the options --help names for it}: each command
    line's own and those of the lines indented below it, a command that
    takes POLICY also the options the text says POLICY is; (first word,)
    every option of the commands of that word; () the options before a
    command."""
    policy = set()
    for block in re.split(r'\n(?=  \S)', text):
        if 'POLICY:' in block:
            policy |= set(OPTION.findall(block.split('POLICY:', 1)[1]))
    options = {(): set(OPTION.findall(text.split('\n\n', 1)[0]))}
    for block in re.split(r'\n(?=  \S|\S)', text):
        if not block.startswith('  '):
            continue
        found = set(OPTION.findall(block))
        if 'POLICY' in block.split('\n', 1)[0]:
            found |= policy
        for words in admin_commands(block.split('\n', 1)[0]):
            options.setdefault(tuple(words[:2]), set()).update(found)
            options.setdefault(tuple(words[:1]), set()).update(found)
    return options


def code_lines(text):
    """The lines of a Markdown page's code: fenced blocks and indented ones."""
    fenced = False
    for line in text.split('\n'):
        if line.lstrip().startswith('```'):
            fenced = not fenced
            continue
        if fenced or line.startswith('    ') or line.startswith('\t'):
            yield line


def invocations(line, program):
    """What follows each run of the program on a shell line, up to the end
    of its command (a pipe, a list, a redirection, a comment)."""
    for m in re.finditer(r'(?:^|[\s/=\'"(])' + re.escape(program) + r'(?=\s|$)', line):
        rest = line[m.end():]
        yield re.split(r'\s(?:\||&&|\|\||;|#|>|<)\s?|\s*\)$', rest, 1)[0]


class References(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = tables()
        cls.settings_md = read(os.path.join(ARGS.root, 'docs', 'settings.md'))
        cls.api_md = read(os.path.join(ARGS.root, 'docs', 'api.md'))
        cls.server_man = man_text(os.path.join(ARGS.references, 'OrvaFtpServer.8'))
        cls.admin_man = man_text(os.path.join(ARGS.references, 'orva-ftpd-admin.1'))
        cls.admin_help = help_text(ARGS.admin)
        cls.server_help = help_text(ARGS.server)

    def test_committed_pages_are_what_the_build_makes(self):
        for page in ('settings.md', 'api.md'):
            with self.subTest(page=page):
                committed = read(os.path.join(ARGS.root, 'docs', page))
                made = read(os.path.join(ARGS.references, page))
                diff = ''.join(difflib.unified_diff(committed.splitlines(True), made.splitlines(True),
                                                    'docs/' + page, 'the build\'s ' + page, n=1))
                self.assertTrue(committed == made, 'docs/%s is not what the build makes of the code; run '
                                 '"cmake --build build --target update_references" and commit it:\n%s'
                                 % (page, diff[:4000]))

    def test_every_setting_is_in_the_references(self):
        keys = [row['key'] for f in self.tables['settings'] for row in f['rows'] if row['key']]
        self.assertIn('hook-queue-bound', keys)
        missing = []
        for key in keys:
            if '| `%s` |' % key not in self.settings_md:
                missing.append('docs/settings.md: ' + key)
            for name, text in (('OrvaFtpServer(8)', self.server_man), ('orva-ftpd-admin(1)', self.admin_man)):
                if not re.search(r'^\s+%s \(' % re.escape(key), text, re.MULTILINE):
                    missing.append('%s: %s' % (name, key))
        self.assertEqual(missing, [], 'settings of the tables missing from the references')

    def test_the_window_pages_the_settings_reference_names_are_there(self):
        sys.path.insert(0, os.path.join(ARGS.root, 'scripts'))
        import gen_references
        window = os.path.join(ARGS.root, 'programs', 'OrvaFtpServer', 'window')
        titles = read(os.path.join(window, 'PropertyZeb.cpp')) + read(os.path.join(window, 'RecordDialogTemplates.cpp'))
        named = [part for page, _ in gen_references.FILES.values() if page for part in page.split(' → ')]
        self.assertIn('構成', named)
        self.assertEqual([p for p in named if '"%s"' % p not in titles], [],
                         'window pages named in scripts/gen_references.py that the window does not have')

    def test_every_route_is_in_the_api_reference(self):
        described = set()
        for m in re.finditer(r'^### `([A-Z]+) (/\S*)`$', self.api_md, re.MULTILINE):
            described.add('%s %s' % (m.group(1), SEGMENT.sub('{}', m.group(2))))
        routes = ['%s %s' % (r['method'], r['path']) for r in self.tables['routes']]
        self.assertIn('GET /settings', routes)
        self.assertEqual([r for r in routes if r not in described], [],
                         'routes of the admin API\'s table missing from docs/api.md')

    def test_every_admin_command_is_the_programs_and_in_its_man_page(self):
        commands = admin_commands(self.admin_help)
        self.assertIn(['account', 'add'], commands)
        self.assertIn(['store', 'migrate'], commands)
        empty = tempfile.mkdtemp(prefix='docs-references-')
        try:
            for first in sorted(set(words[0] for words in commands)):
                done = run([ARGS.admin, '--data-dir', os.path.join(empty, 'none'), first])
                self.assertNotIn('unknown command', done.stderr, '--help lists %s' % first)
        finally:
            os.rmdir(empty)
        lines = [re.sub(r'\s+', ' ', line).strip() for line in self.admin_man.split('\n')]
        missing = []
        for words in commands:
            if not any((line == words[0] or line.startswith(words[0] + ' ')) and all(re.search(r'(^|[\s|])%s($|[\s,|])' % re.escape(w), line)
                                                             for w in words[1:]) for line in lines):
                missing.append(' '.join(words))
        self.assertEqual(missing, [], 'commands of orva-ftpd-admin --help missing from orva-ftpd-admin(1)')
        options = sorted(set(OPTION.findall(self.admin_help)))
        self.assertIn('--password-stdin', options)
        self.assertEqual([o for o in options if not re.search(r'(^|[\s\[(|])%s(?![\w-])' % o, self.admin_man, re.MULTILINE)],
                         [], 'options of orva-ftpd-admin --help missing from orva-ftpd-admin(1)')

    def test_every_server_option_is_in_its_man_page(self):
        options = set(OPTION.findall(self.server_help))
        self.assertIn('--service', options)
        section = self.server_man.split('OPTIONS', 1)[1].split('SIGNALS', 1)[0]
        self.assertEqual(sorted(o for o in options if not re.search(r'^\s+%s$' % o, section, re.MULTILINE)), [],
                         'options of OrvaFtpServer --help missing from OrvaFtpServer(8)\'s OPTIONS')

    def test_command_lines_in_docs_name_options_the_programs_have(self):
        admin = admin_options(self.admin_help)
        server = set(OPTION.findall(self.server_help))
        pages = ['README.md'] + sorted('docs/' + n for n in os.listdir(os.path.join(ARGS.root, 'docs'))
                                       if n.endswith('.md'))
        unknown = []
        checked = 0
        for page in pages:
            for line in code_lines(read(os.path.join(ARGS.root, page))):
                for rest in invocations(line, 'OrvaFtpServer'):
                    checked += 1
                    unknown += ['%s: OrvaFtpServer %s' % (page, o) for o in OPTION.findall(rest)
                                if o not in server]
                for rest in invocations(line, 'orva-ftpd-admin'):
                    checked += 1
                    words = rest.split()
                    # The options before the command ("--data-dir DIR") are the program's own.
                    while words and words[0].startswith('--'):
                        if words.pop(0) == '--data-dir' and words:
                            words.pop(0)
                    command = tuple(words[:2]) if tuple(words[:2]) in admin else tuple(words[:1])
                    known = admin[()] | admin.get(command, set())
                    for option in OPTION.findall(rest):
                        if option not in known:
                            unknown.append('%s: orva-ftpd-admin %s ... %s' % (page, ' '.join(command), option))
        self.assertGreater(checked, 20)
        self.assertEqual(unknown, [], 'command lines of the docs naming options the program does not list')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('root')
    parser.add_argument('--tables', required=True)
    parser.add_argument('--admin', required=True)
    parser.add_argument('--server', required=True)
    parser.add_argument('--references', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
