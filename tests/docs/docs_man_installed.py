#!/usr/bin/env python3
"""The man pages as the server package installs them: the package's files
(its install component, laid out as CPack lays them out from /) put in a
scratch folder, `man OrvaFtpServer` and `man orva-ftpd-admin` read through
MANPATH show each page with its synopsis and its settings reference, and
`man -l` reads the installed files themselves.

  docs_man_installed.py BUILD
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
# Each page's section, its synopsis's first words and one setting it must
# list (a row of the tables added late, so a page made before it fails).
PAGES = {
    'OrvaFtpServer': ('man8/OrvaFtpServer.8.gz', 'OrvaFtpServer [--service]', 'hook-queue-bound'),
    'orva-ftpd-admin': ('man1/orva-ftpd-admin.1.gz', 'orva-ftpd-admin [--data-dir FOLDER] COMMAND',
                        'hook-queue-bound'),
}


def run(command, env=None):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600, env=env)


class InstalledManPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='docs-man-')
        done = run(['cmake', '--install', BUILD, '--component', 'server', '--prefix', cls.root])
        assert done.returncode == 0, done.stdout + done.stderr
        cls.man = os.path.join(cls.root, 'usr', 'share', 'man')
        cls.env = dict(os.environ, MANPATH=cls.man, MANWIDTH='200', LC_ALL='C.UTF-8')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_man_finds_each_page_by_its_name(self):
        for name, (_, synopsis, setting) in PAGES.items():
            with self.subTest(page=name):
                done = run(['man', '-P', 'cat', name], env=self.env)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(synopsis, done.stdout)
                self.assertIn('SETTINGS REFERENCE', done.stdout)
                self.assertIn(setting, done.stdout.split('SETTINGS REFERENCE', 1)[1])
                self.assertEqual(done.stderr.strip(), '', 'groff warns of the page')

    def test_man_reads_the_installed_files(self):
        for name, (path, synopsis, _) in PAGES.items():
            with self.subTest(page=name):
                installed = os.path.join(self.man, path)
                self.assertTrue(os.path.isfile(installed), 'the package holds no %s' % path)
                done = run(['man', '-P', 'cat', '-l', installed], env=self.env)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(synopsis, done.stdout)


if __name__ == '__main__':
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
