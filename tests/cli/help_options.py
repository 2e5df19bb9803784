# SPDX-License-Identifier: GPL-3.0-or-later
"""The options parcelwick-extract's --help lists: the one source the manual
page and the shell completions are checked against."""
import re
import subprocess


def help_option_groups(tool):
    """The options of --help, each as the set of its names ({"-o", "--output"})."""
    result = subprocess.run([tool, '--help'], capture_output=True, text=True, check=True)
    groups = []
    in_options = False
    for line in result.stdout.splitlines():
        if line == 'Options:':
            in_options = True
        elif in_options and line and not line.startswith(' '):
            break
        elif in_options:
            # "  -o,--output TEXT REQUIRED   Folder ...": the names come first.
            match = re.match(r'  (-\S+)', line)
            if match:
                groups.append(frozenset(n for n in match.group(1).split(',') if n.startswith('-')))
    if frozenset({'-o', '--output'}) not in groups:
        raise RuntimeError('cannot read the options of %s --help:\n%s' % (tool, result.stdout))
    return groups


def help_options(tool):
    """Every option name of --help ("-o", "--output", ...) as a set."""
    return set().union(*help_option_groups(tool))


def differences(what, found, expected):
    """Lines naming what `found` lacks and what it has beyond `expected`."""
    lines = []
    if expected - found:
        lines.append('%s lacks %s' % (what, ' '.join(sorted(expected - found))))
    if found - expected:
        lines.append('%s has %s, which --help does not list' % (what, ' '.join(sorted(found - expected))))
    return lines
