#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""parcelwick-extract's completion for one shell, loaded into that shell:
it offers exactly the options --help lists, and for each option's value
what the option takes (folders for -o, any file for --report and
--files-from, fixed words for --file-times, nothing for free text).
bash and fish are asked for real completions in a folder of known files;
zsh's script is checked for syntax and the arguments it gives _arguments,
as zsh itself expands them, are read. Exit status: 0 pass, 1 fail, 77 skipped (the shell
is not installed)."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from help_options import differences, help_options

PROGRAM = 'parcelwick-extract'

# What the completion offers, typed after the program name (the last word is
# the one being completed), in a folder holding the folder Inbox and the
# files mail.eml and run.csv. Folder names are compared without their /.
EVERY_NAME = {'Inbox', 'mail.eml', 'run.csv'}
VALUE_CASES = [
    ('an option prefix', ['--re'], {'--report', '--resume', '--recurse'}),
    ('the output folder is a folder', ['-o', ''], {'Inbox'}),
    ('the long form of the output folder too', ['-q', '--output', 'I'], {'Inbox'}),
    ('the manifest is a file', ['--report', ''], EVERY_NAME),
    ('a manifest name begun', ['--report', 'r'], {'run.csv'}),
    ('--file-times takes two words', ['--file-times', ''], {'now', 'message'}),
    ('a value after =', ['--file-times=m'], {'message'}),
    ('--files-from takes a file, or - for standard input', ['--files-from', ''], EVERY_NAME | {'-'}),
    ('free text gets no guess', ['--only', ''], set()),
    ('the mail files and folders', ['-o', 'Inbox', ''], EVERY_NAME),
    ('after -- no option', ['--', '--'], set()),
]


def bash_complete(script, words, folder):
    """COMPREPLY of the bash function for the command line `words`."""
    # bash cuts the line at "=" (COMP_WORDBREAKS): "--file-times=m" is three words.
    split = []
    for word in words:
        head, eq, tail = word.partition('=')
        split += [head, '=', tail] if eq and word.startswith('--') else [word]
    code = ('source "$1"; shift; COMP_WORDS=(%s "$@"); COMP_CWORD=$#; '
            'COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}; '
            'complete -p %s >/dev/null || exit 3; '
            '_parcelwick_extract; printf "%%s\\n" "${COMPREPLY[@]}"' % (PROGRAM, PROGRAM))
    result = subprocess.run(['bash', '--norc', '--noprofile', '-c', code, 'bash', script] + split,
                            capture_output=True, text=True, cwd=folder)
    if result.returncode != 0:
        raise RuntimeError('bash failed (%d) on %r: %s' % (result.returncode, words, result.stderr))
    return {line.rstrip('/') for line in result.stdout.splitlines() if line}


def fish_complete(script, words, folder, home):
    """What `complete -C` answers for the command line `words` in fish,
    with `home` as its home (fish keeps files there)."""
    line = ' '.join([PROGRAM] + words)
    result = subprocess.run(['fish', '--no-config', '-c', 'source $argv[1]; and complete -C $argv[2]', script, line],
                            capture_output=True, text=True, cwd=folder, env=shell_environment(home))
    if result.returncode != 0:
        raise RuntimeError('fish failed (%d) on %r: %s' % (result.returncode, line, result.stderr))
    found = set()
    for answer in result.stdout.splitlines():
        candidate = answer.split('\t')[0]
        # "--file-times=m" is answered "--file-times=message".
        if '=' in words[-1] and candidate.startswith(words[-1].split('=')[0] + '='):
            candidate = candidate.split('=', 1)[1]
        found.add(candidate.rstrip('/'))
    return found


def shell_environment(home):
    """The environment with `home` as the home and its settings folders."""
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
               XDG_DATA_HOME=os.path.join(home, '.local', 'share'))
    return env


ZSH_OPTION_LINE = re.compile(r'^(?:\([^)]*\))?\*?(--?[A-Za-z0-9][A-Za-z0-9-]*?)(?:[-+=]|=-)?(?:\[|:|$)')


def zsh_arguments(script, folder):
    """What the zsh function gives _arguments for each option, by option
    name, and for the positionals: _arguments is replaced by a printer, so
    zsh itself expands the braces and quotes."""
    code = '_arguments() { print -rl -- "$@" }; source "$1"'
    result = subprocess.run(['zsh', '-f', '-c', code, 'zsh', script], capture_output=True, text=True, cwd=folder)
    if result.returncode != 0:
        raise RuntimeError('zsh failed (%d): %s' % (result.returncode, result.stderr))
    options, positionals = {}, []
    for line in result.stdout.splitlines():
        if line in ('-s', '-S'):
            continue
        match = ZSH_OPTION_LINE.match(line)
        if match:
            options[match.group(1)] = line
        else:
            positionals.append(line)
    return options, positionals


SYNTAX_CHECK = {'bash': ['bash', '-n'], 'zsh': ['zsh', '-n'], 'fish': ['fish', '--no-execute']}


def syntax_errors(shell, script):
    """What the shell says when it reads the script without running it."""
    result = subprocess.run(SYNTAX_CHECK[shell] + [script], capture_output=True, text=True)
    if result.returncode != 0:
        return ['%s: %s' % (' '.join(SYNTAX_CHECK[shell] + [script]), (result.stderr or result.stdout).strip())]
    return []


def check_zsh(script, expected, folder):
    failures = []
    options, positionals = zsh_arguments(script, folder)
    failures += differences('the zsh completion', set(options), expected)
    # Each option's value: the action after the last "]:" of its line.
    value_actions = [
        ('-o', ':_files -/'),
        ('--output', ':_files -/'),
        ('--report', ':_files'),
        ('--files-from', ':_files'),
        ('--file-times', ':(now message)'),
    ]
    for name, action in value_actions:
        if name in options and not options[name].endswith(action) and action + ' ' not in options[name]:
            failures.append('zsh: %s completes %r, not %s' % (name, options[name], action))
    if not any(p.startswith('*:') and p.endswith(':_files') for p in positionals):
        failures.append('zsh: no completion of mail files and folders as arguments: %r' % positionals)
    return failures


def check_asked(complete, script, expected, folder):
    """The options offered for "-", then each case of VALUE_CASES."""
    failures = differences('the completion of "-"', complete(script, ['-'], folder), expected)
    for what, words, wanted in VALUE_CASES:
        got = complete(script, words, folder)
        if got != wanted:
            failures.append('%s: %s %s gives %s, not %s' %
                            (what, PROGRAM, ' '.join(words), sorted(got), sorted(wanted)))
    return failures


def check_completions(shell, script, expected, folder, home):
    if shell == 'zsh':
        return check_zsh(script, expected, folder)
    if shell == 'bash':
        return check_asked(bash_complete, script, expected, folder)
    return check_asked(lambda s, w, f: fish_complete(s, w, f, home), script, expected, folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--tool', required=True, help='the parcelwick-extract program')
    parser.add_argument('--shell', required=True, choices=('bash', 'zsh', 'fish'))
    parser.add_argument('--script', required=True, help="the shell's completion script")
    args = parser.parse_args()
    if shutil.which(args.shell) is None:
        print('SKIP: %s is not installed (scripts/install-deps installs it)' % args.shell)
        return 77

    expected = help_options(args.tool)
    script = os.path.abspath(args.script)
    with tempfile.TemporaryDirectory(prefix='pw-completion-') as temp:
        folder = os.path.join(temp, 'work')
        home = os.path.join(temp, 'home')
        os.makedirs(os.path.join(folder, 'Inbox'))
        os.mkdir(home)
        for name in ('mail.eml', 'run.csv'):
            open(os.path.join(folder, name), 'w').close()
        # A script that does not parse cannot be asked.
        failures = syntax_errors(args.shell, script) or check_completions(args.shell, script, expected, folder, home)
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
