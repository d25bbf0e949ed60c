#!/usr/bin/env python3
"""The include check on small source trees: what it lets through and what it reports."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keeps the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

TABLE = """\
# a comment line
speech:
platform:
account: platform speech   # trailing comment
capture: session account platform speech
session: account platform speech
app: capture session account platform speech
"""


class Tree:
    """A src/ folder with the given files ({relative path: text}) and a table."""

    def __init__(self, files, table=TABLE):
        self.dir = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.dir.name, 'src')
        os.makedirs(self.src)
        for folder in ('speech', 'platform', 'account', 'capture', 'session', 'app'):
            os.makedirs(os.path.join(self.src, folder), exist_ok=True)
        for rel, text in files.items():
            path = os.path.join(self.src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        with open(os.path.join(self.src, 'layers.txt'), 'w', encoding='utf-8') as f:
            f.write(table)

    def faults(self):
        return check_layers.check(self.src, os.path.join(self.src, 'layers.txt'))

    def close(self):
        self.dir.cleanup()


class CheckLayersTest(unittest.TestCase):
    def faults(self, files, table=TABLE):
        tree = Tree(files, table)
        self.addCleanup(tree.close)
        return tree.faults()

    def test_includes_down_and_along_pass(self):
        self.assertEqual(self.faults({
            'account/a.cpp': '#include "account/a.h"\n#include "platform/p.h"\n#include <QString>\n',
            'capture/c.cpp': '#include "session/s.h"\n#include "whisper.h"\n#include <QtQml/qqmlregistration.h>\n',
            'speech/whisper.h': '#include "model.h"\n',
            'speech/model.h': '',
            'app/main.cpp': '#include "capture/c.h"\n',
            'main.cpp': '#include "app/app.h"\n',
        }), [])

    def test_reported_faults(self):
        cases = [
            ('a folder form upward',
             {'account/profile.h': '#pragma once\n#include "ui/tokens.h"\n', 'ui/tokens.h': ''},
             ['row:    src/ui/ has no row in layers.txt',
              'up:     src/account/profile.h:2 includes "ui/tokens.h" (ui/ is not below account/)']),
            ('against the floor\'s direction',
             {'session/s.cpp': '// the session\n\n#include "capture/zudicontroller.h"\n'},
             ['up:     src/session/s.cpp:3 includes "capture/zudicontroller.h" (capture/ is not below session/)']),
            ('a bare name found in a higher folder',
             {'platform/p.cpp': '#include "endpoints.h"\n', 'app/endpoints.h': ''},
             ['up:     src/platform/p.cpp:1 includes "endpoints.h" (app/ is not below platform/)']),
            ('a relative path',
             {'speech/fuzz/f.cpp': '#include "../../account/a.h"\n', 'account/a.h': ''},
             ['up:     src/speech/fuzz/f.cpp:1 includes "../../account/a.h" (account/ is not below speech/)']),
            ('an angle-bracket folder form, spaced',
             {'platform/p.h': '#  include <session/s.h>\n'},
             ['up:     src/platform/p.h:1 includes "session/s.h" (session/ is not below platform/)']),
            ('two folders including each other',
             {'account/a.cpp': '#include "app/endpoints.h"\n', 'app/x.cpp': '#include "account/a.h"\n'},
             ['up:     src/account/a.cpp:1 includes "app/endpoints.h" (app/ is not below account/)',
              'loop:   account/ and app/ include each other']),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.faults(files), expected)

    def test_table_faults(self):
        cycle_table = TABLE.replace('app: capture', 'app: ui capture') + 'ui: app\n'
        self.assertEqual(self.faults({'ui/v.h': ''}, cycle_table), ['cycle:  app -> ui -> app'])
        self.assertEqual(self.faults({}, TABLE.replace('speech:\n', 'speech: history\n')),
                         ['row:    speech allows "history", which has no row of its own'])
        for malformed in ('speech\n', 'speech:\nspeech: platform\n'):
            with self.subTest(malformed):
                faults = self.faults({}, malformed)
                self.assertEqual(len(faults), 1)
                self.assertTrue(faults[0].startswith('row:    '), faults[0])
                self.assertIn('layers.txt:', faults[0])


if __name__ == '__main__':
    unittest.main()
