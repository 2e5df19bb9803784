#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The manual pages render without a warning from groff and name the
version parcelwick-extract --version prints, and that of parcelwick-extract
documents, in its SYNOPSIS and in its OPTIONS, exactly the options --help
lists. Exit status: 0 pass, 1 fail, 77 skipped (no
groff)."""
import argparse
import re
import shutil
import subprocess
import sys

from help_options import differences, help_option_groups


def render_warnings(page):
    """What groff says about the page; nothing for a clean page."""
    result = subprocess.run(['groff', '-man', '-ww', '-z', page], capture_output=True, text=True)
    said = result.stderr.strip()
    if result.returncode != 0:
        said += '\n(groff exited with %d)' % result.returncode
    return said


def sections(page):
    """The page's source lines by section name (".SH OPTIONS" -> "OPTIONS")."""
    found = {}
    current = None
    with open(page, encoding='utf-8') as f:
        for line in f:
            if line.startswith('.SH '):
                current = line[4:].strip().strip('"')
                found[current] = []
            elif current is not None:
                found[current].append(line.rstrip('\n'))
    return found


OPTION = re.compile(r'(?<![\w-])(--?[A-Za-z0-9][A-Za-z0-9-]*)')


def option_names(lines):
    """The option names written in these source lines ("\\-\\-list" too)."""
    names = set()
    for line in lines:
        names.update(OPTION.findall(line.replace('\\-', '-')))
    return names


def documented_options(lines):
    """The options an OPTIONS section describes: the tags of its .TP items."""
    tags = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.startswith('.TP')]
    return option_names(tags)


def program_version(tool):
    """"0.1.0" from the first line of --version, "parcelwick-extract 0.1.0"."""
    result = subprocess.run([tool, '--version'], capture_output=True, text=True, check=True)
    return result.stdout.splitlines()[0].split()[-1]


def page_version(page):
    """The version the page's .TH line names ("Parcelwick 0.1.0"), or None."""
    with open(page, encoding='utf-8') as f:
        for line in f:
            match = re.match(r'\.TH .*"Parcelwick ([^"]+)"', line)
            if match:
                return match.group(1)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--tool', required=True, help='the parcelwick-extract program')
    parser.add_argument('--extract-page', required=True, help="parcelwick-extract's page")
    parser.add_argument('pages', nargs='+', help='every page to render')
    args = parser.parse_args()
    if shutil.which('groff') is None:
        print('SKIP: no groff to render the pages with (scripts/install-deps installs it)')
        return 77

    failures = []
    version = program_version(args.tool)
    for page in args.pages:
        said = render_warnings(page)
        if said:
            failures.append('%s does not render cleanly:\n%s' % (page, said))
        if page_version(page) != version:
            failures.append('%s names version %s in its .TH line, not %s' % (page, page_version(page), version))

    groups = help_option_groups(args.tool)
    expected = set().union(*groups)
    page = sections(args.extract_page)
    for name in ('SYNOPSIS', 'OPTIONS'):
        if name not in page:
            failures.append('%s has no %s section' % (args.extract_page, name))
    # The OPTIONS section names every form of each option; the SYNOPSIS one
    # form at least (-q for -q, --quiet), and nothing --help lacks.
    if 'OPTIONS' in page:
        failures += differences(args.extract_page + ' OPTIONS', documented_options(page['OPTIONS']), expected)
    if 'SYNOPSIS' in page:
        synopsis = option_names(page['SYNOPSIS'])
        missing = [' or '.join(sorted(g)) for g in groups if not g & synopsis]
        if missing:
            failures.append('%s SYNOPSIS lacks %s' % (args.extract_page, ', '.join(missing)))
        if synopsis - expected:
            failures.append('%s SYNOPSIS has %s, which --help does not list' %
                            (args.extract_page, ' '.join(sorted(synopsis - expected))))

    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
