#!/usr/bin/env python3
"""The README and the pages of docs/ hold together.

- README.md stays short (at most 300 lines): the rest is in docs/.
- README's table of pages names every page of docs/, and every page it
  names exists.
- Every relative link of README.md, docs/*.md and benchmarks/README.md
  leads to a file that exists, and its #anchor to a heading of that file.
- README's Layout names every folder of programs/OrvaFtpServer and of
  library/orva3.
"""
import os
import re
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
README_MOST_LINES = 300
LINK = re.compile(r'\[[^\]]*\]\(([^)\s]+)\)')


def read(path):
    with open(os.path.join(ROOT, path), encoding='utf-8') as f:
        return f.read()


def prose_lines(text):
    """The lines outside code: indented and fenced blocks left out, code spans blanked."""
    fenced = False
    for line in text.split('\n'):
        if line.startswith('```'):
            fenced = not fenced
            continue
        if fenced or line.startswith('    ') or line.startswith('\t'):
            continue
        yield re.sub(r'`[^`]*`', '', line)


def slug(title):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    return re.sub(r'[^\w\- ]', '', title.strip().lower()).replace(' ', '-')


def anchors(text):
    found, seen = set(), {}
    for line in prose_lines(text):
        m = re.match(r'#{1,6}\s+(.*)', line)
        if not m:
            continue
        base = slug(m.group(1))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else '%s-%d' % (base, n))
    return found


def section(text, title):
    """The lines of a ## section, up to the next ## heading."""
    out, inside = [], False
    for line in text.split('\n'):
        if line.startswith('## '):
            inside = line[3:].strip() == title
            continue
        if inside:
            out.append(line)
    return '\n'.join(out)


def subtree(layout, entry):
    """The Layout's lines below the line that begins with entry, deeper than it."""
    out, depth = [], None
    for line in layout.split('\n'):
        if not line.strip():
            continue
        indent = len(line) - len(line.lstrip())
        if depth is None:
            if line.strip().startswith(entry):
                depth = indent
            continue
        if indent <= depth:
            break
        out.append(line)
    return '\n'.join(out)


def pages():
    docs = os.path.join(ROOT, 'docs')
    return sorted('docs/' + name for name in os.listdir(docs) if name.endswith('.md'))


class DocsPages(unittest.TestCase):
    def test_readme_is_short(self):
        count = read('README.md').count('\n')
        self.assertLessEqual(count, README_MOST_LINES,
                             'README.md has %d lines: move the detail into a page of docs/' % count)

    def test_readme_table_lists_every_page(self):
        table = section(read('README.md'), 'Documentation')
        listed = set(m.group(1) for m in LINK.finditer(table))
        self.assertTrue(listed, 'README.md has no "Documentation" table of pages')
        for page in listed:
            self.assertTrue(os.path.isfile(os.path.join(ROOT, page)), 'README lists %s, which is not there' % page)
        for page in pages():
            self.assertIn(page, listed, '%s is missing from README\'s table of pages' % page)

    def test_every_relative_link_leads_somewhere(self):
        files = ['README.md', 'benchmarks/README.md'] + pages()
        headings = {}
        broken = []
        for path in files:
            for line in prose_lines(read(path)):
                for m in LINK.finditer(line):
                    target = m.group(1)
                    if re.match(r'[a-z]+:', target):
                        continue
                    name, _, anchor = target.partition('#')
                    goal = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
                    if not os.path.isfile(os.path.join(ROOT, goal)):
                        broken.append('%s: %s (no file %s)' % (path, target, goal))
                        continue
                    if anchor:
                        if goal not in headings:
                            headings[goal] = anchors(read(goal))
                        if anchor not in headings[goal]:
                            broken.append('%s: %s (no heading #%s in %s)' % (path, target, anchor, goal))
        self.assertEqual(broken, [])

    def test_layout_names_every_folder(self):
        layout = section(read('README.md'), 'Layout')
        self.assertTrue(layout, 'README.md has no "Layout" section')
        missing = []
        for parent, entry in (('programs/OrvaFtpServer', 'OrvaFtpServer/'), ('library/orva3', 'library/orva3/')):
            named = set(re.findall(r'([A-Za-z0-9_.-]+)/', subtree(layout, entry)))
            for name in sorted(os.listdir(os.path.join(ROOT, parent))):
                if os.path.isdir(os.path.join(ROOT, parent, name)) and name not in named:
                    missing.append(parent + '/' + name)
        self.assertEqual(missing, [], 'README\'s Layout does not name these folders')

    def test_every_page_opens_with_its_title(self):
        for page in pages():
            first = read(page).split('\n', 1)[0]
            self.assertTrue(first.startswith('# '), '%s does not open with its title' % page)


if __name__ == '__main__':
    unittest.main(verbosity=2)
