#!/usr/bin/env python3
"""Finds texts of the application that speak of another platform.

usage: check_platform_words.py SRC_DIR
       check_platform_words.py --self-test

Reads every string literal of the QML, C++ and JavaScript files under SRC_DIR
(the speech engine aside): what the user reads on screen and in the console.
Prints one line per literal that names a place, key or service of macOS
("System Settings > Privacy & Security", "Keychain", "Command-Escape", "Finder",
...) and exits 1 when there is any. Names in code (KeychainManager) and
comments are not texts and are not read.
"""

import os
import re
import sys

SUFFIXES = ('.qml', '.js', '.cpp', '.h')
SKIPPED_FOLDERS = {'speech'}

# A word of another platform, and what to say on Linux instead.
WORDS = [
    (re.compile(r'System Settings|System Preferences'), 'the desktop\'s settings (its sound settings, ...)'),
    (re.compile(r'Privacy & Security'), 'what the desktop or the sound server offers'),
    (re.compile(r'\bKeychain\b', re.IGNORECASE), 'the keyring (Secret Service)'),
    (re.compile(r'\bFinder\b'), 'the file manager'),
    (re.compile(r'\bmac ?OS\b|\bOS X\b', re.IGNORECASE), 'Linux, or the desktop'),
    (re.compile(r'\bApp Store\b|\biCloud\b|\bSpotlight\b|\bAppKit\b'), 'the Linux counterpart'),
    (re.compile(r'⌘|⌥|\bCmd[+-]|\bCommand[+-]|\bOption[+-]'), 'Ctrl, Alt, Shift'),
]


def literals(text):
    """(line, literal) for each string literal outside comments."""
    found = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
        elif text.startswith('R"(', i):
            end = text.find(')"', i + 3)
            end = n if end < 0 else end
            found.append((line, text[i + 3:end]))
            line += text.count('\n', i, end)
            i = end + 2
        elif c in '"\'`':
            start, i = i + 1, i + 1
            while i < n and text[i] != c and text[i] != '\n':
                i += 2 if text[i] == '\\' else 1
            found.append((line, text[start:i]))
            i += 1
        else:
            i += 1
    return found


def faults_in(path, text):
    faults = []
    for line, literal in literals(text):
        for word, linux in WORDS:
            match = word.search(literal)
            if match:
                faults.append(f'{path}:{line}: "{match.group(0)}" in "{literal[:80]}": say {linux}')
    return faults


def check(src):
    faults = []
    for folder, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if not (folder == src and d in SKIPPED_FOLDERS))
        for name in sorted(files):
            if name.endswith(SUFFIXES):
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8') as f:
                    faults += faults_in(os.path.relpath(path, src), f.read())
    return faults


def self_test():
    sample = '\n'.join([
        '// System Settings in a comment is not a text',
        'text: "check System Settings > Privacy & Security > Microphone"',
        'Console::print(QStringLiteral("Token stored in Keychain."));',
        'KeychainManager &keychain = KeychainManager::shared();',
        'const auto url = "https://example.com/finder"; /* Finder */',
        "label: 'Press Cmd+U'",
        'R"(stored in the keychain)"',
    ])
    got = [f.split(':')[1] for f in faults_in('sample', sample)]
    expected = ['2', '2', '3', '6', '7']
    if got != expected:
        print(f'self-test: faults on lines {got}, expected {expected}')
        return 1
    return 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
