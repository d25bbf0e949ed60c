#!/usr/bin/env python3
"""Checks that every include under src/ follows the floors of src/layers.txt.

usage: check_layers.py SRC_DIR [TABLE]   (TABLE defaults to SRC_DIR/layers.txt)

Prints one line per fault and exits 1 when there is any:
  up:     an include of a folder the includer's row does not allow
  loop:   two folders that include each other
  row:    a folder under src/ without a row in the table, or a row naming an
          unknown folder
  cycle:  folders of the table that allow each other round in a circle
The quoted includes are read, "folder/file.h" as well as a bare "file.h",
which the build finds in the includer's own folder first and then in any
folder of src/ (the speech engine's "whisper.h"). Angle-bracket includes count
only in the "folder/file.h" form.
"""

import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.MULTILINE)


def read_table(path):
    """{folder: set of allowed folders}, in file order; raises ValueError on a malformed line."""
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            folder, colon, rest = line.partition(':')
            folder = folder.strip()
            if not colon or not folder or folder in table:
                raise ValueError(f'{path}:{number}: expected "folder: allowed folders..." once per folder')
            table[folder] = set(rest.split())
    return table


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def top_folder(src, path):
    rel = os.path.relpath(path, src)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def included_folders(src, path, folders, by_name):
    """(line, include text, folder) for every include of a file under src/."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    own_dir = os.path.dirname(path)
    for match in INCLUDE.finditer(text):
        bracket, name = match.group(1), match.group(2)
        line = text.count('\n', 0, match.start()) + 1
        targets = set()
        if bracket == '"' and os.path.isfile(os.path.join(own_dir, name)):
            targets.add(top_folder(src, os.path.normpath(os.path.join(own_dir, name))))
        elif '/' in name:
            first = name.split('/', 1)[0]
            if first in folders:
                targets.add(first)
        elif bracket == '"':
            targets.update(by_name.get(name, ()))
        for folder in targets:
            if folder:
                yield line, name, folder


def cycles(table):
    """The folders on a cycle of the table's allowances, each cycle once."""
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = 'open'
        stack.append(node)
        for nxt in sorted(table.get(node, ())):
            if state.get(nxt) == 'open':
                cycle = stack[stack.index(nxt):]
                found.append(cycle + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 'done'

    for node in table:
        if node not in state:
            visit(node)
    return found


def check(src, table_path):
    """The fault lines, in a stable order."""
    faults = []
    try:
        table = read_table(table_path)
    except (OSError, ValueError) as error:
        return [f'row:    {error}']

    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for folder in folders:
        if folder not in table:
            faults.append(f'row:    src/{folder}/ has no row in {os.path.basename(table_path)}')
    for folder, allowed in table.items():
        for name in sorted(allowed - set(table)):
            faults.append(f'row:    {folder} allows "{name}", which has no row of its own')
    for cycle in cycles(table):
        faults.append('cycle:  ' + ' -> '.join(cycle))

    files = list(source_files(src))
    by_name = defaultdict(set)
    for path in files:
        by_name[os.path.basename(path)].add(top_folder(src, path))

    pairs = set()
    for path in files:
        origin = top_folder(src, path)
        if origin is None:  # src/main.cpp, the entry
            continue
        for line, name, target in included_folders(src, path, folders, by_name):
            if target == origin:
                continue
            pairs.add((origin, target))
            if origin in table and target not in table[origin]:
                rel = os.path.relpath(path, os.path.dirname(src))
                faults.append(f'up:     {rel}:{line} includes "{name}" ({target}/ is not below {origin}/)')
    for a, b in sorted(pairs):
        if a < b and (b, a) in pairs:
            faults.append(f'loop:   {a}/ and {b}/ include each other')
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    src = os.path.abspath(argv[1])
    table = argv[2] if len(argv) == 3 else os.path.join(src, 'layers.txt')
    faults = check(src, table)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
